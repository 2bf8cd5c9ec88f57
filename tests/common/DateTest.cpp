#include "common/Date.h"

#include <gtest/gtest.h>

using velmo::Date;

TEST(DateTest, ParsesInternetDateTimes)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0.0},
        {"2024-02-29T12:30:15Z", 1709209815.0},
        {"2024-02-29T12:30:15.250Z", 1709209815.25},
        {"2024-02-29T14:30:15+02:00", 1709209815.0},
        {"2024-02-29T10:30:15-0200", 1709209815.0},
        {"2023-02-29T12:30:15Z", std::nullopt}, // not a leap year
        {"2024-02-29", std::nullopt},           // a plain day
        {"2024-02-29T12:30:15", std::nullopt},  // no zone
        {"2024-02-29T12:30:15.Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = Date::parseIso8601(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
        if (parsed)
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970(), *c.seconds) << c.text;
    }
}
