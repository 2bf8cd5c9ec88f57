/*
 * Pins down the strict rules of the json helpers: what parse and dump refuse, which values the
 * typed readers accept, and how UUIDs, bytes and dates are written as JSON. Most tests build a
 * value from text or directly, pass it to a helper, and compare the result or expect JsonError,
 * the one failure type these helpers may throw here. Tables drive the broader tests, so a new
 * input is usually one more row. The tests share no state and can run in any order.
 */
#include "common/Json.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmo;

namespace {

// The text ends at its first zero byte, and malformed text throws JsonError out of the calling
// test instead of giving an empty value.
Json parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

} // namespace

TEST(JsonTest, ParseRefusesAnythingButOneWellFormedValue)
{
    // Each entry breaks a different rule: no value at all, two values, text after the value, a
    // trailing comma, number names JSON lacks, bytes that are not UTF-8, and the wrong quotes.
    const char* bad[] = {
        "",         "{} {}", "[1] x", "{\"a\":1,}", "NaN", "Infinity",
        "\"\xff\"", // not UTF-8
        "'single'",
    };
    for (const char* text : bad)
        EXPECT_THROW(json::parse(QByteArray(text)), JsonError) << text;
    // Whitespace around the value is allowed. The expected side uses the library's own parser, so
    // json::parse is not compared with itself.
    EXPECT_EQ(json::parse(" {\"a\":[1,2.5,\"x\"]} \n"), Json::parse(R"({"a":[1,2.5,"x"]})"));
}

TEST(JsonTest, DumpIsCompactAndKeepsInsertionOrder)
{
    // The keys are added out of alphabetical order on purpose: an object type that sorted its keys
    // would put alpha first and fail here.
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = Json::array({true, nullptr});
    j["mid"] = "x";
    EXPECT_EQ(json::dump(j), QByteArray(R"({"zeta":1,"alpha":[true,null],"mid":"x"})"));
}

// nlohmann writes NaN and infinities as null; such a value must fail instead, wherever it sits.
TEST(JsonTest, DumpRefusesNumbersThatAreNotFinite)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        EXPECT_THROW(json::dump(Json(v)), JsonError);
        // The bad number sits at list[1].deep, so a check of the top value alone, or of an array's
        // direct elements, would miss it.
        Json nested = Json::object();
        nested["list"] = Json::array({1, Json::object({{"deep", v}})});
        EXPECT_THROW(json::dump(nested), JsonError);
        // The builders refuse the number themselves, so the error arises where the value is made
        // and not later in dump.
        EXPECT_THROW(json::fromDouble(v), JsonError);
        EXPECT_THROW(json::fromDate(Date(v)), JsonError);
    }
    // Finite extremes still pass: negative zero keeps its sign, and 1e308 lies just below the
    // largest double.
    EXPECT_EQ(json::dump(Json::array({0.5, -0.0, 1e308})), QByteArray("[0.5,-0.0,1e+308]"));
}

TEST(JsonTest, DumpRefusesTextThatIsNotUtf8)
{
    // The byte 0xff never occurs in UTF-8. A Json takes any std::string without checking it, so
    // the bad text is first noticed when it is dumped.
    EXPECT_THROW(json::dump(Json(std::string("\xff"))), JsonError);
}

