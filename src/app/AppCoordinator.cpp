/*
 * Builds the application's long-lived parts, joins them through callbacks and signals, and takes
 * them through launch, system events and shutdown. The constructor makes navigation, dashboard,
 * hover, pins and features in the order they depend on one another; launch starts them, once.
 * Reports about screens, sleep, pointer presses and idle time come from the environment and end in
 * a page opening, a pause, a save or a closed panel. The features sit in one list that is walked
 * for launch, links, quitting and shutdown, and the coordinator combines their answers.
 */
#include "AppCoordinator.h"

#include "AppFeatures.h"
#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "FirstFrame.h"
#include "HotKeyManager.h"
#include "LoginItemController.h"
#include "MainMenu.h"
#include "NotchHoverController.h"
#include "OnboardingController.h"
#include "OwnPointerPresses.h"
#include "PinController.h"
#include "QuickCaptureController.h"
#include "ShellApplicationControl.h"
#include "ShellDashboardHost.h"
#include "ui/AppColorScheme.h"

#include "common/AsyncOutcome.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "notch/NotchEnvironment.h"
#include "platform/DataFolderFiles.h"
#include "platform/PointerMonitor.h"
#include "platform/ScreenEvents.h"
#include "platform/SystemEvents.h"
#include "platform/linux/LinuxSystemEvents.h"
#include "platform/linux/PortalDesktopAppearance.h"
#include "platform/linux/QtScreenGeometry.h"
#include "platform/linux/X11IdleSource.h"
#include "platform/linux/X11PointerMonitor.h"
#include "platform/linux/X11WindowManagerEvents.h"
#include "store/AppStore.h"
#include "ui/NotchStrip.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmo {

// Sets the login item maker alone; the feature makers keep the value the struct gives them.
AppCoordinator::Factories AppCoordinator::Factories::defaults()
{
    Factories f;
    f.loginItem = [](AppStore& store, bool allowed) { return std::make_unique<LoginItemController>(store, allowed); };
    return f;
}

AppCoordinator::Environment AppCoordinator::Environment::system()
{
    // Made once and kept for the life of the process: they watch the desktop, not a window.
    static X11IdleSource* idle = new X11IdleSource;
    static LinuxSystemEvents* events = new LinuxSystemEvents;
    static ScreenEvents* screens = new ScreenEvents;
    static X11PointerMonitor* pointer = new X11PointerMonitor;
    static PortalDesktopAppearance* appearance = new PortalDesktopAppearance;
    static X11WindowManagerEvents* windows = new X11WindowManagerEvents;
    // While the pointer is watched, the desktop's geometry answers from the last position
    // until the pointer moves, without asking the X server.
    QtScreenGeometry::shared().setMotionSource(pointer);
    // Fields not assigned below keep what defaults() put there.
    Environment env = defaults();
    env.idleSeconds = [] { return idle->idleSeconds(); };
    env.systemEvents = events;
    env.screenEvents = screens;
    env.windowManagerEvents = windows;
    env.pointerMonitor = pointer;
    env.appearance = appearance;
    return env;
}

// The variable wins over the desktop when it is exactly "1" (reduce) or "0" (do not reduce). Any
// other value, such as "true" or the empty result for an unset variable, leaves the answer to the
// desktop, and without an appearance object motion is not reduced.
bool AppCoordinator::reducesMotion(const QByteArray& variable, const DesktopAppearance* appearance)
{
    if (variable == "1" || variable == "0")
        return variable == "1";
    return appearance && !appearance->animationsEnabled();
}

