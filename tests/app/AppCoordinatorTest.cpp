/*
 * Drives a real AppCoordinator through construction, launch, navigation, editing, sign-in, sleep
 * and shutdown, with fakes standing in for timers, system events, idle time and the pointer. The
 * fixture's factories swap in controllers that append to one shared log, so a test can read which
 * effects a call had. When saved state matters, a test prepares the store first, then builds the
 * coordinator with makeApp and acts on it. Deferred work runs when the test calls processEvents,
 * and timers move with scheduler.advance. The coordinator works on the store it was built with, so
 * loops that rebuild both destroy the coordinator before replacing the store.
 */
#include "CoordinatorFixture.h"
#include "FakeCalendarService.h"
#include "FakeIdleSource.h"
#include "FakePointerMonitor.h"
#include "FakeSystemEvents.h"
#include "StoreFixture.h"

#include "app/AppCoordinator.h"
#include "app/LoginItemController.h"
#include "app/OnboardingController.h"
#include "calendar/CalendarController.h"
#include "calendar/CalendarReminderController.h"
#include "calendar/views/CalendarFeature.h"
#include "clipboard/ClipboardService.h"
#include "cloud/VelmoCloudController.h"
#include "cloud/views/CloudFeature.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "guide/GuideSession.h"
#include "guide/views/VelmoOnboardingView.h"
#include "notch/NotchController.h"
#include "notch/views/NotchFeature.h"
#include "recording/RecordingController.h"
#include "recording/views/RecordingFeature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace velmo;
using namespace velmo::test;

namespace {

// Collaborators that write what happens to them into one shared log.
struct Log {
    // Entries keep their order and their duplicates. Tests clear the list after construction when
    // they want just the effects of a later call.
    QStringList entries;
    void add(const QString& entry) { entries.append(entry); }
    qsizetype indexOf(const QString& entry) const { return entries.indexOf(entry); }
};

// The constructor entry is written after the base class is built. The overrides log without
// calling the base, so starting, stopping and signing in have no effect beyond the entry and the
// preset result.
struct LoggingCloud : VelmoCloudController {
    Log& log;
    // Tests set this after makeApp, because the object does not exist before the coordinator has
    // been built.
    bool signInResult = false;
    // Drives both email() and requiresSignIn(), so the two cannot disagree: no value means signed
    // out.
    std::optional<QString> account;
    LoggingCloud(AppStore& s, bool allow, Log& l) : VelmoCloudController(s, allow, Dependencies::offline()), log(l)
    {
        log.add(QStringLiteral("cloud"));
    }
    void start() override { log.add(QStringLiteral("cloud.start")); }
    void stop() override { log.add(QStringLiteral("cloud.stop")); }
    std::optional<QString> email() const override { return account; }
    bool requiresSignIn() const override { return !account; }
    // Never suspends, so the preset result is ready as soon as the coroutine has run. What the
    // coordinator does next depends on signInResult alone.
    QCoro::Task<bool> signInInBrowser() override
    {
        log.add(QStringLiteral("cloud.signIn"));
        co_return signInResult;
    }
    // Just the log entry matters: it shows that a successful sign-in went on to connect the
    // workspace.
    QCoro::Task<> ensureWorkspaceConnected() override
    {
        log.add(QStringLiteral("cloud.connect"));
        co_return;
    }
};

// The calendar service a logging calendar holds when the coordinator gives it one.
CalendarServing* calendarServiceIf(bool hasService)
{
    // Static, so the pointer handed out stays valid for controllers of any test in the process.
    // The flag decides between this address and null, which is what hasService() later reports on.
    static FakeCalendarService service;
    return hasService ? &service : nullptr;
}

// Keeps the real base class, so hasService() and the onEventsChanged and onConnectionChanged
// callbacks remain available, while activation and the two cancellations are reduced to log
// entries.
struct LoggingCalendar : CalendarController {
    Log& log;
    LoggingCalendar(AppStore& s, bool service, Log& l) : CalendarController(s, calendarServiceIf(service)), log(l)
    {
        log.add(QStringLiteral("calendar"));
    }
    void activate(bool /*force*/) override { log.add(QStringLiteral("calendar.activate")); }
    void cancelConnection() override { log.add(QStringLiteral("calendar.cancelConnection")); }
    void cancelLoad() override { log.add(QStringLiteral("calendar.cancelLoad")); }
};

// The base gets a null service, and start and shutdown are replaced, so this double never loads
// reminders. The test that needs real reminders installs its own maker instead.
struct LoggingReminders : CalendarReminderController {
    Log& log;
    LoggingReminders(const QString& file, Log& l) : CalendarReminderController(nullptr, file), log(l)
    {
        log.add(QStringLiteral("reminders"));
    }
    void start() override { log.add(QStringLiteral("reminders.start")); }
    void shutdown() override { log.add(QStringLiteral("reminders.shutdown")); }
};

struct LoggingLoginItem : LoginItemController {
    Log& log;
    LoggingLoginItem(AppStore& s, bool allowed, Log& l) : LoginItemController(s, allowed), log(l)
    {
        log.add(QStringLiteral("loginItem"));
    }
    void configure() override { log.add(QStringLiteral("loginItem.configure")); }
};

// Mixes recording with real behaviour: observeEnvironment is replaced by an entry, while hide is
// logged and then passed on.
struct LoggingNotch : NotchController {
    Log& log;
    LoggingNotch(AppStore& s, const NotchEnvironment& e, Log& l) : NotchController(s, e), log(l)
    {
        log.add(QStringLiteral("notch"));
    }
    void observeEnvironment() override { log.add(QStringLiteral("notch.observe")); }
    void hide() override
    {
        log.add(QStringLiteral("notch.hide"));
        // Without the base call a shutdown would be logged but the notch would stay shown.
        NotchController::hide();
    }
};

// Its constructor entry tells when the controller is made, which is on demand and not while the
// coordinator is being constructed.
struct LoggingRecordings : RecordingController {
    Log& log;
    LoggingRecordings(const QString& dir, RecordingAccount& account, bool capture, Log& l)
        : RecordingController(dir, account, capture)
        , log(l)
    {
        log.add(QStringLiteral("recordings"));
    }
    QCoro::Task<> loadLibrary() override
    {
        log.add(QStringLiteral("recordings.loadLibrary"));
        co_return;
    }
};

// What happened, whatever the order: launch and shutdown are judged by their effects.
QStringList happened(QStringList entries)
{
    // Sorts its own by-value copy, so the log keeps its true order. Duplicates survive the sort:
    // an effect that happens twice still fails a comparison that lists it once.
    entries.sort();
    return entries;
}

} // namespace

