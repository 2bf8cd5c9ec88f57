#pragma once

#include "CommandRegistry.h"
#include "DashboardContainerView.h"
#include "DashboardPanelController.h"
#include "DashboardResizeGeometry.h"
#include "EditingRegistry.h"
#include "MainMenu.h"
#include "MenuTracker.h"
#include "MessageCentre.h"
#include "NavigationController.h"
#include "NotchHoverController.h"
#include "NotchInteractionState.h"
#include "PinController.h"
#include "TaskDragController.h"
#include "TrayController.h"
#include "VelmoPanel.h"

#include "common/Feature.h"
#include "platform/ApplicationActivation.h"
#include "platform/Scheduler.h"
#include "platform/ScreenGeometry.h"
#include "store/Settings.h"
#include "ui/AppPage.h"
#include "ui/FeatureContext.h"
#include "ui/FeatureRegistry.h"
#include "ui/PageOpening.h"
#include "ui/PageViews.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QIcon;
class QKeyEvent;
class QMenu;
class QSystemTrayIcon;

namespace velmo {

class OwnPointerPresses;

class AppColorScheme;
class ApplicationControl;
class Feature;
class AppStore;
class DesktopAppearance;
class CommandRegistry;
class EventMonitor;
class HotKeyManager;
class HotKeyService;
class LoginItemController;
class MainMenu;
class NotchStrip;
class OnboardingController;
class PointerMonitor;
class QuickCaptureController;
class ShellApplicationControl;
class ShellDashboardHost;
class ScreenEvents;
class SystemEvents;
class ViewContext;
class WindowManagerEvents;

// The composition root and router: builds the controllers, launches and shuts the
// application down, switches pages and sections, commits in-place edits before anything
// navigates, and shows the dashboard's transient messages.
class AppCoordinator : public QObject {
    Q_OBJECT

public:
    // How the coordinator makes its collaborators. The defaults build the real controllers;
    // tests hand in their own.
    struct Factories {
        std::function<std::unique_ptr<LoginItemController>(AppStore&, bool allowed)> loginItem;
        // The features make their own controllers; tests replace them here, by the feature's
        // `Makers` (`factories.features.edit<SomeFeature::Makers>().controller = …`).
        ControllerMakers features;

        static Factories defaults();
    };

    // The platform services the coordinator watches.
    struct Environment {
        Scheduler* scheduler = &Scheduler::main();
        // Seconds since the user's last keyboard or pointer input, when known.
        std::function<std::optional<double>()> idleSeconds;
        // Sleep, lock and screen changes; none means not observed.
        SystemEvents* systemEvents = nullptr;
        ScreenEvents* screenEvents = nullptr;
        // The active window, the current desktop and the stacking of windows.
        WindowManagerEvents* windowManagerEvents = nullptr;
        // Mouse presses anywhere, also in other applications, and motion while watched.
        PointerMonitor* pointerMonitor = nullptr;
        // The screens the dashboard is placed on and the pointer the notch watches.
        ScreenGeometry* screens = &ScreenGeometry::system();
        // Monotonic seconds for the opening animation and the hover delay; a steady clock
        // when not given.
        std::function<double()> mediaSeconds;
        // The desktop asks for reduced motion; when not given, VELMO_REDUCE_MOTION (1 or 0)
        // or else the desktop's appearance decides.
        std::function<bool()> reduceMotion;
        // The desktop's colour scheme and animation wish; none keeps the palette as it is.
        DesktopAppearance* appearance = nullptr;

        // Global hot keys; without a service none can be registered.
        HotKeyService* hotKeys = nullptr;
        // The application the user works in; without one Velmo cannot give the focus back.
        ApplicationActivation* activation = nullptr;
        // The product website, where the online guide lives; empty when not configured.
        QUrl website;
        // Opens an address in the user's browser.
        std::function<void(const QUrl&)> openUrl;
        // Asks the application to quit through its normal termination.
        std::function<void()> requestQuit;

        // X11 hot keys and activation, the browser and Qt's quit, without the observers.
        static Environment defaults();
        // Everything the desktop offers, made once for the whole process.
        static Environment system();
    };

