/*
 * Drives an X11PointerMonitor with synthetic input sent through the XTest extension on a separate
 * connection to the same display, and records its moved and buttonPressed signals with QSignalSpy.
 * One test also hands the monitor to a QtScreenGeometry as its motion source and checks when the
 * geometry asks for the pointer anew. Waiting on a spy runs the Qt event loop, so a spy has to
 * exist before the input it is meant to catch.
 */
#include "platform/linux/X11PointerMonitor.h"
#include "platform/linux/QtScreenGeometry.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>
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
    // A screen of -1 means the one the pointer is on. The motion goes first because requests on
    // one connection are handled in order, so the press happens at (x, y).
    XTestFakeMotionEvent(other, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(other, button, True, CurrentTime);
    XTestFakeButtonEvent(other, button, False, CurrentTime);
    XFlush(other);
    XCloseDisplay(other);
}

// Moves the pointer by `dx` from a second client, as a mouse would.
void nudgeFromAnotherClient(int dx)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    XTestFakeRelativeMotionEvent(other, dx, 0, CurrentTime);
    XFlush(other);
    XCloseDisplay(other);
}

} // namespace

TEST(X11PointerMonitorTest, ReportsMotionOnlyWhileWatched)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    X11PointerMonitor monitor;
    ASSERT_TRUE(monitor.isActive());
    QSignalSpy moves(&monitor, &PointerMonitor::moved);

    nudgeFromAnotherClient(3);
    EXPECT_FALSE(moves.wait(300));
    EXPECT_FALSE(monitor.isMotionWatched());

    monitor.setMotionWatched(true);
    ASSERT_TRUE(monitor.isMotionWatched());
    // Runs the event loop for a moment, so that anything still queued from turning the watch on is
    // handled before the serial is read as the baseline.
    QTest::qWait(50);
    const quint64 still = monitor.motionSerial();
    QTest::qWait(100);
    EXPECT_EQ(monitor.motionSerial(), still) << "a still pointer";
    nudgeFromAnotherClient(-3);
    ASSERT_TRUE(moves.wait(3000));
    EXPECT_GT(monitor.motionSerial(), still);

    monitor.setMotionWatched(false);
    moves.clear();
    nudgeFromAnotherClient(3);
    EXPECT_FALSE(moves.wait(300));
}

TEST(X11PointerMonitorTest, TheScreenGeometryAsksForThePointerOnlyAfterItMoved)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    X11PointerMonitor monitor;
    ASSERT_TRUE(monitor.isActive());
    QtScreenGeometry geometry;
    geometry.setMotionSource(&monitor);

    // Unwatched, every question is answered afresh (from the offscreen platform's cursor here).
    QCursor::setPos(100, 100);
    const QPointF first = geometry.pointerLocation();
    QCursor::setPos(200, 100);
    EXPECT_EQ(geometry.pointerLocation().x(), first.x() + 100);

    monitor.setMotionWatched(true);
    QTest::qWait(50);
    const QPointF watched = geometry.pointerLocation();
    QCursor::setPos(300, 100); // no device motion: the last answer stands
    EXPECT_EQ(geometry.pointerLocation(), watched);

    QSignalSpy moves(&monitor, &PointerMonitor::moved);
    nudgeFromAnotherClient(2);
    ASSERT_TRUE(moves.wait(3000));
    // The kept answer dates from x = 200 and the cursor has since been set to 300, so a fresh
    // question shows 100 more. The nudge only triggers the question; its own 2 pixels do not enter
    // the sum.
    EXPECT_EQ(geometry.pointerLocation().x(), watched.x() + 100);
}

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
    // Sent before the right click on purpose: a reported wheel step would show up as an extra
    // record, with (50, 50) in front of (60, 70).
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