// The environment must bring a scheduler and screens, since both are dereferenced here without a
// check. A missing activation, clock or motion setting gets a substitute, and launch skips the
// connections for a missing pointer monitor, screen or system event source.
AppCoordinator::AppCoordinator(AppStore& store, Options options, Factories factories, Environment environment,
                               QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_isIsolated(options.isIsolated)
    , m_factories(std::move(factories))
    , m_environment(environment)
    , m_scheduler(*environment.scheduler)
    , m_activation(environment.activation ? *environment.activation : ApplicationActivation::none())
{
    m_editing = new EditingRegistry(store, this);
    connect(m_editing, &EditingRegistry::fieldEditingEnds, this, [this] {
        // Editing can end while there is no dashboard panel, and then there is no focus to take
        // away.
        if (!panel())
            return;
        // An open input-method composition is committed before editing ends.
        if (panel()->focusWidget() && QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->commit();
        // Field editing ends: a text field gives up the keyboard. A button or a drag handle
        // keeps it, so a keyboard user goes on from where they are (a task moved with
        // Alt+Down can be moved again).
        if (QWidget* focus = panel()->focusWidget(); focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
            focus->clearFocus();
    });
    m_navigation = new NavigationController(store, *m_editing, m_pages, this);
    connect(m_navigation, &NavigationController::pageRequested, this,
            [this](AppPage page, PageOpening opening) { openPage(page, opening); });
    m_messages = new MessageCentre(m_scheduler, *m_editing, this);
    m_taskDrag = new TaskDragController(store, *m_editing, this);
    // The menu and the tray hold on to this registry, so it has to be made before them. The
    // commands are registered further down, once the features exist, and the menu is built in
    // launch.
    m_commands = std::make_unique<CommandRegistry>();
    m_mainMenu = std::make_unique<MainMenu>(*m_commands);
    m_tray = std::make_unique<TrayController>(*m_commands, *m_environment.screens);
    m_captureController = std::make_unique<QuickCaptureController>(store, m_activation);
    // The capture panel is a window of Velmo: it carries the window commands too.
    m_captureController->onPanelCreated = [this](QuickCapturePanel* panel) { m_mainMenu->installOn(panel); };
    if (!m_environment.mediaSeconds) {
        // A steady clock that starts at its first call, so its differences carry meaning and its
        // absolute value does not. 2,500,000,000 ns read as 2.5 seconds.
        m_environment.mediaSeconds = [] {
            static QElapsedTimer steady = [] {
                QElapsedTimer timer;
                timer.start();
                return timer;
            }();
            return double(steady.nsecsElapsed()) / 1e9;
        };
    }
    if (!m_environment.reduceMotion) {
        // The variable and the desktop are read at each call, so a change on the desktop counts
        // without a restart. The QPointer turns null if the appearance object goes first, which
        // reducesMotion accepts.
        m_environment.reduceMotion = [appearance = QPointer<DesktopAppearance>(environment.appearance)] {
            return reducesMotion(qgetenv("VELMO_REDUCE_MOTION"), appearance);
        };
    }
    if (environment.appearance)
        m_colorScheme = std::make_unique<AppColorScheme>(*environment.appearance);
    m_dashboard = new DashboardPanelController(
        store, *m_editing, *m_navigation,
        {.scheduler = &m_scheduler, .screens = m_environment.screens, .mediaSeconds = m_environment.mediaSeconds},
        this);
    NotchHoverController::Probe probe;
    // The probes are asked while the application runs, not now. That is why they may name the
    // guide controller, the strip and the pins' surroundings before these are made, and why they
    // check for null.
    probe.paused = [this] {
        return (m_onboardingController && m_onboardingController->isWindowVisible()) || m_menuTracker.depth() != 0;
    };
    probe.notchFrame = [this] { return m_notch ? m_notch->cameraScreenFrame() : std::nullopt; };
    probe.dashboardProtected = [this] { return dashboardIsProtected(); };
    probe.panel = [this]() -> const VelmoPanel* { return panel(); };
    // Hovering has no say over the Clipboard page, which opens under the tray icon and is put away
    // by a press outside it, in pointerPressed.
    probe.hoverOwnsPage = [this] { return m_navigation->page() != AppPage::clipboard; };
    // The colour dialog edits the task colour only in Settings with a custom backdrop.
    probe.colorPanelInUse = [this] {
        return m_navigation->page() == AppPage::settings
               && m_store.settings().current().taskBackdrop == TaskBackdrop::custom;
    };
    m_hover = new NotchHoverController(store, m_scheduler, *m_environment.screens, m_environment.pointerMonitor,
                                       m_environment.mediaSeconds, std::move(probe), this);
    // Hovering opens the Tasks page whatever page was shown before.
    connect(m_hover, &NotchHoverController::openRequested, this,
            [this] { openPage(AppPage::tasks, {.fromHover = true, .captureSize = true}); });
    connect(m_hover, &NotchHoverController::dismissRequested, this, [this] { dismissPanel(true); });
    // The notch is passed as a function because m_notch is still null here; it is found among the
    // features below.
    m_pins = new PinController(store, *m_hover,
                               {.flushEditing = [this] { flushEditing(); },
                                .dismissPanel = [this] { dismissPanel(); },
                                .notch = [this] { return m_notch; }},
                               this);
    m_loginItem = m_factories.loginItem(store, options.allowsLoginRegistration);
    m_application = new ShellApplicationControl(*this, *m_loginItem, this);
    m_host = new ShellDashboardHost(*m_dashboard, *m_hover, *m_pins,
                                    {.close = [this] { closePanel(); },
                                     .dismiss = [this] { dismissPanel(); },
                                     .activatePreviousApplication = [this] { activatePreviousApplication(); }},
                                    this);
    m_views = new ViewContext(
        {m_store, *m_navigation, *m_editing, *m_messages, *m_host, *m_taskDrag, m_scheduler, m_pages, m_application},
        this);
    // Navigation, editing, messages, application and views are dereferenced here, so all of them
    // must have been made above. The features are built from this context.
    m_featureContext = std::make_unique<FeatureContext>(FeatureContext{
        .store = store,
        .scheduler = m_scheduler,
        .pages = m_pages,
        .navigation = *m_navigation,
        .editing = *m_editing,
        .messages = *m_messages,
        .application = *m_application,
        .views = *m_views,
        .systemEvents = m_environment.systemEvents,
        .isIsolated = options.isIsolated,
        .allowsCalendarConnection = options.allowsCalendarConnection,
        .makers = m_factories.features,
        .features = m_featureDirectory,
        .website = m_environment.website,
        .openUrl = m_environment.openUrl,
    });
    // The Tasks page's own section, the task list; the features add theirs.
    m_pages.addSection({.id = WorkspaceSection::tasks,
                        .title = QStringLiteral("Tasks"),
                        .symbol = QStringLiteral("list.bullet"),
                        .order = 0,
                        .command = QStringLiteral("keyboardTasks"),
                        .shortcut = QStringLiteral("Ctrl+1")});
    m_features = makeAppFeatures(*m_featureContext);
    // The first feature that is also a NotchStrip becomes the notch, and later ones are passed
    // over. m_features owns it; m_notch merely points to it and stays null when no feature is a
    // strip, hence the checks in launch and shutdown.
    for (const auto& feature : m_features)
        if (auto* strip = dynamic_cast<NotchStrip*>(feature.get()); strip && !m_notch)
            m_notch = strip;
    registerCommands();

    m_navigation->setPage(AppPage::tasks);
    m_navigation->restoreSelectedSection();
    // Text left unfinished in the workspace goes back into the navigation: the task draft and the
    // two searches.
    m_navigation->setTaskDraft(store.workspace().taskDraft);
    m_navigation->setTaskSearch(store.workspace().taskSearch);
    m_navigation->setHistorySearch(store.workspace().historySearch);

    // A new backdrop reaches the dashboard's container on a later turn of the event loop.
    m_appliedBackdrop = store.settings().current().appBackdrop;
    // This signal comes for other settings too, for example for each letter typed into the AI
    // model field. Comparing with the backdrop last applied keeps those from refreshing the whole
    // dashboard.
    connect(&store.settings(), &SettingsStore::changed, this, [this] {
        const AppBackdrop backdrop = m_store.settings().current().appBackdrop;
        if (backdrop == m_appliedBackdrop)
            return;
        m_appliedBackdrop = backdrop;
        postAsync([this] { m_dashboard->refreshContent(); });
    });
    m_workspaceReplacedConnection = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
                                            [this](const QString& name, QObject* sender) {
                                                // The notification centre is shared, so the name
                                                // alone is not enough: the replacement must come
                                                // from the store this coordinator works on.
                                                if (name == notification::workspaceReplaced && sender == &m_store)
                                                    workspaceReplaced();
                                            });
    m_pins->synchronize();
}

AppCoordinator::~AppCoordinator()
{
    releaseCommands();
    // Done in the destructor's body, while the members and child objects that the panel's
    // callbacks reach are still alive.
    delete panel();
}

ApplicationControl& AppCoordinator::application() const
{
    return *m_application;
}

// ---- Launch and shutdown

void AppCoordinator::launch(bool showDashboard)
{
    if (m_launched)
        return;
    m_launched = true;
    const bool onboarded = m_store.settings().current().onboardingVersion >= 1;
    // With onboarding version 0, or a store waiting for recovery, the features are launched as not
    // usable and the login item is left alone. finishOnboarding makes up for the first case.
    const bool usable = onboarded && !m_store.recoveryRequired();

    for (const auto& feature : m_features)
        feature->launch(usable);
    if (usable)
        m_loginItem->configure();
    // The tracker's depth is what the hover probe reads to pause while a menu is open.
    m_menuTracker.start();
    m_mainMenu->build();
    // Looking the tray's mark up in the icon theme costs about as much as drawing the rest of
    // the launch: a dashboard that opens now is drawn first. The Clipboard page opens under the
    // tray icon and needs it before.
    const bool dashboardFirst = showDashboard && m_store.settings().current().onboardingVersion != 0
                                && m_navigation->page() != AppPage::clipboard;
    // With onboarding done, a dashboard asked for and the Tasks page current, the tray waits for
    // the first frame. With version 0 the guide opens instead, so the tray is made here.
    if (!dashboardFirst)
        createTray();

    NotchEnvironment notchEnvironment;
    notchEnvironment.screens = m_environment.screens;
    notchEnvironment.scheduler = &m_scheduler;
    notchEnvironment.screenEvents = m_environment.screenEvents;
    notchEnvironment.windowManagerEvents = m_environment.windowManagerEvents;
    notchEnvironment.systemEvents = m_environment.systemEvents;
    notchEnvironment.pointerMonitor = m_environment.pointerMonitor;
    notchEnvironment.appearance = m_environment.appearance;
    notchEnvironment.reduceMotion = m_environment.reduceMotion;
    // The strip and the scheduler hold the callbacks below. Each checks this pointer, so a call
    // that comes after the coordinator is gone does nothing.
    QPointer self(this);
    std::vector<NotchSlotSource*> slotSources;
    for (const auto& feature : m_features)
        slotSources.push_back(feature->notchSlots());
    if (m_notch) {
        m_notch->start(notchEnvironment,
                       {.togglePins =
                            [self] {
                                if (self)
                                    self->m_pins->toggle();
                            },
                        .hidePinned =
                            [self](const QUuid& id) {
                                if (self)
                                    self->m_pins->hide(id);
                            },
                        .hoverChanged =
                            [self] {
                                if (self)
                                    self->m_hover->check();
                            },
                        .stripFrameChanged =
                            [self] {
                                if (self)
                                    self->fitNotchHeaderToStrip();
                            }},
                       slotSources);
    }
    // The constructor synchronized the pins before the strip was started; this repeats it now that
    // it runs, and before it is shown.
    m_pins->synchronize();
    if (m_notch)
        m_notch->show();

    m_hover->start();
    configureShortcuts();
    installKeyMonitor();
    if (m_environment.screenEvents)
        m_screensConnection =
            connect(m_environment.screenEvents, &ScreenEvents::screensChanged, this, &AppCoordinator::screensChanged);
    m_maintenanceTimer = m_scheduler.every(15, 3, [self] {
        if (self)
            self->maintenanceTick();
    });
    if (m_environment.pointerMonitor) {
        // Made before the connection below, so that our own presses are already being noted when
        // the first report is judged.
        m_ownPresses = new OwnPointerPresses(m_environment.mediaSeconds, this);
        m_outsideConnection =
            connect(m_environment.pointerMonitor, &PointerMonitor::buttonPressed, this,
                    [this](QPoint position) { postAsync([this, position] { pointerPressed(position); }); });
    }
    if (SystemEvents* events = m_environment.systemEvents) {
        // Lock, user switch and display sleep all arrive as the session losing the screen.
        connect(events, &SystemEvents::sessionResigned, this, &AppCoordinator::sessionResigned);
        connect(events, &SystemEvents::willSleep, this, &AppCoordinator::willSleep);
    }

    if (showDashboard) {
        // Version 0 means the guide was never finished, so it is shown in place of the dashboard.
        if (m_store.settings().current().onboardingVersion != 0)
            openPage(m_navigation->page(), {.captureSize = true});
        else
            showGuide();
    }
    // The rest of a large workspace (history, notes, clips) is read once the first window is
    // drawn, on a thread of its own.
    if (dashboardFirst)
        FirstFrame::then(panel(), this, [this] {
            createTray();
            m_store.readRestInBackground();
        });
    else
        m_store.readRestInBackground();
}

// Runs from launch or later from the first-frame callback, which can come after shutdown; then no
// tray is made. The main menu must have been built, since the tray takes two of its menus.
void AppCoordinator::createTray()
{
    if (m_shutDown)
        return;
    m_tray->create(m_mainMenu->menu(QStringLiteral("viewMenu")), m_mainMenu->menu(QStringLiteral("helpMenu")));
}

// Runs once; later calls return at the flag. The order matters: whatever can still change the
// store (features, the capture panel, the panel's size, a drag, an open edit) is finished before
// saveForQuit, and the strip, the menus and the hot keys go after it.
void AppCoordinator::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_onboardingController) {
        m_onboardingController->closeWindow();
        m_onboardingController.reset();
    }
    // In reverse order of creation, so a feature that builds on an earlier one stops while that
    // one still works.
    for (auto feature = m_features.rbegin(); feature != m_features.rend(); ++feature)
        (*feature)->shutdown();
    m_maintenanceTimer.cancel();
    m_keyboardMonitor.reset();
    // A capture panel ever shown is closed as its close button does: the draft stays one.
    if (m_captureController->panel())
        m_captureController->close();
    // From here a screen change can no longer reopen the dashboard through screensChanged.
    disconnect(m_screensConnection);
    m_dashboard->captureSize();
    m_taskDrag->endTaskDrag(true);
    m_hover->stop();
    // Has to come before saveForQuit, or the text still being typed would be missing from what is
    // saved.
    flushEditing();
    m_messages->stop();
    m_dashboard->cancelOpeningAnimation();
    m_store.saveForQuit();
    if (m_notch)
        m_notch->hide();
    disconnect(m_outsideConnection);
    delete m_ownPresses;
    // A press already posted may still reach pointerPressed, which checks this pointer for null.
    m_ownPresses = nullptr;
    disconnect(m_panelResignConnection);
    disconnect(m_workspaceReplacedConnection);
    shutdownMenusAndHotKeys();
}

