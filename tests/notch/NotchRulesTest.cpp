// The strip's pure rules: the chip clock, the eyes' offsets, title normalisation and the
// custom backdrop's scheme.
#include "notch/NotchChipScheme.h"
#include "notch/NotchEyeTracking.h"
#include "notch/NotchTaskClock.h"
#include "notch/NotchTaskTextLayout.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>

using namespace velmo;

// An estimate is given in minutes and elapsed time in seconds: with 25 minutes and 630 seconds
// spent, 1500 - 630 = 870 seconds are left, shown as 14m 30s. Hours appear from 3600 seconds and
// do not wrap into days, so 90061 seconds read 25h 01m 01s.
TEST(NotchTaskClockTest, CountsUpWithoutAnEstimateAndDownWithOne)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double elapsed;
        std::optional<qint64> estimate;
        const char* label;
    };
    // Input that is not finite reads as zero, with or without an estimate: {nan, 10} must not show
    // the full ten minutes. A finite but huge value is capped instead, so 1e12 becomes 2147483647
    // seconds.
    const Case cases[] = {
        {630, 25, "14m 30s"},
        {1500, 25, "0m 00s"},
        {1560, 25, "0m 00s"}, // overrun: never negative
        {0.2, 1, "1m 00s"}, // time left rounds up
        {5, std::nullopt, "0m 05s"},
        {3599.9, std::nullopt, "59m 59s"}, // time spent rounds down
        {3600, std::nullopt, "1h 00m 00s"},
        {90061, std::nullopt, "25h 01m 01s"},
        {-3, std::nullopt, "0m 00s"},
        {nan, std::nullopt, "0m 00s"},
        {inf, std::nullopt, "0m 00s"},
        {nan, 10, "0m 00s"},
        {1e12, std::nullopt, "596523h 14m 07s"}, // capped at 2^31 - 1 seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchTaskClock::label(c.elapsed, c.estimate), QString::fromLatin1(c.label)) << c.elapsed;
}

// Offsets are measured from the screen's centre, here (756, 491), and reach at most 1.8 across and
// 3 up or down. Screen y grows upwards while the offset's height grows downwards, so a pointer at
// y = 0 gives +3.
TEST(NotchEyeTrackingTest, PupilsLookTowardThePointerAcrossTheScreen)
{
    const QRectF screen(0, 0, 1512, 982);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QPointF cursor;
        QRectF screen;
        QSizeF offset;
    };
    // In a corner both parts shrink by the square root of two: 1.8 becomes about 1.273 and 3 about
    // 2.121, which quantising turns into 1.28 and 2.12. Halfway right is 378 of 756 points, hence
    // 0.9. Sizes that are not positive and pointers that are not numbers leave the eyes centred.
    const Case cases[] = {
        {"right edge, centred", {1512, 491}, screen, {1.8, 0}},
        {"top right corner", {1512, 982}, screen, {1.28, -2.12}},
        {"centre", {756, 491}, screen, {0, 0}},
        {"bottom edge", {756, 0}, screen, {0, 3}},
        {"far beyond the left edge", {-5000, 491}, screen, {-1.8, 0}},
        {"halfway right", {1134, 491}, screen, {0.9, 0}},
        {"a screen without width", {10, 10}, QRectF(0, 0, 0, 982), {0, 0}},
        {"a screen of negative height", {10, 10}, QRectF(0, 0, 100, -5), {0, 0}},
        {"a pointer that is not a number", {nan, 10}, screen, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF offset = NotchEyeTracking::offset(c.cursor, c.screen);
        EXPECT_NEAR(offset.width(), c.offset.width(), 1e-12);
        EXPECT_NEAR(offset.height(), c.offset.height(), 1e-12);
    }

    // Both eyes get the same offset, published only when it changes.
    NotchEyeTracking tracking;
    QSignalSpy changes(&tracking, &NotchEyeTracking::offsetsChanged);
    tracking.follow({1512, 491}, screen);
    // The raw offset here is about 1.79998, which lands on the 1.8 already held, so no second
    // signal is sent.
    tracking.follow({1511.99, 491}, screen); // the same after quantising
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(tracking.offsets().left, tracking.offsets().right);
    tracking.setOffsets({});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(tracking.offsets().isZero());
}

TEST(NotchTaskTextLayoutTest, TitlesAreNormalisedToSingleBlanks)
{
    // Runs of whitespace collapse to one blank and vanish at both ends. No-break spaces and
    // Unicode line separators count as whitespace too, so a title cannot break the single line.
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"  Write   the\nplan ", "Write the plan"},
        {"\t\r\n", ""},
        {"One", "One"},
        {"Tab\tand\u00a0no-break\u2028line", "Tab and no-break line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotchTaskTextLayout::normalized(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized));

    // Widths come from the measuring function passed in, here 4 characters at 2.5 each, so tests
    // need no real font.
    const NotchTaskTextLayout layout([](const QString& text) { return 2.5 * text.size(); });
    EXPECT_DOUBLE_EQ(layout.width(QStringLiteral("four")), 10);
}

TEST(NotchChipSchemeTest, TheBackdropDecidesWhetherTheChipsAreLightOrDark)
{
    struct Case {
        const char* name;
        TaskBackdrop backdrop;
        double red, green, blue;
        NotchChipScheme inherited;
        NotchChipScheme expected;
    };
    // The unused inputs contradict the expected result on purpose: matchDesktop rows carry the
    // opposite colour, and custom rows inherit the opposite scheme. A rule that read the wrong
    // input would fail.
    const Case cases[] = {
        {"black, on a light desktop", TaskBackdrop::black, 1, 1, 1, NotchChipScheme::light, NotchChipScheme::dark},
        {"the desktop's light scheme", TaskBackdrop::matchDesktop, 0, 0, 0, NotchChipScheme::light,
         NotchChipScheme::light},
        {"the desktop's dark scheme", TaskBackdrop::matchDesktop, 1, 1, 1, NotchChipScheme::dark,
         NotchChipScheme::dark},
        {"mid grey", TaskBackdrop::custom, 0.5, 0.5, 0.5, NotchChipScheme::dark, NotchChipScheme::light},
        {"darker grey", TaskBackdrop::custom, 0.4, 0.4, 0.4, NotchChipScheme::light, NotchChipScheme::dark},
        {"components beyond 0…1 are clamped", TaskBackdrop::custom, -2, 5, -1, NotchChipScheme::dark,
         NotchChipScheme::light},
        {"pure blue", TaskBackdrop::custom, 0, 0, 1, NotchChipScheme::light, NotchChipScheme::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.taskBackdrop = c.backdrop;
        settings.taskCustomRed = c.red;
        settings.taskCustomGreen = c.green;
        settings.taskCustomBlue = c.blue;
        EXPECT_EQ(NotchChipSchemes::forTasks(settings, c.inherited), c.expected);
    }
    // These luminances explain the two grey rows above: the limit between dark and light lies
    // somewhere between 0.133 and 0.214.
    EXPECT_NEAR(NotchChipSchemes::relativeLuminance(0.5, 0.5, 0.5), 0.214, 0.001);
    EXPECT_NEAR(NotchChipSchemes::relativeLuminance(0.4, 0.4, 0.4), 0.133, 0.001);
}
