// How the user reaches Velmo from anywhere: the tray item and its menu, the main menu's
// commands and their shortcuts, the clipboard page's Ctrl+1…9, quick capture and the global
// hot keys.
#include "AppCoordinator.h"

#include "EventMonitor.h"
#include "HotKeyManager.h"
#include "QuickCaptureController.h"
#include "QuickCapturePanel.h"
#include "StatusItemImage.h"

#include "clipboard/ClipboardService.h"
#include "common/Feature.h"
#include "common/PlatformWording.h"
#include "platform/TrayColors.h"
#include "platform/linux/X11ApplicationActivation.h"
#include "platform/linux/X11HotKeyService.h"
#include "store/AppStore.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

const char* const commandProperty = "velmoCommand";
// The method a first-responder command calls on the focused widget or the nearest of its
// parents that has it.
const char* const responderProperty = "velmoResponder";

QObject* responderFor(const char* method)
{
    const QByteArray signature = QByteArray(method) + "()";
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

bool isOwnWindow(QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Tool || type == Qt::Dialog;
}

// "Undo" or "Redo", followed by the name of the step where the focused editor names its steps
// ("Undo Format").
QString undoTitle(const QByteArray& method, QObject* responder)
{
    const QString verb = method == "undo" ? QStringLiteral("Undo") : QStringLiteral("Redo");
    const QByteArray nameMethod = method + "ActionName";
    QString name;
    if (responder && responder->metaObject()->indexOfMethod(nameMethod + "()") >= 0)
        QMetaObject::invokeMethod(responder, nameMethod.constData(), Q_RETURN_ARG(QString, name));
    return name.isEmpty() ? verb : verb + u' ' + name;
}

const QString copyFailedMessage = QStringLiteral("Couldn’t copy this item.");

} // namespace

AppCoordinator::Environment AppCoordinator::Environment::defaults()
{
    Environment environment;
    // One connection to the X display each, for the whole run; the hot keys go with the
    // application object.
    static X11HotKeyService* hotKeys = new X11HotKeyService({}, QCoreApplication::instance());
    static X11ApplicationActivation* activation = new X11ApplicationActivation();
    environment.hotKeys = hotKeys;
    environment.activation = activation;
    environment.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.requestQuit = [] { QCoreApplication::quit(); };
    return environment;
}

// ---- Main menu

