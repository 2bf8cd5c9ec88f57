/*
 * Runs combinations of the variable, the desktop's presence and its animation setting through the
 * coordinator's static decision on reduced motion.
 */
#include "FakeDesktopAppearance.h"

#include "app/AppCoordinator.h"

#include <gtest/gtest.h>

namespace velmo::test {

TEST(ReducedMotionTest, TheVariableOverridesTheDesktopsWish)
{
    FakeDesktopAppearance desktop;
    struct Case {
        QByteArray variable;
        bool hasDesktop;
        bool animations;
        bool reduced;
    };
    // "1" reduces motion even where the desktop animates, and "0" keeps it where the desktop does
    // not. An empty value leaves the choice to the desktop, and without one motion stays on.
    const Case cases[] = {
        {"1", true, true, true},    {"0", true, false, false}, {"", true, false, true},  {"", true, true, false},
        {"yes", true, false, true}, {"", false, true, false},  {"1", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable.constData() << (c.hasDesktop ? " desktop" : " none")
                                        << (c.animations ? " animates" : " still"));
        desktop.setAnimationsEnabled(c.animations);
        EXPECT_EQ(AppCoordinator::reducesMotion(c.variable, c.hasDesktop ? &desktop : nullptr), c.reduced);
    }
}

} // namespace velmo::test
