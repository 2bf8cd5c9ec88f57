/*
 * Opens the tasks page on a real X display and compares the window's place, as xwininfo reports
 * it, with the screen Qt describes. One test sets VELMO_NOTCH and expects a docked panel, the
 * other clears it and expects a floating one; both do so before openTasks() builds the
 * coordinator. openTasks() then runs the event loop by hand until the opening animation ends or
 * its deadline passes, so that the geometry is read at rest.
 */
#include "StoreFixture.h"

#include "app/AppCoordinator.h"
#include "app/VelmoPanel.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

using namespace velmo;
using namespace velmo::test;

namespace {

// The window's geometry as the X server reports it.
std::optional<QRect> serverGeometry(WId window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // A tool that does not start, takes over five seconds or exits with an error gives nullopt, so
    // the tests stop at their assertion instead of comparing an empty rectangle.
    if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    // Reads the number after a label: "Width: 960" gives 960. The minus sign is allowed for
    // windows that begin left of or above the origin. A label that is absent reads as 0.
    const auto value = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// The dashboard on the real display, with the real screens, timers and pointer.
class DashboardPanelX11Test : public StoreFixture {
protected:
    std::unique_ptr<AppCoordinator> app;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display";
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    }

    void TearDown() override
    {
        // The coordinator was built on *store, so it has to go before the store does.
        app.reset();
        store.reset();
        qunsetenv("VELMO_NOTCH");
    }

    VelmoPanel& openTasks()
    {
        AppCoordinator::Environment env;
        env.scheduler = &Scheduler::main();
        app = std::make_unique<AppCoordinator>(*store, AppCoordinator::Options{}, AppCoordinator::Factories::defaults(),
                                               env);
        app->openPage(AppPage::tasks, {.captureSize = true});
        // Let the opening animation (0.28 s) and the window system settle.
        const QDeadlineTimer deadline(3000);
        // Gives up after three seconds, so a stuck animation fails the tests' own
        // isAnimatingOpening() check rather than hanging the run.
        while (app->dashboard().isAnimatingOpening() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return *app->dashboard().panel();
    }
};

} // namespace

TEST_F(DashboardPanelX11Test, WithAVirtualNotchTheTasksPageHangsFromTheTopCentre)
{
    // The second number, 32, is the inset expected below.
    qputenv("VELMO_NOTCH", "200x32");
    VelmoPanel& panel = openTasks();
    ASSERT_FALSE(app->dashboard().isAnimatingOpening());
    EXPECT_TRUE(panel.dockedToNotch());
    EXPECT_EQ(app->dashboard().notchInset(), 32);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto geometry = serverGeometry(panel.winId());
    ASSERT_TRUE(geometry) << "xwininfo could not describe the panel";
    EXPECT_EQ(geometry->y(), screen.y());
    // Compares centres, not left edges, because the width is only bounded. On a 1920 pixel screen
    // at x 0, a 960 pixel panel at x 480 gives 960 on both sides. The tolerance of 1 absorbs the
    // half pixel of an odd width.
    EXPECT_NEAR(geometry->x() + geometry->width() / 2.0, screen.x() + screen.width() / 2.0, 1);
    EXPECT_LE(geometry->width(), 960);
    EXPECT_LE(geometry->height(), 640);
    EXPECT_GT(geometry->height(), 32);
}

TEST_F(DashboardPanelX11Test, WithoutANotchTheTasksPageFloatsFree)
{
    qunsetenv("VELMO_NOTCH");
    VelmoPanel& panel = openTasks();
    EXPECT_FALSE(panel.dockedToNotch());
    EXPECT_FALSE(app->dashboard().isAnimatingOpening());
    EXPECT_EQ(app->dashboard().notchInset(), 0);
    // The floating panel is measured against the area left free by desktop bars, the docked one
    // against the whole screen.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const auto geometry = serverGeometry(panel.winId());
    ASSERT_TRUE(geometry);
    EXPECT_GE(geometry->y(), visible.y() + 8);
    EXPECT_NEAR(geometry->x() + geometry->width() / 2.0, visible.x() + visible.width() / 2.0, 1);
}
