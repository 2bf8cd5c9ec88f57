#include "workspace/TimeFormatting.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <limits>

namespace velmo {
namespace {

TEST(TimeFormattingTest, ReadableTimeWritesHoursMinutesAndSeconds)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "0s"},
        {59.9, "59s"},
        {60, "1m 0s"},
        {3600, "1h 0s"},
        {3725, "1h 2m 5s"},
        {7199.99, "1h 59m 59s"},
        // Hours are never folded into days.
        {90061, "25h 1m 1s"},
        {-1, "0s"},
        {infinity, "0s"},
        {-infinity, "0s"},
        {std::numeric_limits<double>::quiet_NaN(), "0s"},
        // Clamped to the largest 32-bit count of seconds.
        {1e12, "596523h 14m 7s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(readableTime(c.seconds), QString::fromUtf8(c.expected));
    }
}

TEST(TimeFormattingTest, FormattedDateUsesTheShortMonthNameAndTheTimeWithSeconds)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = formattedDate(Date(1'700'000'000.0));
    QLocale::setDefault(previous);

    // "Nov 14, 2023, 10:13:20 PM" in UTC; the day and hour follow the machine's time zone.
    static const QRegularExpression shape(
        QStringLiteral("^Nov 1[45], 2023, \\d{1,2}:\\d{2}:20[\\s\\x{00A0}\\x{202F}][AP]M$"));
    EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
}

} // namespace
} // namespace velmo
