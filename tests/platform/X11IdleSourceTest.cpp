#include "platform/linux/X11IdleSource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmo;

// Suites named X11... run against the X display (label "x11").

TEST(X11IdleSource, ReadsTheIdleTimeOfTheDisplay)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    X11IdleSource source;
    for (int question = 0; question < 2; ++question) {
        const std::optional<double> idle = source.idleSeconds();
        ASSERT_TRUE(idle.has_value());
        EXPECT_TRUE(std::isfinite(*idle));
        EXPECT_GE(*idle, 0.0);
    }
}

TEST(MissingDisplay, IdleTimeIsUnknown)
{
    // A display number no server listens on.
    X11IdleSource source(":65000");
    EXPECT_EQ(source.idleSeconds(), std::nullopt);
    EXPECT_EQ(source.idleSeconds(), std::nullopt);
}
