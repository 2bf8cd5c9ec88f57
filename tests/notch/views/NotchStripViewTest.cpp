/*
 * Drives the real strip window through a controller on fake screens and virtual time, then checks
 * what its widgets show, where they sit and what a click reports. Tasks go into the store first,
 * the controller is then built with the panel factory, and later changes reach the widgets through
 * the presentation followed by a window refresh, or through the store and the scheduler. Clicks
 * come back through controller callbacks that only append to a shared list, so they leave the
 * tasks, the reminder and the recording as they were.
 */
#include "../NotchFixture.h"

#include "notch/views/NotchBottomCorners.h"
#include "notch/views/NotchCameraButton.h"
#include "notch/views/NotchEyesView.h"
#include "notch/views/NotchPanel.h"
#include "notch/views/NotchRecordingControls.h"
#include "notch/views/NotchReminderView.h"
#include "notch/views/NotchStripView.h"
#include "notch/views/NotchSymbolButton.h"
#include "notch/views/NotchTaskView.h"

#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using namespace velmo;
using namespace velmo::test;

namespace {

// The real strip window, drawn offscreen.
class NotchStripViewTest : public NotchFixture {
protected:
    // Holds the callbacks in the order they fired, so one comparison checks the action, its
    // argument and the order.
    QStringList calls;

    // Tasks are added before the controller is made because makeNotch hides the interface when the
    // task list is empty at that moment. The callbacks can only be set afterwards, on the finished
    // controller. A test that needs special tasks adds them itself and passes an empty list.
    NotchController& showStrip(const QStringList& titles, int pins = 1)
    {
        addTasks(titles, pins);
        NotchController& n = makeNotch(true, NotchPanel::factory());
        n.onToggle = [this] { calls << QStringLiteral("toggle"); };
        n.onHidePinned = [this](const QUuid& id) { calls << QStringLiteral("hide ") + title(id); };
        n.onDismissReminder = [this](const QString& id) { calls << QStringLiteral("dismiss ") + id; };
        n.onPauseRecording = [this] { calls << QStringLiteral("pause"); };
        n.onStopRecording = [this] { calls << QStringLiteral("stop"); };
        n.onRestartRecording = [this] { calls << QStringLiteral("restart"); };
        return n;
    }

    // An id that matches no task yields "?", so a wrong id shows up as "hide ?" in the recorded
    // calls.
    QString title(const QUuid& id) const
    {
        for (const FocusTask& t : store->tasks().list())
            if (t.id == id)
                return t.title;
        return QStringLiteral("?");
    }

    // The cast holds only for a controller made with NotchPanel::factory(), as showStrip does.
    // With the fixture's default factory the window is a FakeNotchWindow and this would be
    // undefined behaviour. It also needs a window to exist, so call it after showStrip.
    NotchPanel& panel() { return *static_cast<NotchPanel*>(notch->window()); }
    NotchStripView& strip() { return *panel().stripView(); }

    // The refresh runs straight after the change, so widgets can be checked without advancing the
    // scheduler.
    void refresh(const std::function<void(NotchPresentation&)>& change)
    {
        change(notch->presentation());
        notch->refreshWindows();
    }

    // The tool tip and the accessible name are composed here, as the reminder carries them
    // ready-made. The id "r1" is what the dismiss callback later reports.
    static NotchReminder reminder(const QString& title = QStringLiteral("Design review"))
    {
        const QString time = QStringLiteral("22:10");
        return NotchReminder{QStringLiteral("r1"), title, time,
                             title + QStringLiteral(" · ") + time + QStringLiteral("\nClick to dismiss reminder"),
                             QStringLiteral("Dismiss calendar reminder: ") + title + QStringLiteral(", ") + time};
    }

    // The event goes directly to the given widget, at its centre, so a click here does not show
    // that nothing lies on top of it.
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
};

} // namespace