void AppCoordinator::buildMainMenu()
{
    if (!m_mainMenu.empty())
        return;
    QPointer self(this);
    const auto addCommand = [&](QMenu* menu, const QString& title, const char* name, std::function<void()> run,
                                const QKeySequence& key = {}) {
        QAction* action = menu->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty(commandProperty, true);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return action;
    };
    const auto toCoordinator = [self](void (AppCoordinator::*member)()) {
        return [self, member] {
            if (self)
                (self.data()->*member)();
        };
    };
    const auto toResponder = [](const char* method) {
        return [method] {
            if (QObject* responder = responderFor(method))
                QMetaObject::invokeMethod(responder, method);
        };
    };
    const auto addResponderCommand = [&](QMenu* menu, const QString& title, const char* method,
                                         const QKeySequence& key = {}) {
        QAction* action = addCommand(menu, title, method, toResponder(method), key);
        action->setProperty(responderProperty, QByteArray(method));
        return action;
    };
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key); };

    auto application = std::make_unique<QMenu>(QStringLiteral("Velmo"));
    application->setObjectName(QStringLiteral("applicationMenu"));
    addCommand(application.get(), QStringLiteral("Clipboard"), "menuClipboard",
               toCoordinator(&AppCoordinator::menuClipboard));
    addCommand(application.get(), QStringLiteral("Tasks and Notes"), "menuTasks",
               toCoordinator(&AppCoordinator::menuTasks));
    addCommand(application.get(), QStringLiteral("Calendar"), "openCalendar",
               toCoordinator(&AppCoordinator::openCalendar));
    addCommand(application.get(), QStringLiteral("Settings…"), "menuSettings",
               toCoordinator(&AppCoordinator::menuSettings), ctrl(Qt::Key_Comma));
    application->addSeparator();
    addCommand(application.get(), QStringLiteral("Hide Velmo"), "hideInterface",
               toCoordinator(&AppCoordinator::hideInterface), ctrl(Qt::Key_H));
    addCommand(application.get(), QStringLiteral("Quit Velmo"), "quit", toCoordinator(&AppCoordinator::quit),
               ctrl(Qt::Key_Q));

    auto edit = std::make_unique<QMenu>(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    struct EditEntry {
        const char* title;
        const char* method;
        Qt::Key key;
    };
    const EditEntry editEntries[] = {
        {"Undo", "undo", Qt::Key_Z},
        {"Cut", "cut", Qt::Key_X},
        {"Copy", "copy", Qt::Key_C},
        {"Paste", "paste", Qt::Key_V},
        {"Select All", "selectAll", Qt::Key_A},
    };
    for (const EditEntry& entry : editEntries) {
        addResponderCommand(edit.get(), QString::fromLatin1(entry.title), entry.method, ctrl(entry.key));
        if (qstrcmp(entry.method, "undo") == 0)
            addResponderCommand(edit.get(), QStringLiteral("Redo"), "redo", ctrlShift(Qt::Key_Z));
    }

    auto view = std::make_unique<QMenu>(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    addCommand(view.get(), QStringLiteral("New task…"), "newTaskCapture",
               toCoordinator(&AppCoordinator::newTaskCapture), ctrl(Qt::Key_T));
    addCommand(view.get(), QStringLiteral("New note…"), "commandNCapture",
               toCoordinator(&AppCoordinator::commandNCapture), ctrl(Qt::Key_N));
    addCommand(view.get(), QStringLiteral("New task and pin…"), "newPinnedTaskCapture",
               toCoordinator(&AppCoordinator::newPinnedTaskCapture));
    view->addSeparator();
    addCommand(view.get(), QStringLiteral("Tasks"), "keyboardTasks", toCoordinator(&AppCoordinator::keyboardTasks),
               ctrl(Qt::Key_1));
    addCommand(view.get(), QStringLiteral("Notes"), "keyboardNotes", toCoordinator(&AppCoordinator::keyboardNotes),
               ctrl(Qt::Key_2));
    // The application menu's "Clipboard" is the same command without a shortcut.
    addCommand(view.get(), QStringLiteral("Clipboard"), "viewClipboard", toCoordinator(&AppCoordinator::menuClipboard),
               ctrl(Qt::Key_3));
    addCommand(view.get(), QStringLiteral("Completed"), "keyboardHistory",
               toCoordinator(&AppCoordinator::keyboardHistory), ctrl(Qt::Key_4));
    addCommand(view.get(), QStringLiteral("Calendar"), "viewCalendar", toCoordinator(&AppCoordinator::openCalendar),
               ctrl(Qt::Key_5));
    addCommand(view.get(), QStringLiteral("Recordings"), "openRecordings",
               toCoordinator(&AppCoordinator::openRecordings), ctrl(Qt::Key_6));
    addCommand(view.get(), QStringLiteral("Search everything…"), "searchEverything",
               toCoordinator(&AppCoordinator::searchEverything), ctrl(Qt::Key_F));
    addCommand(view.get(), QStringLiteral("Quick capture…"), "quickCapture",
               toCoordinator(&AppCoordinator::quickCapture));
    // What the subsystems contribute, by their own identifiers.
    for (const auto& feature : m_features)
        for (const FeatureCommand& command : feature->commands()) {
            QAction* action = view->addAction(command.title);
            action->setObjectName(command.id);
            action->setProperty(commandProperty, true);
            action->setShortcut(QKeySequence::fromString(command.shortcut, QKeySequence::PortableText));
            QObject::connect(action, &QAction::triggered, this, [run = command.run] {
                if (run)
                    run();
            });
        }

    auto format = std::make_unique<QMenu>(QStringLiteral("Format"));
    format->setObjectName(QStringLiteral("formatMenu"));
    addResponderCommand(format.get(), QStringLiteral("Bold"), "velmoBold", ctrl(Qt::Key_B));
    addResponderCommand(format.get(), QStringLiteral("Heading"), "velmoHeading");
    addResponderCommand(format.get(), QStringLiteral("Body"), "velmoBody");
    addResponderCommand(format.get(), QStringLiteral("Checklist"), "velmoChecklist", ctrlShift(Qt::Key_L));

    auto help = std::make_unique<QMenu>(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    addCommand(help.get(), QStringLiteral("Quick start guide"), "showGuide", toCoordinator(&AppCoordinator::showGuide));
    QAction* guide = addCommand(help.get(), QStringLiteral("Online guide"), "onlineGuide",
                                toCoordinator(&AppCoordinator::onlineGuide));
    // Without a configured website there is nowhere to go.
    guide->setEnabled(m_environment.website.isValid() && !m_environment.website.isEmpty());

    m_mainMenu.push_back(std::move(application));
    m_mainMenu.push_back(std::move(edit));
    m_mainMenu.push_back(std::move(view));
    m_mainMenu.push_back(std::move(format));
    m_mainMenu.push_back(std::move(help));

    // First-responder commands are enabled while the focused widget can perform them, so
    // that their shortcuts never swallow a key that nothing would handle.
    updateResponderCommands();
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { updateResponderCommands(); });
    for (const auto& menu : m_mainMenu)
        connect(menu.get(), &QMenu::aboutToShow, this, [this] { updateResponderCommands(); });

    // There is no global menu bar: every window of Velmo carries the commands, so their
    // shortcuts work wherever Velmo has the focus.
    m_commandInstaller = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        if (self && event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(receiver);
            if (isOwnWindow(widget))
                self->addCommands(widget);
        }
        return false;
    });
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isOwnWindow(window))
            addCommands(window);
}

