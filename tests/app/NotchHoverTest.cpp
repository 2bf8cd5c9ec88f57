#include "PanelFixture.h"

#include "common/SharedFlight.h"
#include "notes/views/NotesFeature.h"
#include "recording/RecordingCameraFeed.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDevicePreviewing.h"
#include "recording/views/RecordingFeature.h"
#include "ui/InPlaceConfirmation.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace velmo;
using namespace velmo::test;

namespace {

class NotchHoverTest : public PanelFixture {};

// The setup's preview, counting how often it is stopped.
struct CountingPreview final : RecordingDevicePreviewing {
    RecordingCameraFeed feed;
    int stops = 0;
    RecordingCameraFeed& session() override { return feed; }
    bool ready() const override { return false; }
    QCoro::Task<> configure(bool, bool, QString, QString) override { co_return; }
    QCoro::Task<> stop() override
    {
        ++stops;
        co_return;
    }
};

} // namespace

TEST_F(NotchHoverTest, RestingOnTheNotchOpensTasksAndLeavingClosesIt)
{
    AppCoordinator& a = launch();
    a.navigation().setPage(AppPage::history);
    pointAtNotch();
    scheduler.advance(0.1);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_TRUE(panel().dockedToNotch());
    EXPECT_TRUE(a.notchHover().state().dismissalArmed);
    EXPECT_TRUE(a.feature<NotchFeature>()->controller()->dashboardVisible());

    // The opening animation protects the panel; the delay runs from the first poll after it.
    pointAway();
    scheduler.advance(0.6);
    EXPECT_TRUE(panelVisible());
    scheduler.advance(0.15);
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->dashboardVisible());
    scheduler.advance(1);
    EXPECT_FALSE(panelVisible());
}

TEST_F(NotchHoverTest, TheNotchAndPanelReachAlittleBeyondTheirEdges)
{
    AppCoordinator& a = launch();
    // Half a point left of the camera housing still counts as the notch.
    pointAt(QPointF(housing.x() - 0.5, 950));
    scheduler.advance(0.4);
    ASSERT_TRUE(panelVisible());
    // Two points left of the panel still counts as inside it.
    pointAt(QPointF(dockedFrame.x() - 2, 500));
    scheduler.advance(2);
    EXPECT_TRUE(panelVisible());
    EXPECT_FALSE(a.notchHover().state().leaveStartedAt);
}

TEST_F(NotchHoverTest, APanelOpenedByHotKeyWaitsUntilThePointerCameIn)
{
    AppCoordinator& a = launch();
    pointAway();
    openTasks();
    EXPECT_FALSE(a.notchHover().state().dismissalArmed);
    scheduler.advance(3);
    EXPECT_TRUE(panelVisible());
    pointAt(QPointF(600, 500));
    scheduler.advance(0.1);
    EXPECT_TRUE(a.notchHover().state().dismissalArmed);
    pointAway();
    scheduler.advance(0.5);
    EXPECT_FALSE(panelVisible());
}

TEST_F(NotchHoverTest, AfterAClickThePointerMustLeaveBeforeHoverReopens)
{
    AppCoordinator& a = launch();
    pointAtNotch();
    scheduler.advance(0.5);
    ASSERT_TRUE(panelVisible());
    a.feature<NotchFeature>()->controller()->onToggle();
    EXPECT_FALSE(panelVisible());
    scheduler.advance(1);
    EXPECT_FALSE(panelVisible()) << "parked on the notch";
    pointAway();
    scheduler.advance(0.1);
    pointAtNotch();
    scheduler.advance(0.1);
    EXPECT_TRUE(panelVisible());
}

TEST_F(NotchHoverTest, NothingHappensWhileAMenuIsOpen)
{
    AppCoordinator& a = launch();
    a.setMenuTrackingDepth(1);
    pointAtNotch();
    scheduler.advance(1);
    EXPECT_FALSE(panelVisible());
    a.setMenuTrackingDepth(0);
    a.feature<NotchFeature>()->controller()->onHoverChanged(true);
    EXPECT_TRUE(panelVisible());
}

