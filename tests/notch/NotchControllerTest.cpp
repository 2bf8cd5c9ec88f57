/*
 * Checks how the notch controller lays out, shows, hides and refreshes its strip, against scripted
 * screens, pointer, clock, scheduler and window. A typical test fills the store, builds the
 * controller, turns it on, starts observation and refreshes, then changes one input and reads the
 * presentation, the window or a call log. Signals from the desktop and from slot sources refresh
 * at once, while store changes wait until the scheduler runs. Screen and pointer positions count y
 * upwards from the bottom, whereas window frames count it downwards from the top.
 */
#include "NotchFixture.h"

#include "notch/NotchSlotSource.h"

#include <functional>

using namespace velmo;
using namespace velmo::test;

namespace {

// Adds to the fixture a ready-made, observed strip and two reminders whose texts have known
// lengths, so that tests can state widths as plain numbers.
class NotchControllerTest : public NotchFixture {
protected:
    // The first `pins` titles get pinned. The tasks go in before the controller exists, so they
    // don't count as store changes waiting for the scheduler.
    NotchController& showWith(const QStringList& titles, int pins = 1)
    {
        addTasks(titles, pins);
        NotchController& n = makeNotch(false);
        // Without tasks the strip has no slots and shrinks to the bare housing, which the "no
        // tasks" case expects as 186 points at x 663.
        n.presentation().setInterfaceHidden(titles.isEmpty());
        // This must come before the refresh: a refresh of a notch that is not turned on leaves the
        // window hidden and the housing unknown.
        n.setShown(true);
        n.observeEnvironment();
        n.refreshWindows();
        return n;
    }

    // The time is a parameter because it is repeated inside the two combined texts, which have to
    // agree with it.
    static NotchReminder standup(const QString& time = QStringLiteral("22:10"))
    {
        return NotchReminder{QStringLiteral("r1"), QStringLiteral("Standup"), time, QStringLiteral("Standup · ") + time,
                             QStringLiteral("Standup, ") + time};
    }

    // A reminder whose time reads "All day" (42 points).
    static NotchReminder allDay(const QString& title)
    {
        const QString time = QStringLiteral("All day");
        return NotchReminder{QStringLiteral("r2"), title, time, title + QStringLiteral(" · ") + time,
                             title + QStringLiteral(", ") + time};
    }
};

// A feature's part of the strip, scripted: what it shows and the controls that reached it.
struct ScriptedSlots : NotchSlotSource {
    std::optional<NotchReminder> shown;
    std::optional<NotchRecordingStatus> take;
    // Points to a log owned by the test and shared between sources, so one list shows the order in
    // which a control reached them.
    QStringList* calls = nullptr;
    QString name;

    // In the initialisers both names mean the parameters, so `&calls` is the address of the
    // caller's list. That list must outlive this object.
    ScriptedSlots(QString name, QStringList& calls) : calls(&calls), name(std::move(name)) {}
    std::optional<NotchReminder> reminder(Date now) const override
    {
        // Worded for the moment asked, as a feature words a time.
        if (!shown)
            return std::nullopt;
        // Works on a copy, so `shown` stays as the test scripted it and each call words the time
        // afresh.
        NotchReminder worded = *shown;
        // Whole seconds as text: after the clock advances by 60 the text differs, which reveals a
        // controller that keeps an old reminder.
        worded.time = QString::number(now.secondsSince1970(), 'f', 0);
        return worded;
    }
    std::optional<NotchRecordingStatus> recording() const override { return take; }
    void dismissReminder(const QString& id) override { *calls << name + QStringLiteral(" dismiss ") + id; }
    void pauseRecording() override { *calls << name + QStringLiteral(" pause"); }
    void stopRecording() override { *calls << name + QStringLiteral(" stop"); }
    void restartRecording() override { *calls << name + QStringLiteral(" restart"); }
    // Announces a change without making one. Tests set `shown` or `take` first, because the
    // controller reads them while it handles the signal.
    void change() { Q_EMIT slotsChanged(); }
};

} // namespace