class AppCoordinatorTest : public StoreFixture {
protected:
    // Declared before app, as are the fakes below. Members are destroyed in reverse order, so the
    // log outlives the controllers that hold a reference to it.
    Log log;
    FakeSystemEvents systemEvents;
    FakeIdleSource idle;
    FakePointerMonitor pointer;
    std::unique_ptr<AppCoordinator> app;
    // Not owned. The cloud maker sets it on each makeApp, and it dangles once app is reset.
    LoggingCloud* cloud = nullptr;

    // Each maker captures the fixture and runs when the coordinator asks for that controller.
    // Cloud, calendar, reminders and login item are made during construction, the notch at launch
    // and the recordings on first use.
    AppCoordinator::Factories factories()
    {
        AppCoordinator::Factories f;
        f.features.edit<CloudFeature::Makers>().cloud = [this](AppStore& s, bool allow) {
            auto c = std::make_unique<LoggingCloud>(s, allow, log);
            // The raw pointer is taken before ownership leaves with the return value, as the tests
            // have no other way to reach the double's own fields.
            cloud = c.get();
            return c;
        };
        auto& calendar = f.features.edit<CalendarFeature::Makers>();
        calendar.calendar = [this](AppStore& s, bool service) {
            return std::make_unique<LoggingCalendar>(s, service, log);
        };
        // The service flag is dropped because LoggingReminders passes a null service in either
        // case.
        calendar.reminders = [this](bool, const QString& file) {
            return std::make_unique<LoggingReminders>(file, log);
        };
        f.loginItem = [this](AppStore& s, bool allowed) { return std::make_unique<LoggingLoginItem>(s, allowed, log); };
        f.features.edit<NotchFeature::Makers>().notch = [this](AppStore& s, const NotchEnvironment& e) {
            return std::make_unique<LoggingNotch>(s, e, log);
        };
        f.features.edit<RecordingFeature::Makers>().recordings = [this](const QString& dir, RecordingAccount& account,
                                                                        bool capture) {
            return std::make_unique<LoggingRecordings>(dir, account, capture, log);
        };
        return f;
    }

    // Builds the coordinator on the current store. Isolation turns off login registration and the
    // calendar connection together, so a test chooses between two whole setups rather than single
    // flags.
    AppCoordinator& makeApp(bool isolated = false)
    {
        // A store the test has already prepared is kept; replacing it here would lose the saved
        // state under test.
        if (!store)
            makeStore();
        AppCoordinator::Environment env;
        env.scheduler = &scheduler;
        env.systemEvents = &systemEvents;
        env.pointerMonitor = &pointer;
        // Read through a lambda on each call, so a later idle.set() reaches a coordinator that is
        // already running.
        env.idleSeconds = [this] { return idle.idleSeconds(); };
        // The new coordinator is constructed before the assignment destroys an old one. Tests that
        // build several therefore reset app first, so two never exist at once.
        app = std::make_unique<AppCoordinator>(*store,
                                               AppCoordinator::Options{.allowsLoginRegistration = !isolated,
                                                                       .allowsCalendarConnection = !isolated,
                                                                       .isIsolated = isolated},
                                               factories(), env);
        return *app;
    }

    // Starts from a fresh store, so call it before adding tasks or settings. With version 1 saved,
    // a normal launch opens the panel instead of the guide.
    void onboard()
    {
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    }