TEST_F(NotchHoverTest, WhatTheUserIsDoingKeepsThePanelOpen)
{
    struct Context {
        AppStore& store;
        EditableCalendar& calendar;
        AppCoordinator& app;
        std::vector<std::unique_ptr<QWidget>>& windows;
    };
    const auto typeInPanel = [](Context& c) {
        auto field = std::make_unique<QLineEdit>(c.app.dashboard().content()->hosting());
        field->show();
        c.app.dashboard().panel()->activateWindow();
        QCoreApplication::processEvents();
        field->setFocus();
        c.windows.push_back(std::move(field));
    };
    struct Case {
        const char* name;
        std::function<void(Context&)> setUp;
        bool staysOpen;
    };
    const Case cases[] = {
        {"nothing", [](Context&) {}, false},
        {"a resize", [](Context& c) { c.app.dashboard().beginResize(); }, true},
        {"a task drag",
         [](Context& c) {
             c.store.tasks().add({QStringLiteral("Draft")});
             EXPECT_TRUE(c.app.taskDrag().beginTaskDrag(c.store.tasks().list()[0].id));
         },
         true},
        {"the search", [](Context& c) { c.app.navigation().setSearchPresented(true); }, true},
        {"quick capture", [](Context& c) { c.app.commands().run(QStringLiteral("quickCapture")); }, true},
        {"a note review",
         [](Context& c) {
             c.app.navigation().setSelectedSection(WorkspaceSection::notes);
             c.app.feature<NotesFeature>()->setReviewing(true);
         },
         true},
        {"a note review in another section", [](Context& c) { c.app.feature<NotesFeature>()->setReviewing(true); },
         false},
        {"an event draft",
         [](Context& c) {
             c.app.navigation().setSelectedSection(WorkspaceSection::calendar);
             c.calendar.draft = true;
         },
         true},
        {"typing with keep-open on",
         [&](Context& c) {
             c.store.settings().update([](Settings& s) { s.keepOpenWhileEditing = true; });
             typeInPanel(c);
         },
         true},
        {"typing with keep-open off", [&](Context& c) { typeInPanel(c); }, false},
        {"a dialog of the panel",
         [](Context& c) {
             auto dialog = std::make_unique<QDialog>(c.app.dashboard().panel());
             dialog->show();
             c.windows.push_back(std::move(dialog));
         },
         true},
        // A question asked inside the panel holds it as the dialog does; once answered, it
        // holds nothing.
        {"a question inside the panel",
         [](Context& c) {
             auto* question = new InPlaceConfirmation(QStringLiteral("Discard this recovery copy?"), QString(),
                                                      c.app.dashboard().content()->hosting());
             question->addButton(QStringLiteral("Cancel"), InPlaceConfirmation::Role::cancel);
             question->open();
         },
         true},
        {"a question answered",
         [](Context& c) {
             auto* question = new InPlaceConfirmation(QStringLiteral("Discard this recovery copy?"), QString(),
                                                      c.app.dashboard().content()->hosting());
             QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), InPlaceConfirmation::Role::cancel);
             question->open();
             cancel->click();
             QCoreApplication::processEvents();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QWidget>> windows;
        AppCoordinator& a = startOver();
        openTasks();
        pointAt(QPointF(600, 500)); // in the panel: armed
        scheduler.advance(0.1);
        Context context{*store, *calendar, a, windows};
        c.setUp(context);
        pointAway();
        scheduler.advance(1);
        EXPECT_EQ(panelVisible(), c.staysOpen);
        windows.clear();
        app.reset();
    }
}

TEST_F(NotchHoverTest, ClickingTheNotchShowsOrHidesThePinnedTasks)
{
    AppCoordinator& a = launch();
    EXPECT_FALSE(a.pins().isTaskPinned());
    EXPECT_TRUE(a.feature<NotchFeature>()->controller()->presentation().interfaceHidden());

    // Without tasks a click changes no setting, but still hides the panel and suppresses hover.
    openTasks();
    a.pins().toggle();
    EXPECT_TRUE(store->settings().current().taskPinEnabled);
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(a.notchHover().state().hoverSuppressed);

    store->tasks().add({QStringLiteral("Write")});
    EXPECT_TRUE(a.pins().isTaskPinned());
    EXPECT_TRUE(a.notchHover().state().isTaskPinned);
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->presentation().interfaceHidden());
    a.pins().toggle();
    EXPECT_FALSE(store->settings().current().taskPinEnabled);
    EXPECT_FALSE(a.pins().isTaskPinned());
    EXPECT_TRUE(a.feature<NotchFeature>()->controller()->presentation().interfaceHidden());
    a.pins().toggle();
    EXPECT_TRUE(a.pins().isTaskPinned());
}