// With no tasks the panel is just the housing: it starts after the 663 points to its left and is
// 186 wide. Window coordinates count from the top, so its y is 0.
TEST_F(NotchStripViewTest, WithNothingPinnedOnlyTheBlackHousingIsDrawnAndItToggles)
{
    NotchController& n = showStrip({});
    NotchStripView& s = strip();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().geometry(), QRect(663, 0, 186, 38));
    EXPECT_TRUE(s.cameraArea()->isVisible());
    for (QWidget* part : std::initializer_list<QWidget*>{s.firstTask(), s.secondTask(), s.reminderChip(),
                                                         s.recordingControls(), s.eyes()})
        EXPECT_FALSE(part->isVisible());
    EXPECT_EQ(s.cameraArea()->accessibleName(), QStringLiteral("Notch"));
    EXPECT_EQ(s.cameraArea()->toolTip(), QStringLiteral("Click to show or hide pinned tasks"));
    click(s.cameraArea());
    EXPECT_EQ(calls, QStringList{"toggle"});
    EXPECT_EQ(n.presentation().taskWidth(), 0);
}

// "Write the plan" measures 14 × 6 = 84 points and gets a chip of 110, while "Read" measures 24
// and gets 80. The housing therefore starts at 110 and the second chip at 110 + 186 = 296.
TEST_F(NotchStripViewTest, PinnedTasksSitEitherSideAndAClickUnpinsThem)
{
    showStrip({"Write the plan", "Read"}, 2);
    NotchStripView& s = strip();
    ASSERT_TRUE(s.firstTask()->isVisible());
    ASSERT_TRUE(s.secondTask()->isVisible());
    EXPECT_FALSE(s.eyes()->isVisible());
    EXPECT_EQ(s.firstTask()->geometry(), QRect(0, 0, 110, 38));
    EXPECT_EQ(s.cameraArea()->geometry(), QRect(110, 0, 186, 38));
    EXPECT_EQ(s.secondTask()->geometry(), QRect(296, 0, 80, 38));
    EXPECT_EQ(s.firstTask()->accessibleName(), QStringLiteral("Hide pinned task: Write the plan"));
    EXPECT_EQ(s.firstTask()->toolTip(), QStringLiteral("Write the plan\nClick to unpin this task"));
    // The hide callback only records, so both tasks stay pinned and the first chip is still there
    // for the next click.
    click(s.secondTask());
    click(s.firstTask());
    EXPECT_EQ(calls, (QStringList{"hide Read", "hide Write the plan"}));
}

TEST_F(NotchStripViewTest, OnePinnedTaskHasEyesThatHideItAndGoAtOnceWhenSwitchedOff)
{
    NotchController& n = showStrip({"Write"});
    NotchEyesView* eyes = strip().eyes();
    ASSERT_TRUE(eyes->isVisible());
    // The eyes follow the chip and the housing: 80 + 186 = 266.
    EXPECT_EQ(eyes->geometry(), QRect(266, 0, 44, 38));
    EXPECT_EQ(eyes->accessibleName(), QStringLiteral("Hide pinned task"));
    EXPECT_EQ(eyes->toolTip(), QStringLiteral("Click to hide the pinned task"));
    click(eyes);
    EXPECT_EQ(calls, QStringList{"toggle"});

    // The view checks the setting itself; the controller narrows the strip at its refresh.
    store->settings().update([](Settings& s) { s.showNotchEyes = false; });
    // Between the setting's change and the scheduled refresh the eyes are already hidden, but
    // their 44 points are still reserved. Only runDue brings the panel down to 80 + 186 = 266.
    EXPECT_FALSE(eyes->isVisible());
    EXPECT_EQ(n.presentation().eyesWidth(), 44);
    scheduler.runDue();
    EXPECT_EQ(n.presentation().eyesWidth(), 0);
    EXPECT_EQ(panel().width(), 266);
}

