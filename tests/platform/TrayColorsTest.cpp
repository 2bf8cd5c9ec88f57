#include "platform/TrayColors.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(TrayColors, TheForegroundIsTheFirstOfTheFourColoursTheTrayPublishes)
{
    // Foreground, error, warning and success, three 16-bit channels each.
    const std::vector<unsigned long> dark = {0xffff, 0xffff, 0xffff, 0xcccc, 0, 0, 0xf000, 0x8000, 0, 0, 0x9999, 0};
    const auto white = TrayColors::parseForeground(dark);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->rgb(), qRgb(255, 255, 255));
    const auto grey = TrayColors::parseForeground({0x2e2e, 0x3434, 0x3636, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->rgb(), qRgb(0x2e, 0x34, 0x36));
    EXPECT_EQ(grey->alpha(), 255);

    // Anything short or out of range says nothing.
    EXPECT_FALSE(TrayColors::parseForeground({}));
    EXPECT_FALSE(TrayColors::parseForeground({0xffff, 0xffff, 0xffff}));
    EXPECT_FALSE(TrayColors::parseForeground({0x10000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