TEST_F(NotchHoverTest, HidingAPinnedChipUnpinsItAndClosesThePanel)
{
    AppCoordinator& a = launch();
    store->tasks().add({QStringLiteral("Write")});
    const QUuid id = store->tasks().list()[0].id;
    openTasks();

    // An identifier that is not pinned changes nothing, and the panel stays.
    a.feature<NotchFeature>()->controller()->onHidePinned(QUuid::createUuid());
    EXPECT_TRUE(panelVisible());
    EXPECT_FALSE(a.notchHover().state().hoverSuppressed);

    a.feature<NotchFeature>()->controller()->onHidePinned(id);
    EXPECT_FALSE(store->tasks().isPinned(id));
    EXPECT_FALSE(a.pins().isTaskPinned());
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(a.notchHover().state().hoverSuppressed);
}

TEST_F(NotchHoverTest, WithoutANotchTheHoverTargetIsAStripAtTheTopCentre)
{
    screens.screenList = {FakeScreenGeometry::plainScreen()};
    AppCoordinator& a = launch();
    // Just below the menu bar.
    EXPECT_EQ(a.feature<NotchFeature>()->controller()->cameraScreenFrame(), QRectF(912, 1027, 96, 28));
    pointAt(QPointF(960, 1040));
    scheduler.advance(0.1);
    EXPECT_TRUE(panelVisible());
    EXPECT_FALSE(panel().dockedToNotch());
    a.shutdown();
    EXPECT_FALSE(a.feature<NotchFeature>()->controller()->isShown());
}

TEST_F(NotchHoverTest, WithAStillPointerAwayFromTheNotchThePollRestsUntilItMoves)
{
    seesMotion = true;
    AppCoordinator& a = launch();
    ASSERT_TRUE(motion.isMotionWatched()) << "the strip watches motion while shown";
    pointAway();
    scheduler.advance(0.3);
    EXPECT_TRUE(a.notchHover().resting());
    scheduler.advance(5);
    EXPECT_FALSE(panelVisible());

    // Any motion wakes it; it rests again once the pointer keeps still.
    pointAt(QPointF(300, 300));
    motion.move();
    EXPECT_FALSE(a.notchHover().resting());
    scheduler.advance(0.1);
    EXPECT_FALSE(a.notchHover().resting()) << "the pointer moved since the last check";
    scheduler.advance(0.1);
    EXPECT_TRUE(a.notchHover().resting());

    // Resting on the notch opens the dashboard.
    pointAtNotch();
    motion.move();
    scheduler.advance(0.1);
    EXPECT_TRUE(panelVisible());

    // Open around a still pointer the poll rests too, until the pointer leaves; then it runs
    // until the dismiss delay has passed.
    pointAt(QPointF(600, 500));
    motion.move();
    scheduler.advance(0.5);
    EXPECT_TRUE(a.notchHover().resting());
    EXPECT_TRUE(panelVisible());
    pointAway();
    motion.move();
    scheduler.advance(0.2);
    EXPECT_FALSE(a.notchHover().resting()) << "leaving: the dismiss delay runs";
    EXPECT_TRUE(panelVisible());
    scheduler.advance(0.3);
    EXPECT_FALSE(panelVisible());
    scheduler.advance(0.3);
    EXPECT_TRUE(a.notchHover().resting());
}

