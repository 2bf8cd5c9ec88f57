#include "platform/linux/X11PointerMonitor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace velmo;

namespace {

// Presses and releases a button from a second client, as another application's click would.
void clickFromAnotherClient(unsigned int button, int x, int y)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    XTestFakeMotionEvent(other, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(other, button, True, CurrentTime);
    XTestFakeButtonEvent(other, button, False, CurrentTime);
    XFlush(other);
    XCloseDisplay(other);
}

} // namespace

TEST(X11PointerMonitorTest, ReportsLeftAndRightPressesAnywhereButNotTheWheel)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    X11PointerMonitor monitor;
    ASSERT_TRUE(monitor.isActive());
    QSignalSpy presses(&monitor, &PointerMonitor::buttonPressed);

    clickFromAnotherClient(Button1, 40, 30);
    ASSERT_TRUE(presses.wait(3000));
    EXPECT_EQ(presses.takeFirst().at(0).toPoint(), QPoint(40, 30));

    clickFromAnotherClient(Button4, 50, 50); // a wheel step is no press
    clickFromAnotherClient(Button3, 60, 70);
    ASSERT_TRUE(presses.wait(3000));
    ASSERT_EQ(presses.size(), 1);
    EXPECT_EQ(presses.takeFirst().at(0).toPoint(), QPoint(60, 70));
}

TEST(X11PointerMonitorTest, StaysQuietWithoutADisplay)
{
    X11PointerMonitor monitor(QByteArrayLiteral(":987"));
    EXPECT_FALSE(monitor.isActive());
}