// Both pins stay in the store; the reminder only displaces their chips, and the eyes go with them.
TEST_F(NotchStripViewTest, AReminderTakesTheLeadingSlotOverTwoPins)
{
    showStrip({"Write", "Read"}, 2);
    refresh([](NotchPresentation& p) { p.setReminder(reminder()); });
    NotchStripView& s = strip();
    ASSERT_TRUE(s.reminderChip()->isVisible());
    EXPECT_FALSE(s.firstTask()->isVisible());
    EXPECT_FALSE(s.secondTask()->isVisible());
    EXPECT_FALSE(s.eyes()->isVisible());
    const QString time = s.reminderChip()->timeLabel();
    EXPECT_EQ(s.reminderChip()->accessibleName(), QStringLiteral("Dismiss calendar reminder: Design review, ") + time);
    EXPECT_EQ(s.reminderChip()->toolTip(),
              QStringLiteral("Design review · ") + time + QStringLiteral("\nClick to dismiss reminder"));
    click(s.reminderChip());
    EXPECT_EQ(calls, QStringList{"dismiss r1"});
}

TEST_F(NotchStripViewTest, AReminderWithoutRoomOnTheLeftIsNotDrawn)
{
    // The screen has to be replaced before showStrip, which lays the window out. Only 8 points lie
    // left of this housing; the squeezed reminder below gets 120 of 128, so 8 points leave nothing
    // for a chip.
    screens.screenList = {notchScreen(8, 663)};
    showStrip({"Write"});
    refresh([](NotchPresentation& p) { p.setReminder(reminder()); });
    EXPECT_EQ(notch->presentation().taskWidth(), 0);
    EXPECT_FALSE(strip().reminderChip()->isVisible());
    EXPECT_TRUE(strip().cameraArea()->isVisible());
}