    void TearDown() override
    {
        // The coordinator goes first because it was built on *store and must not outlive it.
        app.reset();
        store.reset();
    }
};

TEST_F(AppCoordinatorTest, BuildsItsControllersInOrderAndStartsOnTheTasksPage)
{
    makeStore();
    // Saves a section name that does not exist and two pages other than tasks. A coordinator that
    // restored any of them would fail the checks below.
    store->updateWorkspace([](SavedWorkspace& w) {
        w.section = QStringLiteral("somewhere");
        w.lastPage = QStringLiteral("clipboard");
        w.notchPage = QStringLiteral("history");
    });
    AppCoordinator& a = makeApp();
    // Compared unsorted, because construction order is part of the contract here. The notch and
    // the recordings are absent since neither has been made yet.
    EXPECT_EQ(log.entries, (QStringList{"loginItem", "cloud", "calendar", "reminders"}));
    EXPECT_FALSE(test::clipboardFeature(a).service().isIsolated());
    EXPECT_FALSE(test::clipboardFeature(a).service().isStarted());
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_EQ(a.navigation().selectedSection(), WorkspaceSection::tasks);
    EXPECT_EQ(store->workspace().section, QStringLiteral("tasks"));
    EXPECT_EQ(store->workspace().lastPage, QStringLiteral("tasks"));
    EXPECT_EQ(store->workspace().notchPage, QStringLiteral("tasks"));
    EXPECT_TRUE(a.feature<CalendarFeature>()->calendar().hasService());
    EXPECT_TRUE(a.feature<CloudFeature>()->controller().allowsConnection());
    // Asks hasController() rather than controller(), because the latter would create the
    // controller and hide the result being checked.
    EXPECT_FALSE(a.feature<RecordingFeature>()->hasController());
}

TEST_F(AppCoordinatorTest, AnIsolatedWorkspaceConnectsNothingAndCapturesNothing)
{
    // No store is prepared, so makeApp creates one with default state.
    AppCoordinator& a = makeApp(true);
    EXPECT_FALSE(a.feature<CalendarFeature>()->calendar().hasService());
    EXPECT_FALSE(a.feature<CloudFeature>()->controller().allowsConnection());
    EXPECT_FALSE(a.loginItem().isAllowed());
    EXPECT_TRUE(test::clipboardFeature(a).service().isIsolated());
    EXPECT_FALSE(a.feature<RecordingFeature>()->controller().allowsCapture());
    // Recordings have to land under the test's data directory, since an isolated run must keep its
    // files within its own workspace.
    EXPECT_EQ(a.feature<RecordingFeature>()->controller().library().directory(),
              dataDir() + QStringLiteral("/recordings"));
}

// One bad dimension discards the whole size. With 700 by NaN the valid width is not kept, and the
// result is empty rather than a partly restored size.
TEST_F(AppCoordinatorTest, OnlyAFiniteSavedDashboardSizeIsRestored)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, height;
        std::optional<QSize> expected;
    };
    // Zero, negative, infinite and NaN values are each paired with a usable partner, so a
    // rejection can be traced to the one bad value.
    const Case cases[] = {{0, 500, {}}, {-10, 500, {}}, {inf, 500, {}}, {700, nan, {}}, {700, 500, QSize(700, 500)}};
    for (const Case& c : cases) {
        makeStore();
        store->updateWorkspace([&](SavedWorkspace& w) {
            w.dashboardWidth = c.width;
            w.dashboardHeight = c.height;
        });
        EXPECT_EQ(makeApp().dashboard().userSize(), c.expected) << c.width << " x " << c.height;
        // The next round replaces the store, so the coordinator built on this one has to be gone
        // by then.
        app.reset();
    }
}

TEST_F(AppCoordinatorTest, TheFirstLaunchShowsTheGuideAndHoldsBackLoginItemAndClipboard)
{
    AppCoordinator& a = makeApp();
    // Drops the construction entries, leaving just what launch itself causes.
    log.entries.clear();
    a.launch(true);
    // The reminders read the keyring once the event loop runs, after the first window.
    EXPECT_EQ(happened(log.entries), happened({"cloud.start", "notch", "notch.observe"}));
    // Runs the deferred reminder start. The same comparison before and after this line proves that
    // the start was postponed and not merely missing.
    QCoreApplication::processEvents();
    EXPECT_EQ(happened(log.entries), happened({"cloud.start", "notch", "notch.observe", "reminders.start"}));
    EXPECT_FALSE(test::clipboardFeature(a).service().isStarted());
    ASSERT_TRUE(a.onboardingController());
    EXPECT_TRUE(a.onboardingController()->isWindowVisible());
    EXPECT_EQ(a.onboardingController()->window()->windowTitle(), QStringLiteral("Velmo — Quick start"));
    // The panel may not have been created at all, so the null test comes first and guards the
    // visibility call.
    EXPECT_TRUE(!a.dashboard().panel() || !a.dashboard().panel()->isVisible());
    EXPECT_TRUE(a.feature<NotchFeature>()->controller()->isShown());
}

