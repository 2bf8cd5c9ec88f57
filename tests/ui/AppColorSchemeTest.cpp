/*
 * Checks that an AppColorScheme switches the application palette as the desktop reports dark,
 * light or no preference, and that destroying it brings back the window colour from before.
 */
#include "FakeDesktopAppearance.h"

#include "ui/AppColorScheme.h"
#include "ui/DashboardPalette.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace velmo::test {

TEST(AppColorSchemeTest, FollowsTheDesktopAndGivesItsPaletteBackWhenGone)
{
    const QPalette before = QApplication::palette();
    {
        FakeDesktopAppearance desktop;
        desktop.setColorScheme(ColorScheme::dark);
        // Declared after the desktop it is given, so it is destroyed first.
        AppColorScheme scheme(desktop);
        EXPECT_TRUE(DashboardPalette::isDark(QApplication::palette()));
        desktop.setColorScheme(ColorScheme::light);
        EXPECT_FALSE(DashboardPalette::isDark(QApplication::palette()));
        desktop.setColorScheme(ColorScheme::noPreference);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
        // Ends the block on dark, so the check after it fails unless destruction undoes a palette
        // still in force.
        desktop.setColorScheme(ColorScheme::dark);
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
}

} // namespace velmo::test