// One strip goes through all the cases, so each status must also undo what the one before it
// showed. In these rows the flag after the paused one matches the pause button, and the last flag
// matches the restart button.
TEST_F(NotchStripViewTest, TheRecordingControlsShowWhatTheTakeAllows)
{
    showStrip({"Write"});
    NotchRecordingControls* controls = strip().recordingControls();
    struct Case {
        const char* name;
        NotchRecordingStatus status;
        bool pause, restart, stop;
        const char* pauseSymbol;
        const char* pauseName;
        const char* stopName;
    };
    // Null pause texts mark a row whose pause button is hidden, and its symbol and names are then
    // not compared.
    const Case cases[] = {
        {"recording",
         {QStringLiteral("REC 0:12"), false, true, true, true},
         true,
         true,
         true,
         "pause.fill",
         "Pause recording",
         "Stop and review recording"},
        {"paused",
         {QStringLiteral("PAUSED 0:12"), true, true, true, false},
         true,
         false,
         true,
         "play.fill",
         "Resume recording",
         "Stop and review recording"},
        {"cannot pause",
         {QStringLiteral("Starting"), false, false, true, false},
         false,
         false,
         true,
         nullptr,
         nullptr,
         "Cancel recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refresh([&](NotchPresentation& p) { p.setRecording(c.status); });
        ASSERT_TRUE(controls->isVisible());
        // The width stays 228 whatever the label or the buttons, so the housing does not shift
        // when a take is paused.
        EXPECT_EQ(controls->geometry(), QRect(0, 0, 228, 38));
        EXPECT_FALSE(strip().eyes()->isVisible());
        EXPECT_EQ(controls->label()->text(), c.status.label);
        EXPECT_EQ(controls->pauseButton()->isVisible(), c.pause);
        EXPECT_EQ(controls->restartButton()->isVisible(), c.restart);
        EXPECT_EQ(controls->stopButton()->isVisible(), c.stop);
        if (c.pauseSymbol) {
            EXPECT_EQ(controls->pauseButton()->symbol(), QString::fromLatin1(c.pauseSymbol));
            EXPECT_EQ(controls->pauseButton()->accessibleName(), QString::fromLatin1(c.pauseName));
            EXPECT_EQ(controls->pauseButton()->toolTip(), QString::fromLatin1(c.pauseName));
        }
        EXPECT_EQ(controls->stopButton()->accessibleName(), QString::fromLatin1(c.stopName));
        EXPECT_EQ(controls->stopButton()->toolTip(), QString::fromLatin1(c.stopName));
    }
    // The restart button's texts do not depend on the status, so one check after the loop is
    // enough.
    EXPECT_EQ(controls->restartButton()->accessibleName(), QStringLiteral("Start over recording"));
    EXPECT_EQ(controls->restartButton()->toolTip(), QStringLiteral("Start over…"));

    // The last case hid the pause and restart buttons. This status brings them back before they
    // are clicked.
    refresh([](NotchPresentation& p) {
        p.setRecording(NotchRecordingStatus{QStringLiteral("REC"), false, true, true, true});
    });
    click(controls->pauseButton());
    click(controls->restartButton());
    click(controls->stopButton());
    EXPECT_EQ(calls, (QStringList{"pause", "restart", "stop"}));
}

// The cases share one strip, so each sets the compositing flag, the backdrop and the reminder
// afresh; a leftover reminder would keep the next backdrop black.
TEST_F(NotchStripViewTest, TheBackdropFollowsTheSettingUntilThereIsNews)
{
    showStrip({"Write"});
    struct Case {
        const char* name;
        TaskBackdrop backdrop;
        bool reminder;
        QColor color;
        NotchChipScheme scheme;
        bool composited = true;
    };
    // The expected scheme for a visible desktop is worked out from the application's palette, with
    // lightness 128 as the limit, because the palette depends on where the tests run. The array is
    // built inside the test, when QApplication can be asked for it.
    const Case cases[] = {
        {"black", TaskBackdrop::black, false, Qt::black, NotchChipScheme::dark},
        // Without a compositing manager transparency is black: light text, whatever the desktop.
        {"no compositor", TaskBackdrop::matchDesktop, false, Qt::black, NotchChipScheme::dark, false},
        {"a reminder is on black", TaskBackdrop::matchDesktop, true, Qt::black, NotchChipScheme::dark},
        {"the desktop shows through", TaskBackdrop::matchDesktop, false, Qt::transparent,
         QApplication::palette().color(QPalette::Window).lightness() < 128 ? NotchChipScheme::dark
                                                                           : NotchChipScheme::light},
        {"a light custom colour", TaskBackdrop::custom, false, QColor::fromRgbF(0.5f, 0.5f, 0.5f),
         NotchChipScheme::light},
        {"a custom colour needs no compositor", TaskBackdrop::custom, false, QColor::fromRgbF(0.5f, 0.5f, 0.5f),
         NotchChipScheme::light, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment reads this flag through a callback, so the change takes effect without a
        // new controller. It is set before the update and the refresh, which may ask for it.
        desktopShowsThrough = c.composited;
        store->settings().update([&](Settings& s) {
            s.taskBackdrop = c.backdrop;
            // One half is exact in both float and double, so the backdrop can be compared for
            // equality with the expected colour.
            s.taskCustomRed = s.taskCustomGreen = s.taskCustomBlue = 0.5;
        });
        refresh([&](NotchPresentation& p) { p.setReminder(c.reminder ? std::optional(reminder()) : std::nullopt); });
        EXPECT_EQ(strip().backdrop(), c.color);
        // A reminder takes the place of the task chip, which leaves no visible chip whose scheme
        // could be compared.
        if (!c.reminder) {
            EXPECT_EQ(strip().firstTask()->scheme(), c.scheme);
        }
    }
}

TEST_F(NotchStripViewTest, TheBottomCornersAreRoundedWithinTheStrip)
{
    // The radius is limited to half the shorter side, so two corners never overlap: a height of 10
    // allows 5, and a width of 6 allows 3.
    const NotchBottomCorners corners{8};
    EXPECT_DOUBLE_EQ(corners.effectiveRadius(QRectF(0, 0, 100, 20)), 8);
    EXPECT_DOUBLE_EQ(corners.effectiveRadius(QRectF(0, 0, 100, 10)), 5);
    EXPECT_DOUBLE_EQ(corners.effectiveRadius(QRectF(0, 0, 6, 20)), 3);

    // The bottom left arc has its centre at (8, 12). The point (0.5, 19.5) is about 10.6 away,
    // more than the radius of 8, and so falls outside.
    const QPainterPath path = corners.path(QRectF(0, 0, 100, 20));
    EXPECT_TRUE(path.contains(QPointF(0.5, 0.5))) << "square top corners";
    EXPECT_TRUE(path.contains(QPointF(99.5, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 19.5))) << "rounded bottom corners";
    EXPECT_FALSE(path.contains(QPointF(99.5, 19.5)));
    EXPECT_TRUE(path.contains(QPointF(50, 19.5)));

    // The window's shape cuts the corners too, where no compositor draws transparency.
    showStrip({"Write"});
    const QRegion mask = panel().mask();
    // A widget without a mask returns an empty region, which would satisfy the two negative checks
    // below without proving anything.
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, 37)));
    // The strip is 80 + 186 + 44 = 310 wide and 38 high, so (309, 37) is its last pixel.
    EXPECT_FALSE(mask.contains(QPoint(309, 37)));
    EXPECT_TRUE(mask.contains(QPoint(150, 37)));
}