TEST(JsonTest, StrictScalarReads)
{
    // Each value against each reader: true where the reader accepts it.
    struct Case {
        const char* json;
        bool asBool, asInt, asDouble, asString;
    };
    const Case cases[] = {
        {"true", true, false, false, false},
        {"false", true, false, false, false},
        {"0", false, true, true, false},
        {"5", false, true, true, false},
        {"5.0", false, true, true, false}, // an integral float is an integer
        {"5.5", false, false, true, false},
        {"-3", false, true, true, false},
        {"1e19", false, false, true, false}, // beyond 64-bit integers
        {"18446744073709551615", false, false, true, false}, // unsigned, beyond qint64
        {"9223372036854775807", false, true, true, false},
        {"\"5\"", false, false, false, true},
        {"\"true\"", false, false, false, true},
        {"null", false, false, false, false},
        {"[]", false, false, false, false},
        {"{}", false, false, false, false},
    };
    // Only JsonError counts as a refusal. An exception of another type escapes the lambda and
    // fails the test, so a reader cannot pass by throwing the wrong thing.
    const auto accepts = [](auto read) {
        try {
            read();
            return true;
        } catch (const JsonError&) {
            return false;
        }
    };
    for (const Case& c : cases) {
        const Json v = parsed(c.json);
        EXPECT_EQ(accepts([&] { json::toBool(v); }), c.asBool) << c.json;
        EXPECT_EQ(accepts([&] { json::toInt(v); }), c.asInt) << c.json;
        EXPECT_EQ(accepts([&] { json::toDouble(v); }), c.asDouble) << c.json;
        EXPECT_EQ(accepts([&] { json::toString(v); }), c.asString) << c.json;
    }
    EXPECT_EQ(json::toInt(parsed("5.0")), 5);
    EXPECT_EQ(json::toInt(parsed("-3")), -3);
    // The largest qint64 must come back exactly. A detour through double would round it up to
    // 2^63, which no longer fits.
    EXPECT_EQ(json::toInt(parsed("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::toString(parsed(R"("caf\u00e9 \ud83d\ude00")")), QStringLiteral("café 😀"));
}

TEST(JsonTest, MissingAndNullKeysAreTheSame)
{
    const Json o = parsed(R"({"present":3,"nothing":null,"text":"x"})");
    EXPECT_EQ(json::readInt(o, "present"), 3);
    EXPECT_THROW(json::require(o, "nothing"), JsonError);
    EXPECT_THROW(json::require(o, "absent"), JsonError);
    // find reports a null value as a null pointer, exactly like an absent key, so callers need a
    // single test for both; require throws for both.
    EXPECT_EQ(json::find(o, "nothing"), nullptr);
    EXPECT_EQ(json::find(o, "absent"), nullptr);

    EXPECT_EQ(json::readOptionalInt(o, "present"), 3);
    EXPECT_EQ(json::readOptionalInt(o, "nothing"), std::nullopt);
    EXPECT_EQ(json::readOptionalInt(o, "absent"), std::nullopt);
    // A present optional value must still have the right type.
    EXPECT_THROW(json::readOptionalInt(o, "text"), JsonError);
    // Optional covers only absence: 3 is no boolean and "x" is neither a UUID nor a date, so these
    // throw instead of returning nullopt.
    EXPECT_THROW(json::readOptionalBool(o, "present"), JsonError);
    EXPECT_THROW(json::readOptionalUuid(o, "text"), JsonError);
    EXPECT_THROW(json::readOptionalDate(o, "text", DateForm::secondsOrIso8601), JsonError);

    // Looking up a key in something that is not an object is an error even for find, which returns
    // a null pointer only for keys of a real object.
    EXPECT_THROW(json::require(parsed("[1]"), "present"), JsonError);
    EXPECT_THROW(json::find(parsed("\"x\""), "present"), JsonError);
}

TEST(JsonTest, UuidsAreWrittenInUpperCaseAndReadInEitherCase)
{
    const QUuid id("{0f8a4c2e-1b3d-4e5f-9a7b-6c5d4e3f2a1b}");
    EXPECT_EQ(json::fromUuid(id), Json("0F8A4C2E-1B3D-4E5F-9A7B-6C5D4E3F2A1B"));
    EXPECT_EQ(json::toUuid(Json("0f8a4c2e-1b3d-4e5f-9a7b-6c5d4e3f2a1b")), id);
    EXPECT_EQ(json::toUuid(Json("0F8A4C2E-1B3D-4E5F-9A7B-6C5D4E3F2A1B")), id);
    // QUuid itself reads the form in braces, as the id above shows, so toUuid has to reject it on
    // its own.
    EXPECT_THROW(json::toUuid(Json("{0F8A4C2E-1B3D-4E5F-9A7B-6C5D4E3F2A1B}")), JsonError);
    EXPECT_THROW(json::toUuid(Json(5)), JsonError);
}

TEST(JsonTest, DataIsStrictBase64)
{
    // The length is passed because the first byte is zero; without it the array would be empty.
    // The bits of 00 ff 10 split into the six-bit values 0, 15, 60 and 16, which are A, P, 8 and
    // Q.
    EXPECT_EQ(json::fromData(QByteArray("\x00\xff\x10", 3)), Json("AP8Q"));
    EXPECT_EQ(json::toData(Json("AP8Q")), QByteArray("\x00\xff\x10", 3));
    // Three characters lack their padding, as two bytes would be written "AP8=". The space in the
    // next case is something Qt's decoder skips by default, so strictness has to be asked for.
    EXPECT_THROW(json::toData(Json("AP8")), JsonError);
    EXPECT_THROW(json::toData(Json("AP 8Q")), JsonError);
    EXPECT_THROW(json::toData(Json(1)), JsonError);
}

TEST(JsonTest, DatesAreNumbersOrInTheStateFileIso8601Strings)
{
    struct Case {
        const char* json;
        // In both columns nullopt means that the read must throw, not that it returns nothing.
        std::optional<double> seconds; // read with DateForm::seconds
        std::optional<double> stateSeconds; // read with DateForm::secondsOrIso8601
    };
    // A date string is refused by the plain form even when it is valid. 14:30:15+02:00 is the same
    // instant as 12:30:15Z, so both give 1709209815; the fraction .25 is exact in binary and can
    // be compared for equality.
    const Case cases[] = {
        {"0", 0.0, 0.0},
        {"1709209815.25", 1709209815.25, 1709209815.25},
        {"-86400", -86400.0, -86400.0},
        {"1709209815", 1709209815.0, 1709209815.0},
        {R"("2024-02-29T12:30:15Z")", std::nullopt, 1709209815.0},
        {R"("2024-02-29T12:30:15.250Z")", std::nullopt, 1709209815.25},
        {R"("2024-02-29T14:30:15+02:00")", std::nullopt, 1709209815.0},
        {"true", std::nullopt, std::nullopt},
        {"[]", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Json v = parsed(c.json);
        for (const auto& [form, expected] :
             {std::pair{DateForm::seconds, c.seconds}, std::pair{DateForm::secondsOrIso8601, c.stateSeconds}}) {
            if (expected)
                EXPECT_EQ(json::toDate(v, form).secondsSince1970(), *expected) << c.json;
            else
                EXPECT_THROW(json::toDate(v, form), JsonError) << c.json;
        }
    }
}

TEST(JsonTest, AStringThatIsNoDateFailsAsInvalidSavedDate)
{
    // A day without a time, a time without a zone and a number in quotes are all refused, with the
    // same message as plain nonsense.
    for (const char* text : {"yesterday", "2024-02-29", "2024-02-29T12:30:15", "1709209815", ""}) {
        try {
            json::toDate(Json(text), DateForm::secondsOrIso8601);
            // Reached only when toDate returns; without it a wrongly accepted string would pass
            // unnoticed.
            ADD_FAILURE() << text;
        } catch (const JsonError& e) {
            EXPECT_STREQ(e.what(), "Invalid saved date") << text;
        }
    }
}

TEST(JsonTest, DatesRoundTripExactlyThroughText)
{
    // Most of these have no exact binary form, so the text must carry enough digits to give back
    // the very same double; the comparison allows no tolerance.
    for (double seconds : {1709209815.123456, 0.1, -1.5e-7, 4102444800.999999, 978307200.0}) {
        const QByteArray text = json::dump(json::fromDate(Date(seconds)));
        EXPECT_EQ(json::toDate(json::parse(text), DateForm::seconds).secondsSince1970(), seconds) << text.constData();
    }
}

TEST(JsonTest, ArraysAreReadElementByElementAndFailAsAWhole)
{
    // The element reader decides what is valid: toInt refuses 2.5, and that one throw discards the
    // whole array, so no partial result reaches the caller.
    const auto readInts = [](const Json& v) { return json::readArray<qint64>(v, json::toInt); };
    EXPECT_EQ(readInts(parsed("[1,2,3]")), (std::vector<qint64>{1, 2, 3}));
    EXPECT_THROW(readInts(parsed("[1,2.5,3]")), JsonError);
    EXPECT_THROW(readInts(parsed("{\"0\":1}")), JsonError);
    EXPECT_EQ(json::toStringList(parsed(R"(["a","b"])")), (QStringList{"a", "b"}));
    EXPECT_THROW(json::toStringList(parsed(R"(["a",null])")), JsonError);
    EXPECT_THROW(json::toStringList(parsed(R"("a")")), JsonError);
}

TEST(JsonTest, SortedFormOrdersKeysAtEveryLevelAndKeepsNumberTypes)
{
    // Objects inside arrays are sorted too. 5.0 must not turn into 5, and the last number exceeds
    // qint64, so it survives only if it stays unsigned.
    const Json v = parsed(R"({"b":{"z":1,"a":5.0},"a":[{"y":true,"x":null}],"c":18446744073709551615})");
    EXPECT_EQ(json::sorted(v).dump(), R"({"a":[{"x":null,"y":true}],"b":{"a":5.0,"z":1},"c":18446744073709551615})");
}