// The counterpart of the first launch: with the guide done, the login item is configured, the
// clipboard service starts and the panel takes the guide's place.
TEST_F(AppCoordinatorTest, ALaunchAfterOnboardingConfiguresEverythingAndOpensThePanel)
{
    onboard();
    AppCoordinator& a = makeApp();
    log.entries.clear();
    a.launch(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(happened(log.entries),
              happened({"cloud.start", "loginItem.configure", "notch", "notch.observe", "reminders.start"}));
    EXPECT_TRUE(test::clipboardFeature(a).service().isStarted());
    ASSERT_TRUE(a.dashboard().panel());
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
    EXPECT_FALSE(a.onboardingController());
}

TEST_F(AppCoordinatorTest, ALoginLaunchShowsNothing)
{
    onboard();
    AppCoordinator& a = makeApp();
    // False stands for a start at login: no window opens, yet the notch and the clipboard service
    // run as after a normal start.
    a.launch(false);
    EXPECT_FALSE(a.dashboard().panel());
    EXPECT_FALSE(a.onboardingController());
    EXPECT_TRUE(a.feature<NotchFeature>()->controller()->isShown());
    EXPECT_TRUE(test::clipboardFeature(a).service().isStarted());
}

TEST_F(AppCoordinatorTest, RecoveryModeHoldsBackLoginItemAndClipboardButOpensThePanel)
{
    // The broken JSON has to be on disk before makeStore, because the store decides on recovery
    // when it loads the file.
    writeState(QByteArray("{broken"));
    makeStore();
    ASSERT_TRUE(store->recoveryRequired());
    AppCoordinator& a = makeApp();
    log.entries.clear();
    a.launch(true);
    EXPECT_FALSE(log.entries.contains(QStringLiteral("loginItem.configure")));
    EXPECT_FALSE(test::clipboardFeature(a).service().isStarted());
    // onboard() was not called, yet the panel opens: recovery takes precedence over the first-run
    // guide.
    ASSERT_TRUE(a.dashboard().panel());
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
}

TEST_F(AppCoordinatorTest, ShutdownStopsEverythingAndSavesTheRunningTasksTime)
{
    onboard();
    store->tasks().add({QStringLiteral("Write")});
    const QUuid id = store->tasks().list()[0].id;
    AppCoordinator& a = makeApp();
    a.launch(true);
    store->tasks().start(id);
    // The clock moves 90 seconds while the task runs. Nothing has been written for that time yet,
    // so finding 90 in the file proves that shutdown stopped the task and saved it.
    clock.advance(90);
    log.entries.clear();
    a.shutdown();

    // Each effect must appear exactly once, in any order. The recordings leave no entry because
    // this run never made their controller.
    EXPECT_EQ(happened(log.entries), happened({"cloud.stop", "reminders.shutdown", "calendar.cancelConnection",
                                               "calendar.cancelLoad", "notch.hide"}));
    EXPECT_FALSE(test::clipboardFeature(a).service().isStarted());
    EXPECT_FALSE(store->tasks().isRunning());
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), 90);
    // Shutdown also takes a backup, stamped with the fake clock's current time.
    EXPECT_EQ(store->files().lastBackupAt(), clock.now());
}

// At most one edit is active. Registering under the same id replaces the callback without running
// it, while registering under another id commits the earlier edit first.
TEST_F(AppCoordinatorTest, RegisteringAnotherEditCommitsTheFirstAndFlushingNeverRecurses)
{
    AppCoordinator& a = makeApp();
    const QUuid editA = QUuid::createUuid(), editB = QUuid::createUuid();
    QStringList commits;
    a.editing().registerEdit(editA, [&] { commits << "A1"; });
    a.editing().registerEdit(editA, [&] { commits << "A2"; });
    EXPECT_TRUE(commits.isEmpty());
    // Clearing an id that is not the active one is ignored, so a late clear from an old editor
    // cannot drop the current edit.
    a.editing().clearEdit(editB);
    EXPECT_EQ(a.editing().activeEditID(), editA);
    // Registering B commits A2, the replacement and not A1. B's own callback flushes again, which
    // would recurse without end if the edit were still active while its callback runs.
    a.editing().registerEdit(editB, [&] {
        commits << "B";
        a.editing().flushEditing();
    });
    EXPECT_EQ(commits, QStringList{"A2"});

    int captures = 0;
    auto c =
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         [&](const QString& name, QObject*) { captures += name == notification::captureWorkspace; });
    a.editing().flushEditing();
    QObject::disconnect(c);
    EXPECT_EQ(commits, (QStringList{"A2", "B"}));
    // The nested flush inside B must not post a second capture request.
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(a.editing().activeEditID());
}