void AppCoordinator::updateResponderCommands()
{
    for (const auto& menu : m_mainMenu)
        for (QAction* action : menu->actions()) {
            const QByteArray method = action->property(responderProperty).toByteArray();
            if (method.isEmpty())
                continue;
            QObject* responder = responderFor(method.constData());
            action->setEnabled(responder != nullptr);
            if (method == "undo" || method == "redo")
                action->setText(undoTitle(method, responder));
        }
}

std::vector<QMenu*> AppCoordinator::mainMenu() const
{
    std::vector<QMenu*> menus;
    for (const auto& menu : m_mainMenu)
        menus.push_back(menu.get());
    return menus;
}

QMenu* AppCoordinator::mainMenuNamed(const QString& name) const
{
    for (const auto& menu : m_mainMenu)
        if (menu->objectName() == name)
            return menu.get();
    return nullptr;
}

QAction* AppCoordinator::command(const QString& name) const
{
    for (const auto& menu : m_mainMenu)
        for (QAction* action : menu->actions())
            if (action->objectName() == name)
                return action;
    return nullptr;
}

void AppCoordinator::addCommands(QWidget* window)
{
    if (!window)
        return;
    const QList<QAction*> present = window->actions();
    for (const auto& menu : m_mainMenu)
        for (QAction* action : menu->actions())
            if (action->property(commandProperty).toBool() && !present.contains(action))
                window->addAction(action);
}

// ---- Tray item

QIcon AppCoordinator::statusBarImage(int size)
{
    // Like a template image the menu bar tints: one colour, the one the tray asks for.
    const QColor ink = StatusItemImage::ink(TrayColors::foreground(), QGuiApplication::palette());
    QIcon icon;
    icon.addPixmap(StatusItemImage::pixmap(size, ink, 1.0));
    icon.addPixmap(StatusItemImage::pixmap(size, ink, 2.0));
    return icon;
}

void AppCoordinator::createStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<QSystemTrayIcon>(statusBarImage(24));
    m_statusItem->setObjectName(QStringLiteral("VelmoClipboard"));
    m_statusItem->setToolTip(QStringLiteral("Clipboard · Velmo"));
    // The mark follows the desktop's light or dark scheme.
    m_statusItemPalette = std::make_unique<EventMonitor>([self = QPointer(this)](QObject* receiver, QEvent* event) {
        if (self && self->m_statusItem && receiver == QCoreApplication::instance()
            && event->type() == QEvent::ApplicationPaletteChange)
            self->m_statusItem->setIcon(statusBarImage(24));
        return false;
    });
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    // Built anew each time it opens.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &AppCoordinator::rebuildStatusMenu);
    rebuildStatusMenu();
    m_statusItem->setContextMenu(m_statusMenu.get());
    QPointer self(this);
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [self](QSystemTrayIcon::ActivationReason reason) {
        if (!self)
            return;
        // The second click of a double click already arrived as a click of its own.
        if (reason == QSystemTrayIcon::Trigger)
            self->statusClicked(false);
        else if (reason == QSystemTrayIcon::Context)
            self->statusClicked(true);
    });
    m_statusItem->show();
}

