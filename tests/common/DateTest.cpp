/*
 * Fixes how Date reads and writes ISO 8601 text and how it converts between seconds since 1970 and
 * seconds since the 2001 reference date.
 */
#include "common/Date.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using velmo::Date;

TEST(DateTest, ParsesInternetDateTimes)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // An empty result means the text must be refused. Offsets are taken off to get UTC:
    // 14:30:15+02:00, 10:30:15-0200 and 18:00:15+05:30 are all 12:30:15Z, hence the same
    // 1709209815.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0.0},
        {"2024-02-29T12:30:15Z", 1709209815.0},
        {"2024-02-29T12:30:15.250Z", 1709209815.25},
        {"2024-02-29T14:30:15+02:00", 1709209815.0},
        {"2024-02-29T10:30:15-0200", 1709209815.0},
        {"2023-02-29T12:30:15Z", std::nullopt}, // not a leap year
        {"2024-02-29", std::nullopt}, // a plain day
        {"2024-02-29T12:30:15", std::nullopt}, // no zone
        {"2024-02-29T12:30:15.Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"", std::nullopt},
        {"2024-02-29t12:30:15z", 1709209815.0},
        {"2024-02-29T18:00:15+05:30", 1709209815.0},
        {"2024-02-29T12:30:15.123456789Z", 1709209815.123456789},
        {"2000-02-29T00:00:00Z", 951782400.0}, // a leap year by the 400 rule
        {"1900-02-29T00:00:00Z", std::nullopt}, // not one by the 100 rule
        {"1969-12-31T23:59:59.5Z", -0.5},
        {"2024-02-29T12:30Z", std::nullopt},
        {"2024-02-29T24:00:00Z", std::nullopt},
        {"2024-02-29T12:60:00Z", std::nullopt},
        {"2024-02-29T12:30:15Zjunk", std::nullopt},
        {"2024-02-29T12:30:15+05", std::nullopt},
        {"2024-02-29T12:30:15+24:00", std::nullopt},
        {"2024-02-29 12:30:15Z", std::nullopt},
        {"24-02-29T12:30:15Z", std::nullopt},
        {"2024-2-29T12:30:15Z", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = Date::parseIso8601(QString::fromLatin1(c.text));
        // Stops the test on a mismatch, so a parsed date below also has an expected value to
        // dereference.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
        if (parsed) {
            // Allows for rounding in the last places, as a fraction such as .123456789 has no
            // exact double.
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970(), *c.seconds) << c.text;
        }
    }
}

TEST(DateTest, WritesIso8601InUtcWithMilliseconds)
{
    EXPECT_EQ(Date(1709209815.25).iso8601(), QStringLiteral("2024-02-29T12:30:15.250Z"));
    EXPECT_EQ(Date(0).iso8601(), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // A half second is exact both in binary and in milliseconds, so the round trip can be compared
    // for equality.
    const Date date(1709209815.5);
    EXPECT_EQ(Date::parseIso8601(date.iso8601()), date);
}

TEST(DateTest, ReferenceDateConversionsMeetAt2001)
{
    EXPECT_EQ(Date::fromSecondsSinceReferenceDate(0), Date(978307200.0));
    // 978307200 seconds lie between the two epochs, so 978307260.5 is 60.5 after the later one.
    EXPECT_EQ(Date(978307260.5).secondsSinceReferenceDate(), 60.5);
    EXPECT_EQ(Date::parseIso8601(QStringLiteral("2001-01-01T00:00:00Z")), Date::fromSecondsSinceReferenceDate(0));
}