TEST_F(AppCoordinatorTest, MessagesHideAfterFourSecondsAndUndoOutlivesItsMessage)
{
    AppCoordinator& a = makeApp();
    a.messages().notify(QStringLiteral("first"));
    // The first message would expire at 4 s. The second arrives at 3 s and restarts the wait, so
    // it is still there at 4.5 s and gone at 7 s.
    scheduler.advance(3);
    a.messages().notify(QStringLiteral("second"));
    scheduler.advance(1.5);
    EXPECT_EQ(a.messages().message(), QStringLiteral("second"));
    scheduler.advance(2.5);
    EXPECT_FALSE(a.messages().message());

    int undone = 0;
    a.messages().notifyUndo(QStringLiteral("Task deleted"), [&] { ++undone; });
    // The text has expired but the action has not: the undo stays available after its message is
    // hidden.
    scheduler.advance(4);
    EXPECT_FALSE(a.messages().message());
    EXPECT_TRUE(a.messages().undoAvailable());
    a.messages().undoLastAction();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(a.messages().undoAvailable());
    // An undo can be used once. The second call finds nothing to run, and the counter stays at 1.
    a.messages().undoLastAction();
    EXPECT_EQ(undone, 1);

    a.messages().notifyUndo(QStringLiteral("Task deleted"), [&] { ++undone; });
    // A plain message takes the place of the undo message and discards its action, so a later undo
    // cannot act on something the user no longer sees offered.
    a.messages().notify(QStringLiteral("Couldn’t copy this item."));
    EXPECT_FALSE(a.messages().undoAvailable());
    a.messages().undoLastAction();
    EXPECT_EQ(undone, 1);
}

// The focus request is deferred to the event loop and depends on the section still being notes by
// then, whereas the restore notification is posted for each switch.
TEST_F(AppCoordinatorTest, LeavingTheNotesSectionAtOnceSkipsItsFocusRequest)
{
    AppCoordinator& a = makeApp();
    int restores = 0, focuses = 0;
    auto c = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                              [&](const QString& name, QObject*) {
                                  restores += name == notification::restoreWorkspace;
                                  focuses += name == notification::focusNotes;
                              });
    // Both switches happen before the event loop runs. The pending focus request then finds the
    // tasks section, giving two restores and no focus.
    a.navigation().activateSection(WorkspaceSection::notes);
    a.navigation().activateSection(WorkspaceSection::tasks);
    QCoreApplication::processEvents();
    EXPECT_EQ(restores, 2);
    EXPECT_EQ(focuses, 0);

    // This time the loop runs while notes is still selected, so the request goes through.
    a.navigation().activateSection(WorkspaceSection::notes);
    QCoreApplication::processEvents();
    EXPECT_EQ(focuses, 1);
    QObject::disconnect(c);
    EXPECT_EQ(store->workspace().section, QStringLiteral("notes"));
}

TEST_F(AppCoordinatorTest, HistoryAndSettingsPagesLeaveTheLastPageAlone)
{
    AppCoordinator& a = makeApp();
    // Clipboard is a page that gets remembered, while history and settings are not. After all
    // three calls lastPage is still clipboard, and notchPage never moves from its initial tasks.
    a.navigation().setPage(AppPage::clipboard);
    a.navigation().setPage(AppPage::history);
    a.navigation().setPage(AppPage::settings);
    EXPECT_EQ(store->workspace().lastPage, QStringLiteral("clipboard"));
    EXPECT_EQ(store->workspace().notchPage, QStringLiteral("tasks"));
}

// A pending edit belongs to the old workspace. Committing it after a replacement would write old
// text into the new data, so it is dropped, and the undo goes with it.
TEST_F(AppCoordinatorTest, AWorkspaceReplacementDropsTheEditAndReloadsTheTexts)
{
    AppCoordinator& a = makeApp();
    bool committed = false;
    a.editing().registerEdit(QUuid::createUuid(), [&] { committed = true; });
    a.navigation().setTaskSearch(QStringLiteral("old"));
    a.messages().notifyUndo(QStringLiteral("Task deleted"), [] {});
    // Changes the store behind the navigation's back, which keeps "old" until the notification
    // makes it reload.
    store->updateWorkspace([](SavedWorkspace& w) { w.taskSearch = QString(); });
    NotificationCenter::defaultCenter().post(notification::workspaceReplaced, store.get());
    EXPECT_FALSE(committed);
    EXPECT_FALSE(a.editing().activeEditID());
    EXPECT_EQ(a.navigation().taskSearch(), QString());
    EXPECT_FALSE(a.messages().undoAvailable());
    EXPECT_FALSE(a.messages().message());
}

