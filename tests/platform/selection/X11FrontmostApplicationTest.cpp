// The frontmost application as the window manager publishes it: the active window's class
// and the name its desktop entry gives it.
#include "QtPrinters.h"

#include "platform/linux/X11FrontmostApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmo {
namespace {

// Plays the window manager: makes windows and names one of them active on the root.
class X11FrontmostApplicationTest : public ::testing::Test {
protected:
    // Stays null when SetUp skips. GoogleTest still calls TearDown then, which is why that checks
    // it first.
    Display* display = nullptr;
    QTemporaryDir data;
    std::vector<Window> windows;

    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "needs an X display";
        QDir().mkpath(data.filePath(QStringLiteral("applications")));
        QFile entry(data.filePath(QStringLiteral("applications/probe.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // StartupWMClass ties the window class VelmoProbe to the name Probe Application. The text
        // is on disk once entry is destroyed at the end of SetUp, before a test body runs.
        entry.write("[Desktop Entry]\nName=Probe Application\nStartupWMClass=VelmoProbe\n");
    }

    void TearDown() override
    {
        if (!display)
            return;
        // The property outlives this connection, so it is removed here; otherwise the root would
        // go on naming a window that the loop below destroys.
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
        for (const Window window : windows)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // The window is never mapped, since only its properties matter. A null instance skips the
    // hint, which leaves the window without a class.
    Window makeWindow(const char* instance, const char* className)
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        if (instance) {
            XClassHint hint;
            hint.res_name = const_cast<char*>(instance);
            hint.res_class = const_cast<char*>(className);
            XSetClassHint(display, window, &hint);
        }
        windows.push_back(window);
        return window;
    }

    void activate(Window window)
    {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits.
        const unsigned long value = window;
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
    }

    X11FrontmostApplication frontmost() { return X11FrontmostApplication({}, DesktopEntryNames({data.path()})); }
};

TEST_F(X11FrontmostApplicationTest, NamesTheActiveWindowsApplication)
{
    X11FrontmostApplication application = frontmost();
    // None writes the value 0: the property exists but names no window, and the answer is nullopt
    // rather than an empty FrontApplication.
    activate(None);
    EXPECT_EQ(application.frontmost(), std::nullopt);

    activate(makeWindow("probe", "VelmoProbe"));
    EXPECT_EQ(application.frontmost(),
              (FrontApplication{QStringLiteral("VelmoProbe"), QStringLiteral("Probe Application")}));

    activate(makeWindow("gimp-2.10", "Gimp-2.10"));
    EXPECT_EQ(application.frontmost(), (FrontApplication{QStringLiteral("Gimp-2.10"), QStringLiteral("Gimp-2.10")}))
        << "without a desktop entry the class is the name";

    activate(makeWindow(nullptr, nullptr));
    EXPECT_EQ(application.frontmost(), FrontApplication{}) << "a window without a class names nothing";

    const Window gone = makeWindow("gone", "Gone");
    activate(gone);
    XDestroyWindow(display, gone);
    // Taken off the list because destroying it again in TearDown would raise BadWindow, which ends
    // the process under Xlib's default handler. The root still names the window, hence an empty
    // FrontApplication and not nullopt.
    windows.pop_back();
    XSync(display, False);
    EXPECT_EQ(application.frontmost(), FrontApplication{});
}

} // namespace
} // namespace velmo
