#include "common/JsonParser.h"
#include "common/JsonTextWriter.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace velmo;

namespace {

QByteArray nested(int depth, const char* open, const char* close, const char* inner = "0")
{
    QByteArray text;
    text.reserve(depth * 2 + 8);
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace

// Far deeper than the stack could hold as recursion; refused while reading, before any tree
// of that depth exists. Depth 40,000 was read before and 60,000 crashed; both are refused.
TEST(JsonParserTest, NestingBeyondTheLimitIsRefusedNotACrash)
{
    for (int depth : {40000, 60000, 1000000}) {
        const auto arrays = json::parseBounded(nested(depth, "[", "]"));
        EXPECT_FALSE(arrays) << depth;
        EXPECT_TRUE(arrays.error.contains(QLatin1String("nested too deeply"))) << arrays.error.toStdString();
        EXPECT_FALSE(json::parseBounded(nested(depth, "{\"a\":", "}")));
    }
    // The deep member is followed by another, which is what grew the object and copied the
    // deep value before.
    EXPECT_FALSE(json::parseBounded("{\"tasks\":" + nested(60000, "[", "]") + ",\"version\":6}"));
    EXPECT_THROW(json::parse(nested(60000, "[", "]")), JsonError);
}

TEST(JsonParserTest, TheLimitCountsOpenContainers)
{
    const json::Limits limits; // the default
    EXPECT_TRUE(json::parseBounded(nested(limits.maximumDepth, "[", "]")));
    EXPECT_FALSE(json::parseBounded(nested(limits.maximumDepth + 1, "[", "]")));
    EXPECT_TRUE(json::parseBounded(nested(limits.maximumDepth / 2, "{\"k\":[", "]}")));
    EXPECT_FALSE(json::parseBounded(nested(limits.maximumDepth / 2 + 1, "{\"k\":[", "]}")));

    EXPECT_TRUE(json::parseBounded("[[1]]", json::Limits{2}));
    EXPECT_FALSE(json::parseBounded("[[[1]]]", json::Limits{2}));
    EXPECT_TRUE(json::parseBounded("[[],[],{\"a\":1}]", json::Limits{2}));
    EXPECT_FALSE(json::parseBounded("[[],[],{\"a\":{}}]", json::Limits{2}));
    EXPECT_TRUE(json::parseBounded("7", json::Limits{0}));
    EXPECT_FALSE(json::parseBounded("[]", json::Limits{0}));
}

// Well-formed input gives the same tree nlohmann's own parser gives, types included.
TEST(JsonParserTest, ReadsWhatAStrictParserReads)
{
    const char* documents[] = {
        "0",
        "-0",
        "12",
        "-12",
        "18446744073709551615",
        "-9223372036854775808",
        "18446744073709551616",
        "-9223372036854775809", // beyond 64 bits: floating point
        "1.5",
        "-0.0",
        "1e3",
        "1E+3",
        "2.5e-3",
        "123456789012345678901234567890",
        // Decimals read without a full conversion up to 15 significant digits and 22 after the
        // point, and with one beyond: the same double either way.
        "0.1",
        "1797354668.49",
        "-1797354668.49",
        "0.000123",
        "12345678901234.5",
        "123456789012345.6",
        "9007199254740993.5",
        "0.1234567890123456789012",
        "1.000000000000000000001",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "true",
        "false",
        "null",
        "\"\"",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u0041\u00e9\u20AC\uD83D\uDE00\u0000")",
        "\"é€😀\"",
        " \t\r\n[ 1 , 2 ]\n",
        "{}",
        "[]",
        R"({"a":{"b":[1,{"c":null}]},"d":"e"})",
        "\xEF\xBB\xBF{\"bom\":true}",
    };
    for (const char* text : documents) {
        const auto parsed = json::parseBounded(QByteArray(text));
        ASSERT_TRUE(parsed) << text << ": " << parsed.error.toStdString();
        const Json expected = Json::parse(text);
        EXPECT_EQ(*parsed.value, expected) << text;
        EXPECT_EQ(parsed.value->type(), expected.type()) << text;
    }
}

TEST(JsonParserTest, RefusesWhatIsNotJson)
{
    const char* bad[] = {
        "",
        " ",
        "[",
        "]",
        "{",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\" 1}",
        "{a:1}",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "[1 2]",
        "tru",
        "nul",
        "falsey",
        "01",
        "-",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "0x10",
        "- 1",
        "\"unterminated",
        "\"tab\there\"",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\uZZZZ\"",
        "\"\\uD800\"", // a high surrogate alone
        "\"\\uDC00\"", // a low surrogate alone
        "\"\\uD800\\u0041\"", // a high surrogate with no low one
        "\"\xC0\xAF\"", // an overlong form
        "\"\xED\xA0\x80\"", // a surrogate in UTF-8
        "\"\xF4\x90\x80\x80\"", // past U+10FFFF
        "\"\xE2\x82\"", // cut short
        "\"\x80\"",
        "\"\xFF\"",
        "[1] [2]",
        "{} x",
        "NaN",
        "Infinity",
        "'single'",
    };
    for (const char* text : bad) {
        const auto parsed = json::parseBounded(QByteArray(text));
        EXPECT_FALSE(parsed) << text;
        EXPECT_FALSE(parsed.error.isEmpty()) << text;
    }
    // A NUL byte in the text, outside a string, is no white space.
    EXPECT_FALSE(json::parseBounded(QByteArray("[1]\0", 4)));
}

// A number beyond a double's range is no reason to refuse the whole file: it is kept as
// infinite, and the reader of its field refuses it like any mistyped value.
TEST(JsonParserTest, NumbersBeyondADoubleAreLeftToTheirField)
{
    const auto parsed = json::parseBounded(R"({"big":1e400,"small":-1e400,"tiny":1e-400,"ok":2})");
    ASSERT_TRUE(parsed) << parsed.error.toStdString();
    const Json& j = *parsed.value;
    EXPECT_EQ(j["big"].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(j["small"].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(j["tiny"].get<double>(), 0.0);
    for (const char* key : {"big", "small"}) {
        EXPECT_THROW(json::toDouble(j[key]), JsonError) << key;
        EXPECT_THROW(json::toInt(j[key]), JsonError) << key;
        EXPECT_THROW(json::toDate(j[key], DateForm::secondsOrIso8601), JsonError) << key;
    }
    EXPECT_EQ(json::toDouble(j["tiny"]), 0.0);
    EXPECT_EQ(json::toDouble(j["ok"]), 2.0);
    // Such a tree cannot be written back.
    EXPECT_THROW(json::dump(j), JsonError);
}

TEST(JsonParserTest, ARepeatedNameKeepsItsFirstPlaceAndItsLastValue)
{
    const auto small = json::parseBounded(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(small);
    EXPECT_EQ(json::dump(*small.value), QByteArray(R"({"a":3,"b":2})"));

    QByteArray large = "{";
    for (int i = 0; i < 40; ++i)
        large += "\"k" + QByteArray::number(i % 30) + "\":" + QByteArray::number(i) + ",";
    large += "\"end\":true}";
    const auto parsed = json::parseBounded(large);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed.value->size(), 31u);
    EXPECT_EQ((*parsed.value)["k5"], 35);
    EXPECT_EQ((*parsed.value)["k29"], 29);
    EXPECT_EQ(parsed.value->begin().key(), "k0");
}

// The streaming writer against the parser: what it writes reads back to the same values,
// whatever the size of the chunks it hands out.
TEST(JsonTextWriterTest, WritesWhatReadsBack)
{
    QString everything;
    for (char16_t c = 0; c < 0x80; ++c)
        everything.append(QChar(c));
    everything += QStringLiteral("é€") + QString::fromUtf8("😀");
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));

    const auto write = [&](JsonWriter& w) {
        w.beginObject();
        w.key("text");
        w.string(everything);
        w.key("empty");
        w.string(QString());
        w.key("list");
        w.beginArray();
        for (int n = 0; n < 6; ++n)
            w.base64(QByteArrayView(bytes).first(n));
        w.base64(bytes);
        w.endArray();
        w.key("numbers");
        w.beginArray();
        for (double d : {0.0, -0.0, 0.5, 1.7e9, 1700000000.25, 1e-7, 123456789012345678.0, 1e308, -2.5e-300})
            w.number(d);
        w.integer(std::numeric_limits<qint64>::min());
        w.endArray();
        w.key("nested");
        w.beginObject();
        w.key("a");
        w.null();
        w.key("b");
        w.boolean(false);
        w.key("c");
        w.beginArray();
        w.endArray();
        w.endObject();
        w.endObject();
    };
    const QByteArray whole = JsonTextWriter::text(write);
    const Json j = json::parse(whole);
    EXPECT_EQ(json::toString(j["text"]), everything);
    EXPECT_EQ(j["empty"], "");
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(json::toData(j["list"][size_t(n)]), bytes.first(n)) << n;
    EXPECT_EQ(json::toData(j["list"][6]), bytes);
    const double expected[] = {0.0, -0.0, 0.5, 1.7e9, 1700000000.25, 1e-7, 123456789012345678.0, 1e308, -2.5e-300};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(j["numbers"][i].is_number_float()) << i;
        EXPECT_EQ(j["numbers"][i].get<double>(), expected[i]) << i;
    }
    EXPECT_EQ(std::signbit(j["numbers"][1].get<double>()), true);
    EXPECT_EQ(json::toInt(j["numbers"][9]), std::numeric_limits<qint64>::min());
    EXPECT_EQ(j["nested"], Json::parse(R"({"a":null,"b":false,"c":[]})"));
    // Plain text for everyday numbers, and the same escapes a strict writer makes.
    EXPECT_TRUE(whole.contains(R"([0.0,-0.0,0.5,1700000000.0,1700000000.25,)"));
    EXPECT_TRUE(whole.contains(R"(\u0000\u0001)"));
    EXPECT_TRUE(whole.contains(R"(\b\t\n\u000b\f\r)"));

    for (size_t chunk : {1, 7, 64}) {
        QByteArray pieces;
        int calls = 0;
        JsonTextWriter writer(
            [&](const char* data, size_t size) {
                pieces.append(data, qsizetype(size));
                ++calls;
            },
            chunk);
        write(writer);
        writer.finish();
        EXPECT_EQ(pieces, whole) << chunk;
        EXPECT_GT(calls, 1) << chunk;
    }
}

// Plain text is written several characters at a time: a character that needs escaping or
// encoding, wherever it falls in a run of plain ones, comes out as it does on its own.
TEST(JsonTextWriterTest, ACharacterAnywhereInARunOfPlainTextIsWrittenAsItIsAlone)
{
    const char16_t specials[] = {u'"', u'\\', 0x00, 0x1F, u'\n', 0x7F, 0x80, 0xE9, 0x20AC, 0xD800};
    const auto text = [](const QString& s) { return JsonTextWriter::text([&](JsonWriter& w) { w.string(s); }); };
    for (const char16_t special : specials) {
        const QByteArray alone = text(QString(QChar(special)));
        const QByteArray escaped = alone.mid(1, alone.size() - 2);
        for (const int length : {2, 4, 5, 8, 9, 17}) {
            for (int at = 0; at < length; ++at) {
                QString run(length, QLatin1Char('a'));
                run[at] = QChar(special);
                const QByteArray expected =
                    '"' + QByteArray(at, 'a') + escaped + QByteArray(length - at - 1, 'a') + '"';
                EXPECT_EQ(text(run), expected) << int(special) << " at " << at << " of " << length;
            }
        }
    }
}

TEST(JsonTextWriterTest, RefusesNumbersThatAreNotFiniteAndReplacesLoneSurrogates)
{
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(JsonTextWriter::text([&](JsonWriter& w) { w.number(v); }), JsonError);
    const QString lone = QString(QChar(0xD800)) + QLatin1Char('x') + QChar(0xDC00);
    EXPECT_EQ(JsonTextWriter::text([&](JsonWriter& w) { w.string(lone); }),
              QByteArray("\"\xEF\xBF\xBDx\xEF\xBF\xBD\""));
}

// Read through a source a window at a time, the parser gives what it gives on the whole
// span, whatever the sizes of the pieces the source hands out.
TEST(JsonParserTest, ASourceReadInPiecesParsesLikeTheWholeSpan)
{
    // Larger than the parser's window, so strings and numbers run across its refills.
    QByteArray big = "\xEF\xBB\xBF {\"text\":\"";
    for (int i = 0; i < 3000000; ++i)
        big += i % 1000 == 0 ? "\\u00e9\\uD83D\\uDE00\\n" : (i % 777 == 0 ? "\xE2\x82\xAC" : "a");
    big += "\",\"plain\":\"" + QByteArray(3000000, 'p') + "\",\"numbers\":[" + QByteArray(5000, '1')
           + ",-0.5e-3,1e400,12],\"deep\":" + QByteArray(300, '[') + QByteArray(300, ']')
           + ",\"tail\" : [ true , false , null ] } \n";
    const auto whole = json::parseBounded(big);
    ASSERT_TRUE(whole) << whole.error.toStdString();
    for (size_t piece : {size_t(1), size_t(3), size_t(11), size_t(4096), size_t(1) << 22}) {
        qsizetype at = 0;
        const json::ByteSource source = [&](char* buffer, size_t capacity) {
            const size_t n = std::min({piece, capacity, size_t(big.size() - at)});
            std::memcpy(buffer, big.constData() + at, n);
            at += qsizetype(n);
            return n;
        };
        const auto parsed = json::parseBounded(source);
        ASSERT_TRUE(parsed) << piece << ": " << parsed.error.toStdString();
        EXPECT_EQ(*parsed.value, *whole.value) << piece;
    }

    // Refusals too, and at the same place.
    const QByteArray bad[] = {"{\"a\":[1,2,]}", "\"abc", "[1e]", QByteArray(600, '['), "[\"\\uD800\"]", "[tru]"};
    for (const QByteArray& text : bad) {
        const auto span = json::parseBounded(text);
        qsizetype at = 0;
        const auto pieces = json::parseBounded([&](char* buffer, size_t capacity) {
            const size_t n = std::min<size_t>({2, capacity, size_t(text.size() - at)});
            std::memcpy(buffer, text.constData() + at, n);
            at += qsizetype(n);
            return n;
        });
        EXPECT_FALSE(span) << text.toStdString();
        EXPECT_FALSE(pieces) << text.toStdString();
        EXPECT_EQ(pieces.error, span.error) << text.toStdString();
    }
}