TEST_F(AppCoordinatorTest, FinishingTheGuideTheFirstTimeStartsLoginItemAndClipboard)
{
    AppCoordinator& a = makeApp();
    a.launch(true);
    // Moves away from tasks so that the return to tasks on first completion can be observed.
    a.navigation().setSelectedSection(WorkspaceSection::notes);
    log.entries.clear();
    a.finishOnboarding();
    EXPECT_EQ(store->settings().current().onboardingVersion, 1);
    // Read from the file and not just from memory: finishing the guide must be saved at once.
    EXPECT_EQ(readState()["settings"]["onboardingVersion"], 1);
    EXPECT_TRUE(log.entries.contains(QStringLiteral("loginItem.configure")));
    EXPECT_TRUE(test::clipboardFeature(a).service().isStarted());
    EXPECT_EQ(a.navigation().selectedSection(), WorkspaceSection::tasks);
    EXPECT_TRUE(a.dashboard().panel()->isVisible());

    // Reopened from the menus later: no login item, no clipboard start, section kept.
    a.navigation().setSelectedSection(WorkspaceSection::notes);
    a.showGuide();
    log.entries.clear();
    // Stopped on purpose. If it were left running, a wrong restart by the second finishOnboarding
    // could not be told from the earlier start.
    test::clipboardFeature(a).service().stop();
    a.finishOnboarding();
    EXPECT_FALSE(log.entries.contains(QStringLiteral("loginItem.configure")));
    EXPECT_FALSE(test::clipboardFeature(a).service().isStarted());
    EXPECT_EQ(a.navigation().selectedSection(), WorkspaceSection::notes);
}

TEST_F(AppCoordinatorTest, TheGuideWindowResumesAFirstRunWhereItWasClosed)
{
    AppCoordinator& a = makeApp();
    a.launch(true);
    QWidget* window = a.onboardingController()->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(720, 650));
    EXPECT_EQ(window->minimumSize(), QSize(480, 500));
    auto* guide = window->findChild<VelmoOnboardingView*>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->session().step(), VelmoGuideStep::welcome);

    // Return from the window itself presses Continue; each first-run step is saved at once.
    QTest::keyClick(guide, Qt::Key_Return);
    // The key press need not take effect within keyClick, so events are handled in slices of up to
    // 20 ms until the step changes. After 2 s the loop gives up, and the checks below fail instead
    // of hanging.
    for (QDeadlineTimer deadline(2000); guide->session().step() == VelmoGuideStep::welcome && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Return has moved the guide one step past welcome. This click moves it one further, to the
    // step saved as 2, which is notes when the guide reopens.
    guide->primaryButton()->click();
    EXPECT_EQ(readState()["settings"]["onboardingStep"], 2);

    // Closing leaves the guide unfinished; asking again builds a window at the saved step.
    window->close();
    // Version 0 means the guide still counts as unfinished, which is why showGuide resumes at the
    // saved step.
    EXPECT_EQ(store->settings().current().onboardingVersion, 0);
    a.showGuide();
    ASSERT_NE(a.onboardingController()->window(), window);
    guide = a.onboardingController()->window()->findChild<VelmoOnboardingView*>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->session().step(), VelmoGuideStep::notes);

    // A visible guide is only brought forward, keeping its step.
    guide->primaryButton()->click();
    a.showGuide();
    // The same view object proves that nothing was rebuilt. Its step is the one reached by the
    // click just before, shortcuts.
    EXPECT_EQ(a.onboardingController()->window()->findChild<VelmoOnboardingView*>(), guide);
    EXPECT_EQ(guide->session().step(), VelmoGuideStep::shortcuts);
}