// The widths and frames the strip takes, with the numbers of a 1512 x 982 laptop screen whose
// housing is 186 x 38 between two top areas 663 wide, unless a case says otherwise.
TEST_F(NotchControllerTest, TheStripTakesItsSlotsAroundTheHousing)
{
    // A width of 0 means that the slot is absent. The leading slot lies left of the housing, and
    // the second task or the eyes lie right of it, so the window starts at the housing's x minus
    // `taskWidth` and spans both slots and the housing.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QStringList titles;
        int pins;
        // Runs after the first refresh, on the finished presentation, for what tasks and settings
        // can't express.
        std::function<void(NotchPresentation&)> present;
        double taskWidth, secondTaskWidth, eyesWidth;
        QRect frame; // in the window system's coordinates
        // The part of a point lost when the window starts on a whole one. With a left area of
        // 692.3 the slot begins at 692.3 - 80 = 612.3, so the window starts at 612 with an inset
        // of 0.3. Its right end, 922.3, is rounded up to 923, which makes it 311 wide.
        double leadingInset = 0;
    };
    const auto nothing = [] {};
    const auto none = [](NotchPresentation&) {};
    // Keeps the screen by value, because the returned function runs later, when its case is
    // reached.
    const auto onScreen = [this](ScreenDescription screen) {
        return [this, screen] { screens.screenList = {screen}; };
    };
    // For one pin with eyes, x is 663 - 80 = 583 and the width 80 + 186 + 44 = 310. Titles take 6
    // points a character plus 26: 14 characters give 110, while "Write" would give 56 and is
    // raised to 80. Slots stop at 300, and 8 points stay free at the outer end: the eyes need 44 +
    // 8 = 52, and a left area of 200 leaves 192 for the title.
    const Case cases[] = {
        {"one pin with eyes", nothing, {"Write"}, 1, none, 80, 0, 44, QRect(583, 0, 310, 38)},
        {"two pins, never eyes", nothing, {"Write", "Read"}, 2, none, 80, 80, 0, QRect(583, 0, 346, 38)},
        {"eyes with 52 points of room",
         onScreen(notchScreen(400, 52)),
         {"Write"},
         1,
         none,
         80,
         0,
         44,
         QRect(320, 0, 310, 38)},
        {"no eyes with 51.9 points",
         onScreen(notchScreen(400, 51.9)),
         {"Write"},
         1,
         none,
         80,
         0,
         0,
         QRect(320, 0, 266, 38)},
        {"eyes switched off",
         [this] { store->settings().update([](Settings& s) { s.showNotchEyes = false; }); },
         {"Write"},
         1,
         none,
         80,
         0,
         0,
         QRect(583, 0, 266, 38)},
        // A reminder's chip: its title and time, and 46 for the symbol and spacing.
        {"a reminder with two pins",
         nothing,
         {"Write", "Read"},
         2,
         [](NotchPresentation& p) { p.setReminder(allDay(QStringLiteral("Standup"))); },
         130,
         0,
         0,
         QRect(533, 0, 316, 38)},
        {"a reminder with a short title is 120 wide",
         nothing,
         {"Write"},
         1,
         [](NotchPresentation& p) { p.setReminder(allDay(QStringLiteral("1:1"))); },
         120,
         0,
         0,
         QRect(543, 0, 306, 38)},
        {"a reminder with a title of 300 characters is 300 wide",
         nothing,
         {"Write"},
         1,
         [](NotchPresentation& p) { p.setReminder(allDay(QString(300, QLatin1Char('x')))); },
         300,
         0,
         0,
         QRect(363, 0, 486, 38)},
        {"a recording with a reminder",
         nothing,
         {"Write"},
         1,
         [](NotchPresentation& p) {
             // Alone this reminder would be 120 wide: 42 for the title, 30 for the time and 46
             // make 118, below the minimum. The expected 228 therefore proves that the recording
             // took the slot.
             p.setReminder(standup());
             p.setRecording(NotchRecordingStatus{QStringLiteral("0:12"), false, true, true, true});
         },
         228,
         0,
         0,
         QRect(435, 0, 414, 38)},
        {"pinned tasks hidden",
         nothing,
         {"Write", "Read"},
         2,
         [](NotchPresentation& p) { p.setInterfaceHidden(true); },
         0,
         0,
         0,
         QRect(663, 0, 186, 38)},
        {"no tasks", nothing, {}, 0, none, 0, 0, 0, QRect(663, 0, 186, 38)},
        {"a fractional frame",
         onScreen(notchScreen(692.3, 600)),
         {"Write"},
         1,
         none,
         80,
         0,
         44,
         QRect(612, 0, 311, 38),
         0.3},
        {"a title of 300 characters",
         nothing,
         {QString(300, QLatin1Char('x'))},
         1,
         none,
         300,
         0,
         44,
         QRect(363, 0, 530, 38)},
        {"a long title in a narrow left area",
         onScreen(notchScreen(200, 663)),
         {QString(300, QLatin1Char('x'))},
         1,
         none,
         192,
         0,
         44,
         QRect(8, 0, 422, 38)},
        {"a clock of elapsed time",
         [this] { store->settings().update([](Settings& s) { s.showElapsed = true; }); },
         {"Write"},
         1,
         none,
         138,
         0,
         44,
         QRect(525, 0, 368, 38)},
        // Measured as "Write the plan": 14 characters, and 26 beside the title.
        {"a title with blanks and a line break measured normalised",
         nothing,
         {"  Write   the\nplan "},
         1,
         none,
         110,
         0,
         44,
         QRect(663 - 110, 0, 110 + 230, 38)},
        {"a left area 10 high under a band of 32",
         onScreen(notchScreen(663, 663, 186, 32, 10)),
         {"Write"},
         1,
         none,
         80,
         0,
         44,
         QRect(583, 0, 310, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start before its own set-up. Otherwise the switched-off eyes or
        // a narrow screen would carry over into the cases that follow.
        startOver();
        c.setUp();
        NotchController& n = showWith(c.titles, c.pins);
        c.present(n.presentation());
        // The presentation was changed after the refresh in `showWith`, and widths and frame are
        // worked out anew by a refresh.
        n.refreshWindows();
        const NotchPresentation& p = n.presentation();
        EXPECT_DOUBLE_EQ(p.taskWidth(), c.taskWidth);
        EXPECT_DOUBLE_EQ(p.secondTaskWidth(), c.secondTaskWidth);
        EXPECT_DOUBLE_EQ(p.eyesWidth(), c.eyesWidth);
        EXPECT_EQ(window->frame, c.frame);
        // Compared with a tolerance, since 692.3 has no exact binary form and the remainder is not
        // exactly 0.3.
        EXPECT_NEAR(p.leadingInset(), c.leadingInset, 1e-9);
        EXPECT_DOUBLE_EQ(p.topInset(), 0);
        EXPECT_TRUE(p.stripVisible());
        EXPECT_TRUE(window->visible);
        // The strip is as high as the top area beside the housing, so the last case gives 10
        // although the band is 32.
        EXPECT_DOUBLE_EQ(p.stripHeight(), c.frame.height());
    }
}

// Walks one controller through three screen set-ups, so it also checks that a refresh drops what
// was known about the previous screen.
TEST_F(NotchControllerTest, TheStripLivesOnTheScreenWithTheNotch)
{
    // Only the second screen has a notch.
    ScreenDescription notched = notchScreen(663, 663);
    // The frame and both top areas must move together, because the housing is the gap between the
    // two areas.
    notched.frame.translate(1920, 0);
    notched.visibleFrame.translate(1920, 0);
    notched.auxiliaryTopLeftArea->translate(1920, 0);
    notched.auxiliaryTopRightArea->translate(1920, 0);
    screens.screenList = {FakeScreenGeometry::plainScreen(), notched};
    NotchController& n = showWith({"Write"});
    // The gap starts at 1920 + 663 = 2583. Its lower edge is 982 - 38 = 944, counted from the
    // bottom of the screen.
    EXPECT_EQ(n.cameraScreenFrame(), QRectF(2583, 944, 186, 38));
    EXPECT_EQ(n.eyeTrackingScreenFrame(), notched.frame);

    // Without a notch: the main screen, a 96 x 28 housing just below its menu bar.
    screens.screenList = {FakeScreenGeometry::plainScreen(1920), FakeScreenGeometry::plainScreen()};
    // The main screen is second in the list, so taking the first entry would give a different
    // housing.
    screens.mainIndex = 1;
    n.refreshWindows();
    // Centred, the housing starts at (1920 - 96) / 2 = 912. Below a menu bar of 25 on a screen
    // 1080 high its lower edge is 1080 - 25 - 28 = 1027.
    EXPECT_EQ(n.cameraScreenFrame(), QRectF(912, 1027, 96, 28));
    // The same place counted from the top: y is 25, x is 912 - 80 = 832, and the width is 80 + 96
    // + 44 = 220.
    EXPECT_EQ(window->frame, QRect(832, 25, 220, 28));

    // No screen at all: nothing to show.
    screens.screenList.clear();
    n.refreshWindows();
    // Both frames are optional and must become empty, not keep the last screen's values.
    EXPECT_FALSE(n.cameraScreenFrame());
    EXPECT_FALSE(n.eyeTrackingScreenFrame());
    EXPECT_FALSE(n.presentation().stripVisible());
    EXPECT_FALSE(window->visible);
}

// News means a reminder or a recording; a pinned task alone doesn't keep the strip up beside the
// dashboard.
TEST_F(NotchControllerTest, WhileTheDashboardIsOpenTheStripStepsAsideUnlessItHasNews)
{
    NotchController& n = showWith({"Write"});
    n.setDashboardVisible(true);
    n.refreshWindows();
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(n.presentation().stripVisible());
    EXPECT_EQ(n.cameraScreenFrame(), QRectF(663, 944, 186, 38)) << "the housing stays known for the hover";

    n.presentation().setReminder(standup());
    n.refreshWindows();
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(n.presentation().stripVisible());

    // The reminder goes first, so that the recording alone has to keep the window visible.
    n.presentation().setReminder(std::nullopt);
    n.presentation().setRecording(NotchRecordingStatus{QStringLiteral("0:01"), false, true, true, false});
    n.refreshWindows();
    EXPECT_TRUE(window->visible);
}

TEST_F(NotchControllerTest, NothingIsShownBeforeTheShellTurnsTheNotchOn)
{
    addTasks({"Write"});
    NotchController& n = makeNotch(false);
    n.refreshWindows();
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(n.cameraScreenFrame());
    EXPECT_FALSE(n.isObserving());
}

TEST_F(NotchControllerTest, TheHousingIsTrackedInWindowCoordinatesAndOnlyWhenItMoves)
{
    NotchController& n = showWith({"Write"});
    ASSERT_EQ(window->trackingFrames.size(), 1);
    // Relative to the window, the housing begins after the task slot of 80 points.
    EXPECT_EQ(window->trackingFrames.last(), QRectF(80, 0, 186, 38));
    n.refreshWindows();
    EXPECT_EQ(window->trackingFrames.size(), 1) << "the same housing again";
    n.presentation().setInterfaceHidden(true);
    n.refreshWindows();
    ASSERT_EQ(window->trackingFrames.size(), 2);
    // On the screen the housing stayed where it was, but without a task slot the window now starts
    // at it, so its x in the window drops from 80 to 0 and tracking has to be set again.
    EXPECT_EQ(window->trackingFrames.last(), QRectF(0, 0, 186, 38));
}

TEST_F(NotchControllerTest, ThePointerCheckReportsOnlyEnteringAndLeavingWithEdgesInside)
{
    NotchController& n = showWith({"Write"});
    QList<bool> reports;
    n.onHoverChanged = [&](bool inside) { reports.append(inside); };
    // `reports` is the whole history up to and including the step, so a step that adds nothing
    // repeats the list before it.
    struct Step {
        QPointF pointer;
        QList<bool> reports;
    };
    // The housing spans x 663 to 849 and y 944 to 982.
    const Step steps[] = {
        {{600, 500}, {}},
        {{849, 960}, {true}}, // the right edge
        {{700, 982}, {true}}, // the top edge: moving inside reports nothing more
        {{760, 950}, {true}},
        {{849.1, 960}, {true, false}},
        {{500, 500}, {true, false}},
        {{663, 944}, {true, false, true}}, // the bottom left corner
    };
    for (const Step& step : steps) {
        screens.pointer = step.pointer;
        // Goes through the window's own activity signal instead of `checkPointer`, which covers
        // that connection too.
        window->pointerActivity();
        EXPECT_EQ(reports, step.reports) << step.pointer.x() << ", " << step.pointer.y();
    }
    EXPECT_TRUE(n.hoverState().isInside);
}

// Suspension stops the hover reports but lets the eyes follow, whereas an open dashboard stops
// both.
TEST_F(NotchControllerTest, SuspendedOrWithTheDashboardOpenThePointerChangesNothing)
{
    NotchController& n = showWith({"Write"});
    int reports = 0;
    n.onHoverChanged = [&](bool) { ++reports; };

    // The second flag is the suspension. The pointer then goes into the housing and out again,
    // which would otherwise give two reports.
    n.setHoverState(NotchHoverState{false, true});
    screens.pointer = QPointF(760, 960);
    n.checkPointer();
    screens.pointer = QPointF(100, 100);
    n.checkPointer();
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(n.hoverState(), (NotchHoverState{false, true}));
    EXPECT_NE(n.presentation().eyeTracking().offsets(), NotchEyeOffsets{}) << "the eyes still follow";

    // Lifts the suspension, so that the dashboard is the sole reason left for silence.
    n.setHoverState(NotchHoverState{});
    n.setDashboardVisible(true);
    const NotchEyeOffsets before = n.presentation().eyeTracking().offsets();
    screens.pointer = QPointF(760, 960);
    n.checkPointer();
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(n.hoverState().isInside);
    EXPECT_EQ(n.presentation().eyeTracking().offsets(), before);
}

TEST_F(NotchControllerTest, TheEyesFollowThePointerOnlyWhileTheyAreShownAndMotionIsWelcome)
{
    NotchController& n = showWith({"Write"});
    NotchEyeTracking& eyes = n.presentation().eyeTracking();
    // The screen's right edge, vertically centred.
    screens.pointer = QPointF(1512, 491);
    // Nothing reads the new position until the pointer source announces a move.
    pointer.move();
    // The pointer's height of 491 is half of 982, so the eyes shift sideways by 1.8 and not up or
    // down.
    EXPECT_EQ(eyes.offsets(), (NotchEyeOffsets{QSizeF(1.8, 0), QSizeF(1.8, 0)}));

    // Reduce Motion switched on: the next refresh centres them, and they stay.
    reduceMotion = true;
    // Changing the flag alone triggers nothing; this signal brings the refresh that reads it.
    Q_EMIT appearance.animationsEnabledChanged();
    EXPECT_EQ(eyes.offsets(), NotchEyeOffsets{});
    screens.pointer = QPointF(0, 0);
    pointer.move();
    EXPECT_EQ(eyes.offsets(), NotchEyeOffsets{});

    // Without an eyes slot there is nothing to move.
    reduceMotion = false;
    // A second pin takes the place of the eyes. Motion is allowed again by now, so the missing
    // slot is what must keep the offsets at zero.
    store->tasks().add({QStringLiteral("Read")});
    store->tasks().togglePin(store->tasks().list()[1].id);
    // The pin is a store change, so the widths are out of date until the scheduler has run.
    scheduler.runDue();
    ASSERT_EQ(n.presentation().eyesWidth(), 0);
    pointer.move();
    EXPECT_EQ(eyes.offsets(), NotchEyeOffsets{});
}

TEST_F(NotchControllerTest, StoreChangesRefreshOnceAfterTheBurst)
{
    NotchController& n = showWith({"Write"});
    // The front count stands for the number of refreshes, as each refresh of a shown strip brings
    // the window forward once.
    const int before = window->frontCount;
    store->tasks().add({QStringLiteral("Read")});
    store->tasks().togglePin(store->tasks().list()[1].id);
    // The clock widens "Read" to 132, 6 less than the 138 of "Write", which has one letter more.
    store->settings().update([](Settings& s) { s.showElapsed = true; });
    EXPECT_EQ(window->frontCount, before) << "not while the changes come in";
    scheduler.runDue();
    EXPECT_EQ(window->frontCount, before + 1);
    // "Read" now with its clock.
    EXPECT_DOUBLE_EQ(n.presentation().secondTaskWidth(), 132);
}

TEST_F(NotchControllerTest, TheDesktopsAnnouncementsRefreshTheStrip)
{
    showWith({"Write"});
    struct Case {
        const char* name;
        std::function<void()> announce;
    };
    // The cases run one after another on the same controller, so each takes its own count first.
    // The scheduler is not run: these refreshes may not be delayed.
    const Case cases[] = {
        {"screens changed", [this] { Q_EMIT screenEvents.screensChanged(); }},
        {"another window active", [this] { Q_EMIT windowManager.activeWindowChanged(); }},
        {"another desktop", [this] { Q_EMIT windowManager.currentDesktopChanged(); }},
        {"windows restacked", [this] { Q_EMIT windowManager.stackingChanged(); }},
        {"woken up", [this] { systemEvents.wake(); }},
        {"motion wish changed", [this] { appearance.setAnimationsEnabled(!appearance.animationsEnabled()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = window->frontCount;
        c.announce();
        EXPECT_EQ(window->frontCount, before + 1);
    }
    // Sleep is no reason to redraw.
    const int before = window->frontCount;
    systemEvents.sleep();
    EXPECT_EQ(window->frontCount, before);
}

TEST_F(NotchControllerTest, ObservationIsInstalledOnceAndHideRemovesIt)
{
    NotchController& n = showWith({"Write"});
    // `showWith` has already installed the observers. If this call added a second set, the next
    // signal would refresh twice.
    n.observeEnvironment();
    EXPECT_TRUE(pointer.isMotionWatched());
    int before = window->frontCount;
    Q_EMIT windowManager.activeWindowChanged();
    EXPECT_EQ(window->frontCount, before + 1) << "one set of observers";

    n.hide();
    EXPECT_FALSE(n.isShown());
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(n.presentation().stripVisible());
    EXPECT_FALSE(n.isObserving());
    EXPECT_FALSE(pointer.isMotionWatched());
    // Neither the delayed path from the store nor the direct one from the window manager may bring
    // a hidden strip back.
    store->tasks().add({QStringLiteral("Read")});
    scheduler.runDue();
    Q_EMIT windowManager.activeWindowChanged();
    EXPECT_FALSE(window->visible);

    // Observing before turning on is the reverse of the order in `showWith`; both have to work.
    n.observeEnvironment();
    n.setShown(true);
    // Counted again after the strip is back, so that the comparison covers the signal alone.
    before = window->frontCount;
    Q_EMIT windowManager.activeWindowChanged();
    EXPECT_EQ(window->frontCount, before + 1);
    EXPECT_TRUE(pointer.isMotionWatched());
}

TEST_F(NotchControllerTest, HidingForgetsThePointerButKeepsSuspensionAndTheDashboard)
{
    NotchController& n = showWith({"Write"});
    screens.pointer = QPointF(760, 960);
    n.checkPointer();
    ASSERT_TRUE(n.hoverState().isInside);
    // Sets both flags, so the result shows that hiding clears the first and keeps the second.
    n.setHoverState(NotchHoverState{true, true});
    n.setDashboardVisible(true);
    n.hide();
    EXPECT_EQ(n.hoverState(), (NotchHoverState{false, true}));
    EXPECT_TRUE(n.dashboardVisible());
}

TEST_F(NotchControllerTest, ControlsReachTheCallbacksAndNothingOnceTheControllerIsGone)
{
    addTasks({"Write"});
    NotchStripActions actions;
    // Built here by hand to get hold of the context. The actions are used without any refresh in
    // between, so the controller has to create its window during construction.
    notch = std::make_unique<NotchController>(*store, environment(), [&](const NotchWindowContext& context) {
        // Keeps a copy that outlives the controller, as a control in a closing window might.
        actions = context.actions;
        return std::make_unique<FakeNotchWindow>();
    });
    QStringList calls;
    // The callbacks are assigned after the actions were handed out, so an action has to look up
    // its callback when it is used.
    notch->onToggle = [&] { calls << QStringLiteral("toggle"); };
    notch->onHidePinned = [&](const QUuid&) { calls << QStringLiteral("hide"); };
    notch->onDismissReminder = [&](const QString& id) { calls << QStringLiteral("dismiss ") + id; };
    notch->onPauseRecording = [&] { calls << QStringLiteral("pause"); };
    notch->onStopRecording = [&] { calls << QStringLiteral("stop"); };
    // No start-over callback: it goes to the slot sources, and there are none.
    actions.toggle();
    actions.hidePinned(QUuid::createUuid());
    actions.dismissReminder(QStringLiteral("r1"));
    actions.pauseRecording();
    actions.stopRecording();
    actions.restartRecording();
    EXPECT_EQ(calls, (QStringList{"toggle", "hide", "dismiss r1", "pause", "stop"}));

    // The copied actions now refer to a controller that no longer exists. Using them must neither
    // crash nor add to the five calls.
    notch.reset();
    actions.toggle();
    actions.restartRecording();
    EXPECT_EQ(calls.size(), 5);
}

TEST_F(NotchControllerTest, SlotSourcesFeedTheLeadingSlotAndReceiveItsControls)
{
    NotchController& n = showWith({"Write", "Read"}, 2);
    QStringList calls;
    ScriptedSlots take(QStringLiteral("take"), calls);
    // Held by pointer so that the test can destroy it while the controller is still in use.
    auto calendar = std::make_unique<ScriptedSlots>(QStringLiteral("calendar"), calls);
    n.addSlotSource(&take);
    n.addSlotSource(calendar.get());
    // Added twice on purpose: the log below must still show each control reaching it once.
    n.addSlotSource(calendar.get());
    EXPECT_EQ(n.presentation().secondTaskWidth(), 80) << "nothing to show: the pins keep their slots";

    calendar->shown = standup();
    // No scheduler run follows, so the signal itself has to refresh the strip.
    calendar->change();
    ASSERT_TRUE(n.presentation().reminder());
    EXPECT_EQ(n.presentation().reminder()->id, QStringLiteral("r1"));
    EXPECT_EQ(n.presentation().reminder()->time, QString::number(clock.now().secondsSince1970(), 'f', 0));
    EXPECT_EQ(n.presentation().secondTaskWidth(), 0) << "refreshed at once";

    clock.advance(60);
    n.refreshWindows();
    EXPECT_EQ(n.presentation().reminder()->time, QString::number(clock.now().secondsSince1970(), 'f', 0))
        << "worded again for the present at every refresh";

    take.take = NotchRecordingStatus{QStringLiteral("REC 0:01"), false, true, true, true};
    // The reminder is still there, but 228 is the width of a recording, the same as for the
    // shorter text "0:12" in the table above.
    take.change();
    EXPECT_TRUE(n.presentation().recording());
    EXPECT_EQ(n.presentation().taskWidth(), 228) << "a take comes before a reminder";

    // The controls reach every source once; each acts only on what it showed.
    n.onDismissReminder(QStringLiteral("r1"));
    // The test assigns none of these callbacks, so the ones the controller provides must pass the
    // controls on to the sources.
    n.onPauseRecording();
    n.onStopRecording();
    n.onRestartRecording();
    // For each control the sources are called in the order in which they were added.
    EXPECT_EQ(calls, (QStringList{"take dismiss r1", "calendar dismiss r1", "take pause", "calendar pause", "take stop",
                                  "calendar stop", "take restart", "calendar restart"}));

    // Empties the recording but keeps its source, while the calendar is destroyed with its
    // reminder still set. Both ways must free the leading slot and give the second pin its 80
    // points back.
    take.take.reset();
    take.change();
    calendar.reset();
    n.refreshWindows();
    EXPECT_FALSE(n.presentation().reminder()) << "a destroyed source drops out";
    EXPECT_FALSE(n.presentation().recording());
    EXPECT_EQ(n.presentation().secondTaskWidth(), 80);
}