void AppCoordinator::postAsync(std::function<void()> work)
{
    // Queued on the event loop; dropped with the coordinator.
    QTimer::singleShot(0, this, std::move(work));
}

void AppCoordinator::workspaceReplaced()
{
    // The edit belongs to the replaced workspace: dropped, never committed.
    m_editing->dropEdit();
    m_navigation->reloadFromWorkspace();
    m_messages->cancel();
}

// ---- Guide and cloud sign-in

void AppCoordinator::showGuide()
{
    // The open edit is committed while the panel that holds it is still open. The guide's
    // controller is made at the first showing and used again for later ones; while its window is
    // visible, hovering is paused.
    flushEditing();
    closePanel();
    if (!m_onboardingController)
        m_onboardingController = std::make_unique<OnboardingController>(this);
    m_onboardingController->show(std::nullopt);
}

void AppCoordinator::finishOnboarding()
{
    // Read before the update below sets the version to 1; afterwards a first run and a repeated
    // one could not be told apart.
    const bool finishedBefore = m_store.settings().current().onboardingVersion != 0;
    m_store.settings().update([](Settings& s) {
        s.onboardingVersion = 1;
        s.onboardingStep = 0;
    });
    m_store.save();
    if (m_onboardingController)
        m_onboardingController->closeWindow();
    // The guide was opened again by someone who had finished it: login item and features were
    // dealt with at launch, so the shortcuts and the Tasks page are enough.
    if (finishedBefore) {
        configureShortcuts();
        openPage(AppPage::tasks, {.captureSize = true});
        return;
    }
    // A first run does here what launch left out while the workspace was not usable: the login
    // item is set up and the features are told.
    m_loginItem->configure();
    for (const auto& feature : m_features)
        feature->workspaceBecameUsable();
    configureShortcuts();
    openSection(WorkspaceSection::tasks);
}