// A sign-in started with the guide on screen returns to the guide whatever its result. Without the
// guide, success leads to the tasks page with a message and failure to settings with none.
TEST_F(AppCoordinatorTest, CloudSignInEndsWhereTheUserCameFrom)
{
    struct Case {
        const char* name;
        bool fromGuide;
        bool signedIn;
        // Checked only when the guide does not come back; for the guide cases the value is a
        // placeholder.
        AppPage expectedPage;
        bool guideBack;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"from the guide, failed", true, false, AppPage::tasks, true, {}},
        {"from the guide, signed in", true, true, AppPage::tasks, true, {}},
        {"from settings, failed", false, false, AppPage::settings, false, {}},
        {"from settings, signed in", false, true, AppPage::tasks, false, QStringLiteral("Signed in to Velmo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store decides the starting point: a fresh one makes launch show the guide, an
        // onboarded one opens the panel.
        if (c.fromGuide)
            makeStore();
        else
            onboard();
        AppCoordinator& a = makeApp();
        a.launch(true);
        // Set after makeApp, which has just pointed cloud at this round's double.
        cloud->signInResult = c.signedIn;
        log.entries.clear();
        a.feature<CloudFeature>()->signIn();
        QCoreApplication::processEvents();
        EXPECT_EQ(log.entries.first(), QStringLiteral("cloud.signIn"));
        EXPECT_EQ(a.onboardingController() && a.onboardingController()->isWindowVisible(), c.guideBack);
        if (!c.guideBack) {
            EXPECT_EQ(a.navigation().page(), c.expectedPage);
        }
        EXPECT_EQ(a.messages().message(), c.message);
        // Connecting the workspace and loading the recordings both follow a successful sign-in,
        // and a failed one must trigger neither.
        EXPECT_EQ(log.entries.contains(QStringLiteral("cloud.connect")), c.signedIn);
        EXPECT_EQ(log.entries.contains(QStringLiteral("recordings.loadLibrary")), c.signedIn);
        app.reset();
    }
}

TEST_F(AppCoordinatorTest, AChangeOfTheCloudAccountReachesTheRecordings)
{
    onboard();
    AppCoordinator& a = makeApp();
    // Asking for the controller creates it here, while no account is signed in, so "none" is the
    // account later changes are compared with.
    RecordingController& recordings = a.feature<RecordingFeature>()->controller();
    // Serves as a probe: the setup display stays through an unchanged account and is hidden by a
    // real change.
    recordings.setup().setSetupVisible(true);
    // The account the recordings were made with (none) changes nothing.
    Q_EMIT cloud->accountChanged(std::nullopt, std::nullopt);
    EXPECT_TRUE(recordings.setup().setupVisible());
    Q_EMIT cloud->accountChanged(QStringLiteral("me@example.com"), QUuid::createUuid());
    EXPECT_FALSE(recordings.setup().setupVisible());
}

TEST_F(AppCoordinatorTest, TheCloudLinkWhileSignedInOnlyOpensTheTasksPage)
{
    onboard();
    AppCoordinator& a = makeApp();
    // With an account set, requiresSignIn() is false, so the link has nothing to sign in to and
    // goes straight to the tasks page.
    cloud->account = QStringLiteral("me@example.com");
    a.feature<CloudFeature>()->openSetup();
    EXPECT_FALSE(log.entries.contains(QStringLiteral("cloud.signIn")));
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    // There was no launch in this test, so openSetup itself must have created and shown the panel.
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
}

TEST_F(AppCoordinatorTest, SleepAlwaysPausesWhileALockPausesOnlyWhenAsked)
{
    // Runs both settings: a resigned session pauses the task just when pauseWhenIdle is on, while
    // sleep pauses it either way.
    for (const bool pauseWhenIdle : {false, true}) {
        SCOPED_TRACE(pauseWhenIdle);
        makeStore();
        store->settings().update([&](Settings& s) { s.pauseWhenIdle = pauseWhenIdle; });
        store->tasks().add({QStringLiteral("Focus")});
        AppCoordinator& a = makeApp();
        store->tasks().start(store->tasks().list()[0].id);
        a.sessionResigned();
        EXPECT_EQ(store->tasks().isRunning(), !pauseWhenIdle);
        // Makes sure the task runs in both rounds, since the lock paused it in one of them.
        store->tasks().start(store->tasks().list()[0].id);
        // Puts the current time on disk, so that "before" is read from the same place as the value
        // compared after the sleep.
        store->save();
        const double before = readState()["tasks"][0]["accumulatedTime"].get<double>();
        clock.advance(30);
        a.willSleep();
        EXPECT_FALSE(store->tasks().isRunning());
        // Exactly the 30 seconds between the save and the sleep are added, and willSleep has
        // already written them to the file.
        EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), before + 30);
        app.reset();
    }
}

TEST_F(AppCoordinatorTest, TheSystemsSleepAndIdleTimeReachTheRunningTask)
{
    onboard();
    store->settings().update([](Settings& s) {
        s.pauseWhenIdle = true;
        s.idleMinutes = 5;
    });
    store->tasks().add({QStringLiteral("Focus")});
    const QUuid id = store->tasks().list()[0].id;
    AppCoordinator& a = makeApp();
    a.launch(false);

    // The maintenance tick every 15 s hands the idle time to the store's idle pause.
    store->tasks().start(id);
    // One second under the limit of 5 minutes, or 300 s, so the tick leaves the task running.
    idle.set(299);
    scheduler.advance(15);
    EXPECT_TRUE(store->tasks().isRunning());
    // Idle time beyond the limit is taken back: 420 - 300 = 120 s. Only 30 s have run, and 30 -
    // 120 would be -90, so the result stops at 0.
    idle.set(420);
    scheduler.advance(15);
    EXPECT_FALSE(store->tasks().isRunning());
    // 30 s of running, 120 s of it idle beyond the limit: never below the session start.
    EXPECT_DOUBLE_EQ(store->tasks().list()[0].accumulatedTime, 0);

    store->tasks().start(id);
    // Goes through the fake system events instead of calling the coordinator directly, which also
    // checks that launch connected the two.
    systemEvents.resignSession();
    EXPECT_FALSE(store->tasks().isRunning());

    store->tasks().start(id);
    clock.advance(10);
    systemEvents.sleep();
    EXPECT_FALSE(store->tasks().isRunning());
    // Compares the file with memory: the pause on sleep has to be on disk before the machine
    // stops.
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(),
                     store->tasks().list()[0].accumulatedTime);
}