void AppCoordinator::rebuildStatusMenu()
{
    QMenu* menu = m_statusMenu.get();
    menu->clear();
    QPointer self(this);
    const auto add = [&](const QString& title, void (AppCoordinator::*member)(), const QKeySequence& key = {}) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        // Shown in the menu, not a shortcut of its own: Quit's Ctrl+Q lives on the windows.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [self, member] {
            if (self)
                (self.data()->*member)();
        });
    };
    add(QStringLiteral("Clipboard"), &AppCoordinator::menuClipboard);
    add(QStringLiteral("Tasks and Notes"), &AppCoordinator::menuTasks);
    add(QStringLiteral("Calendar"), &AppCoordinator::openCalendar);
    add(QStringLiteral("Settings"), &AppCoordinator::menuSettings);
    add(QStringLiteral("Quick start guide"), &AppCoordinator::showGuide);
    menu->addSeparator();
    // Without a menu bar, the main menu's View and Help commands are reached from here.
    QMenu* view = mainMenuNamed(QStringLiteral("viewMenu"));
    QMenu* help = mainMenuNamed(QStringLiteral("helpMenu"));
    if (view && help) {
        menu->addMenu(view);
        menu->addMenu(help);
        menu->addSeparator();
    }
    add(QStringLiteral("Quit Velmo"), &AppCoordinator::quit, QKeySequence(Qt::ControlModifier | Qt::Key_Q));
}

void AppCoordinator::statusClicked(bool rightButton)
{
    // The right button's menu is shown by the tray itself; it never opens the panel.
    if (rightButton)
        return;
    // Trays that do not report where the icon is: the click shows it.
    if (!m_statusItem || m_statusItem->geometry().isEmpty()) {
        const QPointF pointer = m_environment.screens->toNative(m_environment.screens->pointerLocation());
        m_statusItemGeometry = QRect(QPoint(int(std::floor(pointer.x())), int(std::floor(pointer.y()))), QSize(1, 1));
    }
    toggleClipboard();
}

// ---- Menu tracking

void AppCoordinator::installMenuTracking()
{
    if (m_observesMenuTracking)
        return;
    m_observesMenuTracking = true;
    QPointer self(this);
    m_menuTracking = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        if (!self || !qobject_cast<QMenu*>(receiver))
            return false;
        if (event->type() == QEvent::Show)
            ++self->m_menuTrackingDepth;
        else if (event->type() == QEvent::Hide)
            self->m_menuTrackingDepth = std::max(0, self->m_menuTrackingDepth - 1);
        return false;
    });
}

// ---- Commands

void AppCoordinator::menuClipboard()
{
    openPage(AppPage::clipboard, {.captureSize = true});
}

void AppCoordinator::menuTasks()
{
    openPage(AppPage::tasks, {.captureSize = true});
}

void AppCoordinator::keyboardHistory()
{
    openPage(AppPage::history, {.captureSize = true});
}

void AppCoordinator::menuSettings()
{
    openPage(AppPage::settings, {.captureSize = true});
}

void AppCoordinator::keyboardTasks()
{
    openPage(AppPage::tasks, {.captureSize = true});
    flushEditing();
    activateSection(WorkspaceSection::tasks);
}

void AppCoordinator::keyboardNotes()
{
    openPage(AppPage::tasks, {.captureSize = true});
    flushEditing();
    activateSection(WorkspaceSection::notes);
}

void AppCoordinator::openCalendar()
{
    openPage(AppPage::tasks, {.captureSize = true});
    flushEditing();
    activateSection(WorkspaceSection::calendar);
}

void AppCoordinator::openRecordings()
{
    openPage(AppPage::tasks, {.captureSize = true});
    flushEditing();
    activateSection(WorkspaceSection::recordings);
}

