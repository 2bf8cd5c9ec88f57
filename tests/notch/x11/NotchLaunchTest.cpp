// The strip of the real `velmo` on a private X display of a laptop's size with no window
// manager, seen from outside: its window as the X server describes it, and a click on it.
#include "PrivateXServer.h"
#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <optional>

using velmo::test::PrivateXServer;
using velmo::test::waitUntil;

namespace {

// A window as the X server describes it.
struct ServerWindow {
    Window id = 0;
    QRect geometry;
    bool viewable = false;
    bool overrideRedirect = false;
};

class NotchLaunchTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    PrivateXServer xvfb;
    QByteArray displayName;
    Display* display = nullptr;
    QProcess velmo;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a D-Bus session bus";
        ASSERT_TRUE(temp.isValid());
        // A display of its own: a 1512 x 982 screen, no window manager, nobody else's windows.
        if (!xvfb.start(QStringLiteral("1512x982")))
            GTEST_SKIP() << "needs Xvfb";
        displayName = xvfb.name();
        display = XOpenDisplay(displayName.constData());
        ASSERT_TRUE(display);
    }

    void TearDown() override
    {
        if (velmo.state() != QProcess::NotRunning) {
            velmo.terminate();
            velmo.waitForFinished(10000);
        }
        if (display)
            XCloseDisplay(display);
    }

    QString folder() const { return temp.filePath(QStringLiteral("workspace")); }

    // A finished guide and one task, which the strip shows as its pinned task.
    void writeWorkspace()
    {
        QDir().mkpath(folder());
        QFile state(folder() + QStringLiteral("/state.json"));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write(R"({"version":6,"tasks":[{"id":"6F1D3C9A-2B7E-4C1A-9F0E-1A2B3C4D5E6F","title":"Write the plan",)"
                    R"("createdAt":1700000000,"queuedAt":1700000000,"accumulatedTime":0,"completions":[]}],)"
                    R"("ideas":[],"completedTasks":[],"clips":[],"settings":{"onboardingVersion":1},"notes":[]})");
    }

    void start(const QByteArray& notch = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
        if (notch.isEmpty())
            environment.remove(QStringLiteral("VELMO_NOTCH"));
        else
            environment.insert(QStringLiteral("VELMO_NOTCH"), QString::fromLatin1(notch));
        velmo.setProcessEnvironment(environment);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.setStandardOutputFile(QProcess::nullDevice());
        // As started at login: the dashboard stays closed.
        velmo.start(QStringLiteral(VELMO_EXECUTABLE),
                    {QStringLiteral("--data-directory"), folder(), QStringLiteral("--autostart")});
        ASSERT_TRUE(velmo.waitForStarted(10000));
    }

    // The window with this title, a viewable one first when several have it.
    std::optional<ServerWindow> windowNamed(const char* name)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<ServerWindow> found;
        for (unsigned int i = 0; i < count && !(found && found->viewable); ++i) {
            char* title = nullptr;
            if (XFetchName(display, children[i], &title) && title) {
                if (qstrcmp(title, name) == 0) {
                    XWindowAttributes attributes;
                    XGetWindowAttributes(display, children[i], &attributes);
                    found = ServerWindow{children[i],
                                         QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                                         attributes.map_state == IsViewable, attributes.override_redirect == True};
                }
                XFree(title);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    std::optional<ServerWindow> strip() { return windowNamed("Notch"); }

    bool stripShown()
    {
        const auto s = strip();
        return s && s->viewable;
    }

    std::optional<bool> pinsShownInState()
    {
        QFile file(folder() + QStringLiteral("/state.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject settings =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("settings")).toObject();
        return settings.value(QStringLiteral("taskPinEnabled")).toBool(true);
    }

    // Moves the pointer as a mouse would, and clicks where it is.
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
    }
    // Arrives with the pointer at once: a dashboard that hovering opens cannot come between.
    void clickAt(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
    }
};

} // namespace

TEST_F(NotchLaunchTest, OnePinnedTaskHangsAroundTheHousingAtTheTopCentre)
{
    writeWorkspace();
    start();
    ASSERT_TRUE(waitUntil([&] { return stripShown(); })) << "no strip on the display";
    const ServerWindow s = *strip();
    EXPECT_TRUE(s.overrideRedirect) << "the window manager must leave it alone";
    // The housing without a notch: 96 x 28 at the top centre, x 708 to 804.
    EXPECT_EQ(s.geometry.y(), 0);
    EXPECT_EQ(s.geometry.height(), 28);
    EXPECT_LT(s.geometry.left(), 708 - 40) << "the chip left of the housing";
    EXPECT_GE(s.geometry.right() + 1, 804);
    EXPECT_GT(s.geometry.width(), 96);
}

TEST_F(NotchLaunchTest, AVirtualNotchIsHungAroundAndTheOpenDashboardPutsTheStripAway)
{
    writeWorkspace();
    start("200x32");
    ASSERT_TRUE(waitUntil([&] { return stripShown(); }));
    const ServerWindow s = *strip();
    EXPECT_EQ(s.geometry.y(), 0);
    EXPECT_EQ(s.geometry.height(), 32);
    EXPECT_LE(s.geometry.left(), 656);
    EXPECT_GE(s.geometry.right() + 1, 856);

    // Resting on the housing opens the dashboard; without a reminder the strip steps aside.
    moveTo(756, 16);
    ASSERT_TRUE(waitUntil([&] { return !stripShown(); })) << "the strip stayed over the open dashboard";
    ASSERT_TRUE(waitUntil([&] {
        const auto dashboard = windowNamed("Velmo");
        return dashboard && dashboard->viewable;
    })) << "no dashboard";
}

TEST_F(NotchLaunchTest, AClickOnTheHousingFlipsThePinsAndLeavesTheFocusAlone)
{
    writeWorkspace();
    start();
    ASSERT_TRUE(waitUntil([&] { return stripShown(); }));
    ASSERT_TRUE(waitUntil([&] { return pinsShownInState().has_value(); }));
    EXPECT_EQ(pinsShownInState(), true);

    // The user works in another application's window, which has the keyboard.
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 300, 400, 300, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, other, &attributes);
        return attributes.map_state == IsViewable;
    }));
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);

    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "showing again" : "hiding");
        clickAt(756, 14);
        ASSERT_TRUE(waitUntil([&] { return pinsShownInState() == shown; })) << "state.json did not change";
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        EXPECT_EQ(focus, other) << "the click took the keyboard";
        // Hidden pins leave the bare housing.
        ASSERT_TRUE(waitUntil([&] { return stripShown() && (strip()->geometry.width() == 96) != shown; }));
        moveTo(200, 600);
        QThread::msleep(300);
    }
}