TEST_F(AppCoordinatorTest, AClickElsewhereClosesOnlyTheClipboardPage)
{
    onboard();
    AppCoordinator& a = makeApp();
    a.launch(false);
    struct Case {
        AppPage page;
        bool insidePanel;
        bool staysOpen;
    };
    const Case cases[] = {{AppPage::clipboard, false, false},
                          {AppPage::clipboard, true, true},
                          {AppPage::tasks, false, true}};
    for (const Case& c : cases) {
        // Also reopens the panel that the previous case may have closed, so each case starts from
        // a visible one.
        a.openPage(c.page);
        ASSERT_TRUE(a.dashboard().panel()->isVisible());
        const QRect frame = a.dashboard().panel()->frameGeometry();
        // A point 40 pixels beyond the bottom right corner is certain to lie outside the frame,
        // and the centre is certain to lie inside.
        pointer.press(c.insidePanel ? frame.center() : frame.bottomRight() + QPoint(40, 40));
        // The panel reacts to a press once the event loop runs, not within pointer.press().
        QCoreApplication::processEvents();
        EXPECT_EQ(a.dashboard().panel()->isVisible(), c.staysOpen) << int(c.page) << c.insidePanel;
    }

    // A press on a menu of ours outside the panel that closes the menu before the monitor's
    // report of that press is handled: the click was Velmo's own, the page stays.
    a.openPage(AppPage::clipboard);
    const QPoint outside = a.dashboard().panel()->frameGeometry().bottomRight() + QPoint(40, 40);
    QWidget menu(nullptr, Qt::Popup);
    // A 20 by 20 square starting 10 pixels up and left of the point, so the local position (10,
    // 10) in the event below is the same spot as the global one.
    menu.setGeometry(QRect(outside - QPoint(10, 10), QSize(20, 20)));
    menu.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Delivered synchronously, so Velmo has seen its own press before the monitor reports the same
    // point.
    QApplication::sendEvent(&menu, &press);
    // Hidden before the report arrives, so looking for a window of ours under the pointer would
    // find nothing. The earlier press has to be remembered.
    menu.hide();
    pointer.press(outside);
    QCoreApplication::processEvents();
    EXPECT_TRUE(a.dashboard().panel()->isVisible());
    // A later press elsewhere is another application's.
    pointer.press(outside + QPoint(30, 30));
    QCoreApplication::processEvents();
    EXPECT_FALSE(a.dashboard().panel()->isVisible());
}

// Uses a real reminder controller in place of the logging one, to follow a reminder from the
// calendar service through the feature to the notch and back.
TEST_F(AppCoordinatorTest, CalendarRemindersReachTheNotchAndFollowTheCalendarAndTheMachine)
{
    onboard();
    FakeCalendarService service;
    // The event starts 300 s after the fake clock's current time and ends at 1200 s, so it is
    // still ahead when the reminders load.
    service.serveOneEvent(QStringLiteral("standup"), QStringLiteral("Stand-up"), clock.now() + 300, clock.now() + 1200,
                          10);

    AppCoordinator::Factories f = factories();
    // Replaces one maker and keeps the others. The bool is ignored because the service is passed
    // in directly, along with the fixture's clock and scheduler.
    f.features.edit<CalendarFeature::Makers>().reminders = [&](bool, const QString& file) {
        return std::make_unique<CalendarReminderController>(&service, file, clock, scheduler, files);
    };
    AppCoordinator::Environment env;
    env.scheduler = &scheduler;
    env.systemEvents = &systemEvents;
    app = std::make_unique<AppCoordinator>(
        *store, AppCoordinator::Options{.allowsLoginRegistration = true, .allowsCalendarConnection = true}, f, env);
    app->launch(false);
    // The reminders start from the event loop, so without this the notch would have no reminder to
    // show yet.
    QCoreApplication::processEvents();
    ASSERT_TRUE(app->feature<NotchFeature>()->controller()->presentation().reminder());
    EXPECT_EQ(app->feature<NotchFeature>()->controller()->presentation().reminder()->title, u"Stand-up");
    EXPECT_EQ(app->feature<CalendarFeature>()->reminders().stateFile(),
              store->files().directory() + QStringLiteral("/calendar-reminder-dismissals.json"));

    // A click on the chip dismisses it.
    app->feature<NotchFeature>()->controller()->onDismissReminder(
        app->feature<NotchFeature>()->controller()->presentation().reminder()->id);
    EXPECT_FALSE(app->feature<NotchFeature>()->controller()->presentation().reminder());
    // The dismissal is written to the state file rather than kept in memory alone.
    EXPECT_TRUE(QFile::exists(app->feature<CalendarFeature>()->reminders().stateFile()));

    // A saved event, a wake from sleep and a new connection each load at once.
    const auto loads = [&] { return service.reads.count(QStringLiteral("calendars")); };
    const qsizetype before = loads();
    app->feature<CalendarFeature>()->calendar().onEventsChanged();
    systemEvents.wake();
    // No events are processed in between, so the saved event and the wake must each have begun
    // loading within their own call.
    EXPECT_EQ(loads(), before + 2);
    app->feature<CalendarFeature>()->calendar().onConnectionChanged(false);
    EXPECT_TRUE(app->feature<CalendarFeature>()->reminders().needsSignIn());
    app->feature<CalendarFeature>()->calendar().onConnectionChanged(true);
    // The total is before + 3 and not + 4: losing the connection asks for a sign-in without
    // loading, and just the new connection adds a read.
    EXPECT_EQ(loads(), before + 3);

    app->shutdown();
    // The logging double could show no more than that shutdown was called; here the real
    // controller has to have stopped.
    EXPECT_FALSE(app->feature<CalendarFeature>()->reminders().isRunning());
}