void AppCoordinator::searchEverything()
{
    flushEditing();
    if (!m_panel || !m_panel->isVisible())
        openPage(AppPage::tasks, {.captureSize = true});
    setSearchPresented(true);
}

void AppCoordinator::onlineGuide()
{
    if (!m_environment.website.isValid() || m_environment.website.isEmpty() || !m_environment.openUrl)
        return;
    QUrl guide = m_environment.website;
    QString path = guide.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    guide.setPath(path + QStringLiteral("guide"));
    m_environment.openUrl(guide);
}

void AppCoordinator::hideInterface()
{
    flushEditing();
    m_store.updateSettings([](Settings& s) { s.taskPinEnabled = false; });
    dismissPanel();
}

void AppCoordinator::quit()
{
    if (m_environment.requestQuit)
        m_environment.requestQuit();
}

void AppCoordinator::toggleClipboard()
{
    if (m_panel && m_panel->isVisible() && m_navigation->page() == AppPage::clipboard)
        closePanel();
    else
        openPage(AppPage::clipboard, {.captureSize = true});
}

// ---- Quick capture

QuickCaptureController& AppCoordinator::ensureCaptureController()
{
    if (!m_captureController) {
        m_captureController = std::make_unique<QuickCaptureController>(m_store, m_activation);
        QPointer self(this);
        m_captureController->onPanelCreated = [self](QuickCapturePanel* panel) {
            if (self)
                self->addCommands(panel);
        };
    }
    return *m_captureController;
}

void AppCoordinator::quickCapture()
{
    QuickCaptureController& capture = ensureCaptureController();
    if (capture.isPanelVisible()) {
        capture.close();
        return;
    }
    capture.setTaskShortcutContext(false);
    capture.show();
}

void AppCoordinator::newTaskCapture()
{
    flushEditing();
    QuickCaptureController& capture = ensureCaptureController();
    capture.model().prepareTask(false);
    capture.setTaskShortcutContext(true);
    capture.show();
}

void AppCoordinator::newPinnedTaskCapture()
{
    flushEditing();
    QuickCaptureController& capture = ensureCaptureController();
    capture.model().prepareTask(true);
    capture.setTaskShortcutContext(true);
    capture.show();
}

void AppCoordinator::commandNCapture()
{
    // The note command pressed again inside a fresh task capture pins that task instead.
    if (m_captureController && m_captureController->pinFromShortcut())
        return;
    flushEditing();
    QuickCaptureController& capture = ensureCaptureController();
    capture.setTaskShortcutContext(false);
    capture.model().prepareNote();
    capture.show();
}

// ---- Keyboard monitor

void AppCoordinator::installKeyMonitor()
{
    if (m_keyboardMonitor)
        return;
    QPointer self(this);
    m_keyboardMonitor = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        if (!self)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: return self->handleKey(receiver, static_cast<QKeyEvent*>(event));
        default: return false;
        }
    });
}

bool AppCoordinator::handleKey(QObject* receiver, QKeyEvent* event)
{
    // A key event travels from the window to the focused widget and on to its parents; it is
    // looked at once, where it is first meant to land.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    QWidget* window = widget->window();
    if (window->windowType() == Qt::Popup)
        return false;
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (widget != target)
        return false;

    // The command modifier is Ctrl in Velmo's windows and Super for the global hot keys;
    // the pin switch of a task capture lasts while either is held.
    if (event->type() != QEvent::ShortcutOverride) {
        Qt::KeyboardModifiers held = event->modifiers();
        const int key = event->key();
        const bool press = event->type() == QEvent::KeyPress;
        if (key == Qt::Key_Control)
            held.setFlag(Qt::ControlModifier, press);
        if (key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R)
            held.setFlag(Qt::MetaModifier, press);
        if (!(held & (Qt::ControlModifier | Qt::MetaModifier)) && m_captureController)
            m_captureController->setTaskShortcutContext(false);
    }
    if (event->type() == QEvent::KeyRelease)
        return false;
    if (m_navigation->page() != AppPage::clipboard)
        return false;
    if (!m_panel || !m_panel->isActiveWindow())
        return false;
    // Ctrl alone: Shift, Alt, Super or a keypad digit leave the key to others.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    if (event->key() < Qt::Key_1 || event->key() > Qt::Key_9)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed before the View menu's Ctrl+1…6 can take it; the press follows.
        event->accept();
        return true;
    }
    copyClip(event->key() - Qt::Key_0);
    return true;
}