    // What this run of Velmo may do.
    struct Options {
        // Registering as a login item (an installed Velmo, not an isolated workspace).
        bool allowsLoginRegistration = false;
        // Connecting to the calendar and the cloud.
        bool allowsCalendarConnection = false;
        // An isolated workspace (`--data-directory`): a private clipboard, no recording capture.
        bool isIsolated = false;
    };

    AppCoordinator(AppStore& store, Options options, Factories factories = Factories::defaults(),
                   Environment environment = Environment::system(), QObject* parent = nullptr);
    ~AppCoordinator() override;

    // Whether openings skip their animation: VELMO_REDUCE_MOTION's value (`variable`) when it
    // is 1 or 0, else the desktop's wish; animated when neither says.
    static bool reducesMotion(const QByteArray& variable, const DesktopAppearance* appearance);

    void launch(bool showDashboard);
    void shutdown();

    AppStore& store() const { return m_store; }
    bool isIsolated() const { return m_isIsolated; }
    LoginItemController& loginItem() const { return *m_loginItem; }
    // The feature of type `T`; null when none was registered.
    template <typename T>
    T* feature() const
    {
        for (const auto& feature : m_features)
            if (auto* found = dynamic_cast<T*>(feature.get()))
                return found;
        return nullptr;
    }
    // What the Settings page, the guide and the features may ask of the application.
    ApplicationControl& application() const;
    // What the dashboard's views are given: the store and the interfaces they call.
    ViewContext& views() const { return *m_views; }
    // The subsystems, in launch order.
    const std::vector<std::unique_ptr<Feature>>& features() const { return m_features; }

    // ---- The shell's controllers; tests reach them directly
    // Pages, sections and the texts the views share.
    NavigationController& navigation() const { return *m_navigation; }
    EditingRegistry& editing() const { return *m_editing; }
    MessageCentre& messages() const { return *m_messages; }
    DashboardPanelController& dashboard() const { return *m_dashboard; }
    NotchHoverController& notchHover() const { return *m_hover; }
    PinController& pins() const { return *m_pins; }
    TaskDragController& taskDrag() const { return *m_taskDrag; }

    // ---- Panel
    void openPage(AppPage page, PageOpening opening = {});
    // `byHover`: the pointer left the panel and it closes by itself.
    void dismissPanel(bool byHover = false);
    void closePanel();
    void reopen();
    void useLargeDashboardSize();
    // Forgets the remembered size and shows the current page at the default size again.
    void resetDashboardSize();
    // Widens the docked dashboard's notch header past the strip while a reminder or a take
    // shows there, so that no tab lies under the strip.
    void fitNotchHeaderToStrip();

    // ---- Notch hover
    // Above 0 while one of the application's menus is open.
    int menuTrackingDepth() const { return m_menuTracker.depth(); }
    void setMenuTrackingDepth(int depth)
    {
        m_menuTracker.setDepth(depth);
        m_hover->wake();
    }

    // Timers of the views; virtual time in tests.
    Scheduler& scheduler() const { return m_scheduler; }
    void configureShortcuts();

    // ---- The menus, the tray item and the keyboard
    // Every command by its id (also its action's name: "menuClipboard", "undo", …), read by
    // the menus, the windows' shortcuts and the hot keys. The features and the quick capture
    // contribute most of them; the shell adds editing, the sections, hiding and quitting.
    CommandRegistry& commands() const { return *m_commands; }
    // The tray item and its menu; a left click toggles the Clipboard page.
    TrayController& tray() const { return *m_tray; }
    // The main menu: the application menu, Edit, View, Format and Help, given to every window.
    MainMenu& mainMenu() const { return *m_mainMenu; }
    // The quick-capture panel's controller, whose commands the menus and hot keys run.
    QuickCaptureController* captureController() const { return m_captureController.get(); }
    HotKeyManager* hotKeys() const { return m_hotKeys.get(); }
    // The sentence about the global shortcuts shown by the settings and the guide.
    QString captureShortcutStatus() const { return m_captureShortcutStatus; }
    // The application that was active before the panel opened; the panel sets it.
    std::optional<RunningApplication> previousApplication() const { return m_previousApplication; }
    // Gives the focus back to that application, ahead of the others, when there is one.
    void activatePreviousApplication();

