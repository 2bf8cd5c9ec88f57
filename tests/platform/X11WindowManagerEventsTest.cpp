#include "PrivateXServer.h"

#include "platform/linux/X11WindowManagerEvents.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace velmo;

namespace {

// Writes a property of the root window from a second client, as a window manager would.
void setRootProperty(const QByteArray& display, const char* name)
{
    Display* other = XOpenDisplay(display.constData());
    ASSERT_TRUE(other);
    const Atom atom = XInternAtom(other, name, False);
    const long value = 0;
    XChangeProperty(other, DefaultRootWindow(other), atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(other);
    XCloseDisplay(other);
}

} // namespace

TEST(X11WindowManagerEventsTest, TheWindowManagersRootPropertiesBecomeEvents)
{
    // A display of its own: what a window manager writes there, only the test writes.
    velmo::test::PrivateXServer server;
    if (!server.start())
        GTEST_SKIP() << "needs Xvfb";
    X11WindowManagerEvents events(server.name());
    ASSERT_TRUE(events.isActive());
    QSignalSpy active(&events, &WindowManagerEvents::activeWindowChanged);
    QSignalSpy desktop(&events, &WindowManagerEvents::currentDesktopChanged);
    QSignalSpy stacking(&events, &WindowManagerEvents::stackingChanged);

    // Properties the window manager does not keep for this are no news.
    setRootProperty(server.name(), "VELMO_TEST_UNRELATED");
    QTest::qWait(200);
    EXPECT_EQ(active.count() + desktop.count() + stacking.count(), 0);

    setRootProperty(server.name(), "_NET_ACTIVE_WINDOW");
    ASSERT_TRUE(active.wait(3000));
    setRootProperty(server.name(), "_NET_CURRENT_DESKTOP");
    ASSERT_TRUE(desktop.wait(3000));
    setRootProperty(server.name(), "_NET_CLIENT_LIST_STACKING");
    ASSERT_TRUE(stacking.wait(3000));
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(desktop.count(), 1);
    EXPECT_EQ(stacking.count(), 1);
}

TEST(X11WindowManagerEventsTest, StaysQuietWithoutADisplay)
{
    X11WindowManagerEvents events(QByteArrayLiteral(":987"));
    EXPECT_FALSE(events.isActive());
}