TEST_F(NotchStripViewTest, TheTaskChipShowsItsTitleOnOneLineAndItsClockTicks)
{
    // The task is prepared before showStrip so that the chip has its title and estimate from the
    // first layout. The tool tip keeps the title as typed; only the chip's line is normalised.
    store->tasks().add({QStringLiteral("Write\nthe   plan")});
    store->tasks().setEstimate(store->tasks().list()[0].id, 25);
    showStrip({});
    NotchTaskView* chip = strip().firstTask();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->displayedTitle(), QStringLiteral("Write the plan"));
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Write\nthe   plan\nClick to unpin this task"));
    ASSERT_TRUE(chip->showsClock());
    EXPECT_EQ(chip->clock()->accessibleName(), QStringLiteral("Estimated time remaining"));
    EXPECT_EQ(chip->clockText(), QStringLiteral("25m 00s"));

    store->tasks().start(store->tasks().list()[0].id);
    // 1500 - 630.5 leaves 869.5 seconds, which round up to 870, or 14m 30s.
    scheduler.advance(630.5);
    EXPECT_EQ(chip->clockText(), QStringLiteral("14m 30s"));
    EXPECT_EQ(chip->clock()->accessibleDescription(), QStringLiteral("14m 30s"));
    // The click helper bypasses whatever covers a widget, so the attribute itself is checked.
    EXPECT_TRUE(chip->clock()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the chip";

    // Off screen the clock stops ticking.
    notch->setDashboardVisible(true);
    notch->refreshWindows();
    scheduler.advance(60);
    EXPECT_EQ(chip->clockText(), QStringLiteral("14m 30s"));
    notch->setDashboardVisible(false);
    notch->refreshWindows();
    // The text is worked out anew from the task's time on return, not from missed ticks: 690.5
    // seconds spent leave 809.5, rounded up to 13m 30s.
    EXPECT_EQ(chip->clockText(), QStringLiteral("13m 30s"));

    // Paused and started again, the clock goes on from where it stopped.
    store->tasks().pause();
    scheduler.advance(30);
    EXPECT_EQ(chip->clockText(), QStringLiteral("13m 30s"));
    store->tasks().start(store->tasks().list()[0].id);

    // Without an estimate the clock shows the time spent, only while showElapsed is on.
    store->tasks().setEstimate(store->tasks().list()[0].id, std::nullopt);
    scheduler.runDue();
    EXPECT_FALSE(chip->showsClock());
    EXPECT_FALSE(chip->clock()->isVisible());
    // The time spent under the estimate is kept, which is why the clock resumes at eleven minutes
    // and not at zero.
    store->settings().update([](Settings& s) { s.showElapsed = true; });
    scheduler.advance(1.5);
    EXPECT_TRUE(chip->clock()->isVisible());
    EXPECT_EQ(chip->clock()->accessibleName(), QStringLiteral("Elapsed time"));
    EXPECT_EQ(chip->clockText(), QStringLiteral("11m 31s"));
}

