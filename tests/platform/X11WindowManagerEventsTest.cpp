#include "platform/linux/X11WindowManagerEvents.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace velmo;

namespace {

// Writes a property of the root window from a second client, as a window manager would.
void setRootProperty(const char* name)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const Atom atom = XInternAtom(other, name, False);
    const long value = 0;
    XChangeProperty(other, DefaultRootWindow(other), atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(other);
    XCloseDisplay(other);
}

void deleteRootProperty(const char* name)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    XDeleteProperty(other, DefaultRootWindow(other), XInternAtom(other, name, False));
    XCloseDisplay(other);
}

// A window manager keeps these properties itself: playing it is only safe without one. (Other
// tests play one partly, so only the window manager's own check window counts.)
bool hasWindowManager()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return type != None;
}

} // namespace

TEST(X11WindowManagerEventsTest, TheWindowManagersRootPropertiesBecomeEvents)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    // Connected first: a server whose last client leaves resets, and refuses connections
    // meanwhile.
    X11WindowManagerEvents events;
    ASSERT_TRUE(events.isActive());
    if (hasWindowManager())
        GTEST_SKIP() << "a window manager keeps these properties itself";
    QSignalSpy active(&events, &WindowManagerEvents::activeWindowChanged);
    QSignalSpy desktop(&events, &WindowManagerEvents::currentDesktopChanged);
    QSignalSpy stacking(&events, &WindowManagerEvents::stackingChanged);

    // Properties the window manager does not keep for this are no news.
    setRootProperty("VELMO_TEST_UNRELATED");
    QTest::qWait(200);
    EXPECT_EQ(active.count() + desktop.count() + stacking.count(), 0);

    setRootProperty("_NET_ACTIVE_WINDOW");
    EXPECT_TRUE(active.wait(3000));
    setRootProperty("_NET_CURRENT_DESKTOP");
    EXPECT_TRUE(desktop.wait(3000));
    setRootProperty("_NET_CLIENT_LIST_STACKING");
    EXPECT_TRUE(stacking.wait(3000));
    for (const char* name :
         {"VELMO_TEST_UNRELATED", "_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST_STACKING"})
        deleteRootProperty(name);
}

TEST(X11WindowManagerEventsTest, StaysQuietWithoutADisplay)
{
    X11WindowManagerEvents events(QByteArrayLiteral(":987"));
    EXPECT_FALSE(events.isActive());
}