// ---- Links and quitting

bool AppCoordinator::openLink(const QUrl& link)
{
    // Features are asked in list order and the first to accept the link ends the search. False
    // means that none did.
    for (const auto& feature : m_features)
        if (feature->openLink(link))
            return true;
    return false;
}

// Counts the answers still awaited. Take features A (now), B (later) and C (now): the count starts
// at 1, A takes it to 2 and back, B leaves it at 2, C goes to 3 and back, the closing finishOne
// makes it 1, and B's own call makes it 0 and runs done.
QuitReadiness AppCoordinator::prepareToQuit(QuitRequest request, std::function<void()> done)
{
    // The asking itself counts as one piece of work until every feature has answered, so that
    // a feature finishing at once does not end the wait before the others were asked.
    struct Wait {
        int remaining = 1;
        std::function<void()> done;
    };
    auto wait = std::make_shared<Wait>(Wait{1, std::move(done)});
    const auto finishOne = [wait] {
        // The callback is moved out before it runs, so it cannot run a second time.
        if (--wait->remaining == 0 && wait->done)
            std::exchange(wait->done, {})();
    };
    bool later = false;
    for (const auto& feature : m_features) {
        ++wait->remaining;
        switch (feature->prepareToQuit(request, finishOne)) {
        // A feature answering "now" is not expected to call finishOne, so its share is taken back
        // here.
        case QuitReadiness::now: --wait->remaining; break;
        case QuitReadiness::later: later = true; break;
        case QuitReadiness::refused:
            // Velmo stays open: work already started runs on, but nobody waits for it.
            wait->done = {};
            return QuitReadiness::refused;
        }
    }
    // Nobody has to be waited for, and done is dropped without being called: the caller goes on
    // from the return value.
    if (!later)
        return QuitReadiness::now;
    // Gives up the share held for the asking. If the features that answered "later" have already
    // finished, done runs inside this call, before the caller sees the result.
    finishOne();
    return QuitReadiness::later;
}