void AppCoordinator::copyClip(int number)
{
    const QString search = trimmedText(m_store.workspace().clipboardSearch);
    std::vector<Clip> clips;
    for (const Clip& clip : m_store.clips()) {
        if (search.isEmpty() || (clip.text + QLatin1Char(' ') + clip.source).contains(search, Qt::CaseInsensitive))
            clips.push_back(clip);
    }
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.copiedAt > b.copiedAt;
    });
    if (int(clips.size()) < number)
        return;
    if (!m_clipboard->copy(clips[size_t(number - 1)])) {
        notify(copyFailedMessage);
        return;
    }
    closePanel();
    if (m_previousApplication)
        m_activation.activate(*m_previousApplication);
}

void AppCoordinator::activatePreviousApplication()
{
    if (m_previousApplication)
        m_activation.activate(*m_previousApplication);
}

// ---- Global hot keys

void AppCoordinator::configureShortcuts()
{
    // The old set is given back before a new one is registered.
    m_hotKeys.reset();
    if (m_isIsolated) {
        setCaptureShortcutStatus(QStringLiteral("Global shortcuts are disabled in this isolated test workspace."));
        return;
    }
    const Settings& settings = m_store.settings();
    const bool commandCapture = settings.captureShortcutsEnabled && settings.onboardingVersion > 0;
    QPointer self(this);
    HotKeyManager::Callbacks callbacks;
    callbacks.clipboard = [self] {
        if (self)
            self->toggleClipboard();
    };
    callbacks.tasks = [self] {
        if (self)
            self->openPage(AppPage::tasks, {.captureSize = true});
    };
    callbacks.capture = [self] {
        if (self)
            self->quickCapture();
    };
    callbacks.newTask = [self] {
        if (self)
            self->newTaskCapture();
    };
    callbacks.noteCapture = [self] {
        if (self)
            self->commandNCapture();
    };
    m_hotKeys = std::make_unique<HotKeyManager>(m_environment.hotKeys, std::move(callbacks), commandCapture);

    QString status;
    if (!commandCapture) {
        status = QStringLiteral("Control–Option–Space opens quick capture.");
    } else if (m_hotKeys->taskShortcutRegistered() && m_hotKeys->noteShortcutRegistered()) {
        status = QStringLiteral("⌘T and ⌘N are ready in every app.");
    } else {
        QStringList failed;
        if (!m_hotKeys->taskShortcutRegistered())
            failed.append(QStringLiteral("⌘T"));
        if (!m_hotKeys->noteShortcutRegistered())
            failed.append(QStringLiteral("⌘N"));
        status = failed.join(QStringLiteral(" and "))
                 + QStringLiteral(" is used by another app. Use Control–Option–Space or Velmo’s View menu.");
    }
    setCaptureShortcutStatus(globalShortcutWording(status));
}

void AppCoordinator::setCaptureShortcutStatus(const QString& status)
{
    if (m_captureShortcutStatus == status)
        return;
    m_captureShortcutStatus = status;
    Q_EMIT captureShortcutStatusChanged();
}

// ---- Shutdown

void AppCoordinator::shutdownKeyMonitorAndCapture()
{
    m_keyboardMonitor.reset();
    if (m_captureController)
        m_captureController->close();
}

void AppCoordinator::releaseCommands()
{
    // Before the menus go: nothing may reach them while they are destroyed.
    disconnect(m_focusConnection);
    m_keyboardMonitor.reset();
    m_menuTracking.reset();
    m_commandInstaller.reset();
    m_hotKeys.reset();
    m_captureController.reset();
    m_statusItemPalette.reset();
    m_statusItem.reset();
    m_statusMenu.reset();
    m_mainMenu.clear();
}

void AppCoordinator::shutdownMenusAndHotKeys()
{
    m_menuTracking.reset();
    m_observesMenuTracking = false;
    m_menuTrackingDepth = 0;
    m_hotKeys.reset();
}

} // namespace velmo