    // ---- Guide, links and quitting
    void showGuide();
    void finishOnboarding();
    OnboardingController* onboardingController() const { return m_onboardingController.get(); }
    // Hands a link to Velmo to the features; false when none took it.
    bool openLink(const QUrl& link);
    // Asks every feature whether Velmo may quit: refused as soon as one refuses, later while
    // any finishes its work (`done` is called once all have), else now.
    QuitReadiness prepareToQuit(QuitRequest request, std::function<void()> done);
    // The session is about to end: every feature writes what must not be lost; false when
    // one could not.
    bool saveForSessionEnd();
    // Opens the dashboard on one of the workspace's sections.
    void openSection(WorkspaceSection section);

    // ---- System events
    void sessionResigned();
    void willSleep();
    void screensChanged();
    void maintenanceTick();
    void pointerPressed(QPoint position);

private:
    // Shorthands for the coordinator's own files.
    VelmoPanel* panel() const { return m_dashboard->panel(); }
    void flushEditing() { m_editing->flushEditing(); }
    void setSearchPresented(bool presented) { m_navigation->setSearchPresented(presented); }
    void workspaceReplaced();
    void postAsync(std::function<void()> work);
    void ensurePanel();
    void closeColorPicker();
    bool dashboardIsProtected() const;

    // Menus, tray item, key monitor and hot keys.
    void registerCommands();
    void createTray();
    void installKeyMonitor();
    bool handleKey(QObject* receiver, QKeyEvent* event);
    void shutdownMenusAndHotKeys();
    void releaseCommands();

    AppStore& m_store;
    bool m_isIsolated;
    Factories m_factories;
    Environment m_environment;
    Scheduler& m_scheduler;

    std::unique_ptr<AppColorScheme> m_colorScheme;
    std::unique_ptr<LoginItemController> m_loginItem;
    // The docked panel's housing: its cut-out width and centre, from the last placement.
    double m_housingCutoutWidth = 0;
    double m_housingCentre = 0;
    std::unique_ptr<OnboardingController> m_onboardingController;
    PageViews m_pages;
    ShellApplicationControl* m_application = nullptr;
    // The features by type, as they find one another; filled as they are made.
    Features m_featureDirectory;
    // What the features were made with; they hold it until they go.
    std::unique_ptr<FeatureContext> m_featureContext;
    // The subsystems launched and shut down through the one interface they share.
    std::vector<std::unique_ptr<Feature>> m_features;
    // The notch strip a feature offers; none when no feature does.
    NotchStrip* m_notch = nullptr;
    // Children of the coordinator, made first.
    EditingRegistry* m_editing = nullptr;
    NavigationController* m_navigation = nullptr;
    MessageCentre* m_messages = nullptr;
    TaskDragController* m_taskDrag = nullptr;
    NotchHoverController* m_hover = nullptr;
    PinController* m_pins = nullptr;
    ShellDashboardHost* m_host = nullptr;
    DashboardPanelController* m_dashboard = nullptr;
    ViewContext* m_views = nullptr;

    AppBackdrop m_appliedBackdrop = AppBackdrop::black;

    QMetaObject::Connection m_panelResignConnection;
    ScheduledWork m_maintenanceTimer;
    QMetaObject::Connection m_workspaceReplacedConnection;
    QMetaObject::Connection m_screensConnection;
    QMetaObject::Connection m_outsideConnection;
    OwnPointerPresses* m_ownPresses = nullptr;
    bool m_launched = false;
    bool m_shutDown = false;

    ApplicationActivation& m_activation;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<CommandRegistry> m_commands;
    std::unique_ptr<MainMenu> m_mainMenu;
    MenuTracker m_menuTracker;
    std::unique_ptr<EventMonitor> m_keyboardMonitor;
    std::unique_ptr<QuickCaptureController> m_captureController;
    std::unique_ptr<HotKeyManager> m_hotKeys;
    QString m_captureShortcutStatus;
    std::optional<RunningApplication> m_previousApplication;
};

} // namespace velmo