bool AppCoordinator::saveForSessionEnd()
{
    bool saved = true;
    // The call stands left of the &&, so every feature gets to save even after one has failed. The
    // other way round, the first failure would skip the rest.
    for (const auto& feature : m_features)
        saved = feature->saveForSessionEnd() && saved;
    return saved;
}

// ---- System events

void AppCoordinator::sessionResigned()
{
    // With pauseWhenIdle off, locking the screen leaves a running task alone. Sleep does not ask
    // this setting.
    if (!m_store.settings().current().pauseWhenIdle)
        return;
    flushEditing();
    m_store.tasks().pause();
}

// Pauses whatever the settings say, and saves at once, after the edit and the pause, so that both
// are in what is saved.
void AppCoordinator::willSleep()
{
    flushEditing();
    m_store.tasks().pause();
    m_store.save();
}

void AppCoordinator::screensChanged()
{
    // The housing may have moved under a still pointer.
    m_hover->wake();
    if (!panel() || !panel()->isVisible())
        return;
    // Read before the page is opened again, which may change the active window. A panel that was
    // not active is reopened the way hovering opens it.
    const bool wasKey = panel()->isActiveWindow();
    m_taskDrag->endTaskDrag(true);
    m_dashboard->setResizing(false);
    openPage(m_navigation->page(), {.fromHover = !wasKey});
}

void AppCoordinator::pointerPressed(QPoint position)
{
    // A click in another application puts the clipboard away; the other pages stay.
    if (m_navigation->page() != AppPage::clipboard)
        return;
    // topLevelAt finds windows of this application alone, so a hit means that the press landed on
    // Velmo itself.
    if (QWidget* window = QApplication::topLevelAt(position); window && window->isVisible())
        return;
    // The press may have gone to a menu of ours that it closed before this report came.
    if (m_ownPresses && m_ownPresses->receivedRecently(position))
        return;
    closePanel();
}

// Called by the timer that launch starts and shutdown cancels. Old clips go first, then each
// feature learns whether the dashboard is on screen.
void AppCoordinator::maintenanceTick()
{
    m_store.clips().expire();
    const bool dashboardVisible = panel() && panel()->isVisible();
    for (const auto& feature : m_features)
        feature->maintenanceTick(dashboardVisible);
    // Both the idle source and its reading may be missing; without a reading no task is paused for
    // inactivity.
    if (m_environment.idleSeconds) {
        if (const auto idle = m_environment.idleSeconds())
            m_store.tasks().pauseForInactivity(*idle);
    }
}

} // namespace velmo

#include "moc_AppCoordinator.cpp"