TEST_F(NotchHoverTest, ThePollStaysAwakeWhereAStillPointerCanStillOpenTheDashboard)
{
    seesMotion = true;
    AppCoordinator& a = launch();
    // Parked on the notch after a click: hovering is suppressed, but the pointer is in the notch.
    pointAtNotch();
    motion.move();
    scheduler.advance(0.2);
    ASSERT_TRUE(panelVisible());
    a.pins().toggle();
    scheduler.advance(1);
    EXPECT_FALSE(a.notchHover().resting());
    EXPECT_FALSE(panelVisible());

    // The screens changed under a resting poll: the housing may now lie under the pointer.
    pointAway();
    motion.move();
    scheduler.advance(0.3);
    ASSERT_TRUE(a.notchHover().resting());
    a.screensChanged();
    EXPECT_FALSE(a.notchHover().resting());

    // A menu of the application opening or closing wakes it too.
    scheduler.advance(0.3);
    ASSERT_TRUE(a.notchHover().resting());
    a.setMenuTrackingDepth(1);
    EXPECT_FALSE(a.notchHover().resting());
    scheduler.advance(1);
    EXPECT_FALSE(a.notchHover().resting()) << "a check that was skipped changes nothing";
    a.setMenuTrackingDepth(0);
}

TEST_F(NotchHoverTest, APollRestingByAnOpenDashboardStillArmsItWhenThePointerComesIn)
{
    seesMotion = true;
    AppCoordinator& a = launch();
    // Opened by a hot key with the pointer elsewhere: nothing happens until it comes in.
    pointAway();
    motion.move();
    openTasks();
    scheduler.advance(1);
    EXPECT_TRUE(a.notchHover().resting());
    EXPECT_FALSE(a.notchHover().state().dismissalArmed);

    // The panel growing under the pointer wakes the poll, which arms the dismissal.
    a.dashboard().panel()->setFrame(QRectF(0, 0, 1512, 982));
    EXPECT_FALSE(a.notchHover().resting());
    scheduler.advance(0.1);
    EXPECT_TRUE(a.notchHover().state().dismissalArmed);
    scheduler.advance(0.3);
    EXPECT_TRUE(a.notchHover().resting());
}

TEST_F(NotchHoverTest, WithHoverSuppressedByAProtectedPanelThePollKeepsGoing)
{
    seesMotion = true;
    AppCoordinator& a = launch();
    openTasks();
    // Closed by a click with quick capture open: suppression lasts while capture protects,
    // and the check that ends it must run when capture closes, motion or not.
    pointAway();
    motion.move();
    a.closePanel();
    a.commands().run(QStringLiteral("quickCapture"));
    scheduler.advance(1);
    EXPECT_TRUE(a.notchHover().state().hoverSuppressed);
    EXPECT_FALSE(a.notchHover().resting());
}

TEST_F(NotchHoverTest, WithoutAWayToSeeMotionThePollNeverRests)
{
    AppCoordinator& a = launch();
    pointAway();
    scheduler.advance(2);
    EXPECT_FALSE(a.notchHover().resting());
}

// A dashboard the pointer left closes by itself: that is no leave of what it shows, so the
// recording setup and its camera preview stay for its return; a dashboard the user closes
// takes them away.
TEST_F(NotchHoverTest, ADashboardGoneByHoverKeepsTheRecordingSetupAndAClosedOneDoesNot)
{
    RecordingController* recordings = nullptr;
    const auto preview = std::make_shared<CountingPreview>();
    adjustFactories = [&](AppCoordinator::Factories& f) {
        f.features.edit<RecordingFeature::Makers>().recordings = [&](const QString& directory,
                                                                     RecordingAccount& account, bool capture) {
            auto made = std::make_unique<RecordingController>(directory, account, capture,
                                                              RecordingController::Services{.previewCapture = preview});
            recordings = made.get();
            return made;
        };
    };
    AppCoordinator& a = launch();
    a.feature<RecordingFeature>()->controller();
    ASSERT_NE(recordings, nullptr);
    pointAtNotch();
    scheduler.advance(0.1);
    ASSERT_TRUE(panelVisible());
    recordings->setup().setSetupVisible(true);
    pointAway();
    scheduler.advance(2);
    ASSERT_FALSE(panelVisible()) << "closed by hover";
    EXPECT_TRUE(recordings->setup().setupVisible());
    EXPECT_EQ(preview->stops, 0);

    openTasks();
    a.closePanel();
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(recordings->setup().setupVisible());
    EXPECT_EQ(preview->stops, 1);
}