// Sixty letters at 6 points need 360, far more than the 120 the chip gets here. The title gives
// way with an ellipsis because a reminder without its time would be of little use.
TEST_F(NotchStripViewTest, ASqueezedReminderCutsItsTitleAndKeepsItsTime)
{
    screens.screenList = {notchScreen(128, 663)};
    showStrip({});
    refresh([](NotchPresentation& p) { p.setReminder(reminder(QString(60, QLatin1Char('W')))); });
    NotchReminderView* chip = strip().reminderChip();
    ASSERT_EQ(chip->width(), 120);
    EXPECT_TRUE(chip->displayedTitle().endsWith(QChar(0x2026)));
    EXPECT_LT(chip->displayedTitle().size(), 60);
    EXPECT_FALSE(chip->timeLabel().isEmpty());
}

TEST_F(NotchStripViewTest, TheEyesGlideToThePointerAndStayCentredUnderReducedMotion)
{
    NotchController& n = showStrip({"Write"});
    NotchEyesView* eyes = strip().eyes();
    // The fake monitor's move carries no position; the controller takes it from the screens, so
    // that must be set first. The right edge at mid-height gives 1.8 across and 0 down.
    screens.pointer = QPointF(1512, 491);
    pointer.move();
    const NotchEyeOffsets target{QSizeF(1.8, 0), QSizeF(1.8, 0)};
    EXPECT_EQ(eyes->targetOffsets(), target);
    EXPECT_TRUE(eyes->isGliding());
    // The glide runs in real time on the event loop, not on the virtual scheduler, so this waits
    // for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eyes->isGliding(); }, 2000));
    EXPECT_EQ(eyes->shownOffsets(), target);

    // Offsets the controller still holds are not drawn under Reduce Motion.
    reduceMotion = true;
    // The new offsets must differ from the ones held, since equal ones are not published and the
    // view would not be told.
    n.presentation().eyeTracking().setOffsets(NotchEyeOffsets{QSizeF(-1, 1), QSizeF(-1, 1)});
    EXPECT_EQ(eyes->shownOffsets(), NotchEyeOffsets{});
    EXPECT_FALSE(eyes->isGliding());
}

TEST_F(NotchStripViewTest, ThePanelStaysOutOfTheWindowManagersWayAndReportsTheHousing)
{
    NotchController& n = showStrip({"Write"});
    NotchPanel& p = panel();
    const Qt::WindowFlags flags = p.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(p.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(p.accessibleName(), QStringLiteral("Notch"));
    // The frame is in window coordinates and starts after the 80-point task chip.
    EXPECT_EQ(p.cameraTrackingFrame(), QRectF(80, 0, 186, 38));

    int checks = 0;
    n.onHoverChanged = [&](bool) { ++checks; };
    // This local hides the fixture's member of the same name, which stays null because the panel
    // factory is used. The native window must exist before events can be sent to it.
    QWindow* window = p.windowHandle();
    ASSERT_TRUE(window);
    // Sent to the native window, the event takes Qt's usual route to the widget under it. Its
    // position is local to the panel and separate from the fake pointer that the controller reads.
    const auto move = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, p.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };
    // The controller looks at the pointer itself when the housing reports activity.
    screens.pointer = QPointF(760, 960);
    move(QPointF(150, 10));
    EXPECT_EQ(checks, 1) << "entering the housing";
    screens.pointer = QPointF(100, 960);
    move(QPointF(20, 10));
    EXPECT_EQ(checks, 2) << "leaving it";
    // The fake pointer is back over the housing, so a report would raise the count. The event goes
    // from x = 20 to x = 30, both left of the housing's edge at 80, and the panel stays silent.
    screens.pointer = QPointF(760, 960);
    move(QPointF(30, 10));
    EXPECT_EQ(checks, 2) << "moving beside it is not reported";
}
