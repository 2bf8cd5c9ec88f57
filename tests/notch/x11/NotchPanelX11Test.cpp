// The strip's window on the real X display, with real time: what the X server makes of it,
// its clock ticking, and pictures of its states (written to $VELMO_NOTCH_SHOTS when set).
#include "StoreFixture.h"

#include "notch/NotchController.h"
#include "notch/views/NotchCameraButton.h"
#include "notch/views/NotchEyesView.h"
#include "notch/views/NotchPanel.h"
#include "notch/views/NotchRecordingControls.h"
#include "notch/views/NotchReminderView.h"
#include "notch/views/NotchStripView.h"
#include "notch/views/NotchTaskView.h"
#include "platform/Clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <X11/Xlib.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Every test calls show() to build a controller over a real-time store, then checks the outcome in
// two ways: from the widgets' own state, and from pixels grabbed off the screen with picture() and
// searched with hasInk().
class NotchPanelX11Test : public StoreFixture {
protected:
    // Declared ahead of the controller, so that member destruction, which runs in reverse, also
    // ends the controller before its store.
    std::unique_ptr<AppStore> liveStore;
    std::unique_ptr<NotchController> notch;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display";
        // Real time, so that clocks tick.
        liveStore = std::make_unique<AppStore>(dataDir(), Clock::system().callback(), 0);
    }

    void TearDown() override
    {
        // The controller was built over *liveStore, so it goes first. Both pointers are still null
        // after a skipped SetUp, where reset() does nothing.
        notch.reset();
        liveStore.reset();
    }

    // Only a `pins` of 2 or more toggles anything, and then the second listed task, so `titles`
    // needs at least two entries in that case. An empty list hides the interface. The closing
    // settle() lets the window map and paint before a test looks at it.
    NotchController& show(const QStringList& titles, int pins)
    {
        liveStore->tasks().add(titles);
        if (pins >= 2)
            liveStore->tasks().togglePin(liveStore->tasks().list()[1].id);
        NotchEnvironment environment;
        notch = std::make_unique<NotchController>(*liveStore, environment, NotchPanel::factory());
        notch->presentation().setInterfaceHidden(titles.isEmpty());
        notch->setShown(true);
        notch->refreshWindows();
        settle();
        return *notch;
    }

    // The cast is unchecked: it holds because show() hands NotchPanel::factory() to the
    // controller. Before show() there is no controller to ask.
    NotchPanel& panel() { return *static_cast<NotchPanel*>(notch->window()); }

    static void settle(int milliseconds = 150)
    {
        // Runs the event loop for the whole period, so timers fire and paint events are handled.
        // processEvents() returns as soon as nothing is pending, and the short sleep keeps the
        // loop from spinning until the deadline.
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    // What is on the screen around the strip, as another client would see it.
    QImage picture(const QString& name)
    {
        // The margin is 24 at the left, right and bottom, and none at the top, where the strip
        // touches the screen's edge. A strip of 300 x 28 gives a picture of 348 x 52. inPicture()
        // repeats the 24, so the two have to change together.
        const QRect frame = panel().geometry().adjusted(-24, 0, 24, 24);
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                 .toImage();
        if (const QString folder = qEnvironmentVariable("VELMO_NOTCH_SHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return image;
    }

    // Whether any pixel of the window's area differs from black (text or drawing on the
    // strip's black backdrop).
    static bool hasInk(const QImage& image, const QRect& area)
    {
        // Ink means a grey level above 96 of 255, so faint smoothing still counts as black. qGray
        // weighs red at 11/32, which puts pure red at 87, below the limit; the recording test
        // therefore compares colour channels instead. The area must lie inside the image, and an
        // empty one gives false.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) > 96)
                    return true;
        return false;
    }

    // The strip's rectangle inside a picture from picture().
    QRect inPicture(const QRect& child) const { return child.translated(24, 0); }
};

} // namespace

TEST_F(NotchPanelX11Test, TheServerSeesAnOverrideRedirectStripAboveTheHousing)
{
    show({QStringLiteral("Write the plan")}, 1);
    NotchPanel& p = panel();
    // A separate connection asks the server itself, so the answers do not come from what Qt
    // believes about its window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, Window(p.winId()), &attributes));
    EXPECT_EQ(attributes.override_redirect, True);
    EXPECT_EQ(attributes.map_state, IsViewable);
    Window child = 0;
    int x = 0, y = 0;
    // Translating the window's own origin gives its place on the root window whatever its parent
    // is, whereas attributes.x and attributes.y are relative to the parent.
    XTranslateCoordinates(display, Window(p.winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRectF camera = *notch->cameraScreenFrame();
    EXPECT_EQ(y, 0);
    EXPECT_EQ(attributes.height, 28);
    // Half of the 96 wide housing is 48, so this is the housing's left edge: 756 - 48 = 708 on a
    // screen 1512 wide. The strip has to begin further left to have room for the chip.
    EXPECT_LT(x, screen.width() / 2 - 48);
    EXPECT_EQ(camera.width(), 96);

    const QImage shot = picture(QStringLiteral("one-pin-with-eyes"));
    NotchStripView& strip = *p.stripView();
    EXPECT_TRUE(hasInk(shot, inPicture(strip.firstTask()->geometry()))) << "the title is drawn";
    ASSERT_TRUE(strip.eyes()->isVisible());
    EXPECT_TRUE(hasInk(shot, inPicture(strip.eyes()->geometry()))) << "the eyes are drawn";
    EXPECT_FALSE(hasInk(shot, inPicture(strip.cameraArea()->geometry()))) << "the housing stays black";
}

TEST_F(NotchPanelX11Test, TheChipsClockCountsEverySecond)
{
    liveStore->settings().update([](Settings& s) { s.showElapsed = true; });
    show({QStringLiteral("Write the plan")}, 1);
    // Started after the strip is up, so the chip already on display has to pick up the running
    // clock.
    liveStore->tasks().start(liveStore->tasks().list()[0].id);
    NotchTaskView& chip = *panel().stripView()->firstTask();
    ASSERT_TRUE(chip.clock()->isVisible());
    settle(100);
    const QString first = chip.clockText();
    // The clock's geometry is relative to the chip, so it is moved by the chip's position and then
    // by the picture's margin: x 60 in a chip at 10 becomes 70, then 94. The rectangle is reused
    // for the later pictures, which assumes that the clock stays in place.
    const QRect clock = inPicture(chip.clock()->geometry().translated(chip.pos()));
    const QImage before = picture(QStringLiteral("clock-before")).copy(clock);
    // A second on the clock, however long a busy machine takes to show it.
    for (int i = 0; i < 100 && chip.clockText() == first; ++i)
        settle(100);
    EXPECT_NE(chip.clockText(), first);
    QImage after = picture(QStringLiteral("clock-after")).copy(clock);
    // The label's text can change before the screen does, so this waits about five seconds more.
    // It also covers a tick that fell between reading `first` and taking `before`: both pictures
    // then show the same second until the next tick.
    for (int i = 0; i < 50 && after == before; ++i) {
        settle(100);
        after = picture(QStringLiteral("clock-after")).copy(clock);
    }
    EXPECT_NE(before, after) << "the clock on the screen did not change";
}

TEST_F(NotchPanelX11Test, PicturesOfTwoPinsAReminderAndARecording)
{
    NotchController& n = show({QStringLiteral("Write the plan"), QStringLiteral("Review the budget")}, 2);
    NotchStripView& strip = *panel().stripView();
    ASSERT_TRUE(strip.secondTask()->isVisible());
    QImage shot = picture(QStringLiteral("two-pins"));
    EXPECT_TRUE(hasInk(shot, inPicture(strip.secondTask()->geometry())));

    // The second task is still pinned; the reminder's chip is expected to take its place on the
    // strip.
    n.presentation().setReminder(NotchReminder{QStringLiteral("r1"), QStringLiteral("Design review"),
                                               QStringLiteral("14:30"),
                                               QStringLiteral("Design review · 14:30\nClick to dismiss reminder"),
                                               QStringLiteral("Dismiss calendar reminder: Design review, 14:30")});
    n.refreshWindows();
    settle();
    shot = picture(QStringLiteral("reminder"));
    ASSERT_TRUE(strip.reminderChip()->isVisible());
    EXPECT_TRUE(hasInk(shot, inPicture(strip.reminderChip()->geometry())));
    EXPECT_FALSE(strip.secondTask()->isVisible());

    // The reminder is not cleared, so the recording row has to appear while one is still set.
    n.presentation().setRecording(NotchRecordingStatus{QStringLiteral("REC 1:24"), false, true, true, true});
    n.refreshWindows();
    settle();
    shot = picture(QStringLiteral("recording"));
    NotchRecordingControls& controls = *strip.recordingControls();
    ASSERT_TRUE(controls.isVisible());
    // The red dot at the start of the row.
    const QRect row = inPicture(controls.geometry());
    // Looks along the middle line of the row's first 24 pixels, where one match is enough. The
    // limit on green keeps white text out, since its red is above 200 as well.
    bool red = false;
    for (int x = row.left(); x < row.left() + 24; ++x) {
        const QColor c = shot.pixelColor(x, row.center().y());
        red = red || (c.red() > 200 && c.green() < 100);
    }
    EXPECT_TRUE(red);
}
