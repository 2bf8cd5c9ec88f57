// How the user reaches Velmo from anywhere: the tray item and its menu, the main menu's
// commands and their shortcuts, the clipboard page's Ctrl+1…9, quick capture and the global
// hot keys.
#include "AppCoordinator.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "HotKeyManager.h"
#include "QuickCaptureController.h"
#include "QuickCapturePanel.h"

#include "clipboard/ClipboardHistoryList.h"
#include "clipboard/ClipboardService.h"
#include "common/Feature.h"
#include "platform/linux/X11ApplicationActivation.h"
#include "platform/linux/X11HotKeyService.h"
#include "store/AppStore.h"
#include "ui/ClipCopy.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// Registers Velmo's commands, lays them out in menus and routes shortcuts, global hot keys and
// number keys to them. registerCommands fills m_commands first, because buildMainMenu and
// configureShortcuts look commands up there by id; the menus must then exist before addCommands
// puts anything on a window. Most commands end in openPage, openSection or the lazily created
// capture controller. Event filters watch windows, menus and keys, and their callbacks hold a
// QPointer so that they do nothing once the coordinator is gone. At shutdown the filters and hot
// keys go before the menus, and the menus before the commands.
bool isOwnWindow(QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    // Popups, tooltips and similar types are left out, so a QMenu, which is itself a top-level
    // widget when it opens, does not get the commands installed on it.
    return type == Qt::Window || type == Qt::Tool || type == Qt::Dialog;
}

} // namespace

// The two services are function statics, so each call returns an Environment with the same
// pointers. Nobody who receives an Environment may delete them: hotKeys is owned by the
// application object, and activation has no owner and lasts as long as the process. The
// application object must therefore exist before the first call.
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

// ---- Commands and the main menu

void AppCoordinator::registerCommands()
{
    CommandRegistry& commands = *m_commands;
    // A second call adds nothing, so ids are not registered twice. After releaseCommands has
    // cleared the registry, the commands could be registered anew.
    if (!commands.isEmpty())
        return;
    QPointer self(this);
    // Turns a member function into a callback that checks the QPointer at the moment it runs. An
    // action triggered after the coordinator was destroyed does nothing instead of calling through
    // a dangling pointer.
    const auto toCoordinator = [self](void (AppCoordinator::*member)()) {
        return [self, member] {
            if (self)
                (self.data()->*member)();
        };
    };
    // Give a key sequence to only one command that windows carry. Qt treats two enabled matches in
    // the same window as ambiguous and triggers neither, which is why of two commands for one
    // target, such as openCalendar and viewCalendar, just one has the shortcut.
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key); };

    commands.add(QStringLiteral("menuClipboard"), QStringLiteral("Clipboard"),
                 toCoordinator(&AppCoordinator::menuClipboard));
    commands.add(QStringLiteral("menuTasks"), QStringLiteral("Tasks and Notes"),
                 toCoordinator(&AppCoordinator::menuTasks));
    commands.add(QStringLiteral("openCalendar"), QStringLiteral("Calendar"),
                 toCoordinator(&AppCoordinator::openCalendar));
    commands.add(QStringLiteral("menuSettings"), QStringLiteral("Settings…"),
                 toCoordinator(&AppCoordinator::menuSettings), ctrl(Qt::Key_Comma));
    commands.add(QStringLiteral("hideInterface"), QStringLiteral("Hide Velmo"),
                 toCoordinator(&AppCoordinator::hideInterface), ctrl(Qt::Key_H));
    commands.add(QStringLiteral("quit"), QStringLiteral("Quit Velmo"), toCoordinator(&AppCoordinator::quit),
                 ctrl(Qt::Key_Q));

    // These take a name and a title but no callback, because the focused widget carries them out.
    // Whether they are enabled is settled later by updateResponderCommands.
    commands.addResponder("undo", QStringLiteral("Undo"), ctrl(Qt::Key_Z));
    commands.addResponder("redo", QStringLiteral("Redo"), ctrlShift(Qt::Key_Z));
    commands.addResponder("cut", QStringLiteral("Cut"), ctrl(Qt::Key_X));
    commands.addResponder("copy", QStringLiteral("Copy"), ctrl(Qt::Key_C));
    commands.addResponder("paste", QStringLiteral("Paste"), ctrl(Qt::Key_V));
    commands.addResponder("selectAll", QStringLiteral("Select All"), ctrl(Qt::Key_A));

    commands.add(QStringLiteral("newTaskCapture"), QStringLiteral("New task…"),
                 toCoordinator(&AppCoordinator::newTaskCapture), ctrl(Qt::Key_T));
    commands.add(QStringLiteral("commandNCapture"), QStringLiteral("New note…"),
                 toCoordinator(&AppCoordinator::commandNCapture), ctrl(Qt::Key_N));
    commands.add(QStringLiteral("newPinnedTaskCapture"), QStringLiteral("New task and pin…"),
                 toCoordinator(&AppCoordinator::newPinnedTaskCapture));
    commands.add(QStringLiteral("keyboardTasks"), QStringLiteral("Tasks"),
                 toCoordinator(&AppCoordinator::keyboardTasks), ctrl(Qt::Key_1));
    commands.add(QStringLiteral("keyboardNotes"), QStringLiteral("Notes"),
                 toCoordinator(&AppCoordinator::keyboardNotes), ctrl(Qt::Key_2));
    // The application menu's "Clipboard" is the same command without a shortcut.
    commands.add(QStringLiteral("viewClipboard"), QStringLiteral("Clipboard"),
                 toCoordinator(&AppCoordinator::menuClipboard), ctrl(Qt::Key_3));
    commands.add(QStringLiteral("keyboardHistory"), QStringLiteral("Completed"),
                 toCoordinator(&AppCoordinator::keyboardHistory), ctrl(Qt::Key_4));
    commands.add(QStringLiteral("viewCalendar"), QStringLiteral("Calendar"),
                 toCoordinator(&AppCoordinator::openCalendar), ctrl(Qt::Key_5));
    commands.add(QStringLiteral("openRecordings"), QStringLiteral("Recordings"),
                 toCoordinator(&AppCoordinator::openRecordings), ctrl(Qt::Key_6));
    commands.add(QStringLiteral("searchEverything"), QStringLiteral("Search everything…"),
                 toCoordinator(&AppCoordinator::searchEverything), ctrl(Qt::Key_F));
    commands.add(QStringLiteral("quickCapture"), QStringLiteral("Quick capture…"),
                 toCoordinator(&AppCoordinator::quickCapture));

    commands.addResponder("velmoBold", QStringLiteral("Bold"), ctrl(Qt::Key_B));
    commands.addResponder("velmoHeading", QStringLiteral("Heading"));
    commands.addResponder("velmoBody", QStringLiteral("Body"));
    commands.addResponder("velmoChecklist", QStringLiteral("Checklist"), ctrlShift(Qt::Key_L));

    commands.add(QStringLiteral("showGuide"), QStringLiteral("Quick start guide"),
                 toCoordinator(&AppCoordinator::showGuide));
    QAction* guide = commands.add(QStringLiteral("onlineGuide"), QStringLiteral("Online guide"),
                                  toCoordinator(&AppCoordinator::onlineGuide));
    // Without a configured website there is nowhere to go.
    guide->setEnabled(m_environment.website.isValid() && !m_environment.website.isEmpty());

    // What the global hot keys and the tray item do; in no menu and on no window.
    commands.add(QStringLiteral("toggleClipboard"), QStringLiteral("Clipboard"),
                 toCoordinator(&AppCoordinator::toggleClipboard), {}, false);

    // What the subsystems contribute, by their own identifiers.
    for (const auto& feature : m_features)
        for (const FeatureCommand& command : feature->commands())
            commands.add(command);
}

// Builds the menus once, then hooks up what keeps them current. The order matters: addCommands
// ignores windows while m_mainMenu is empty, so the menus are filled before the existing windows
// are visited at the end.
void AppCoordinator::buildMainMenu()
{
    if (!m_mainMenu.empty())
        return;
    QPointer self(this);
    // The menus are laid out by command id; "-" is a separator.
    struct MenuLayout {
        const char* name;
        const char* title;
        QStringList commands;
    };
    QStringList viewCommands{QStringLiteral("newTaskCapture"),       QStringLiteral("commandNCapture"),
                             QStringLiteral("newPinnedTaskCapture"), QStringLiteral("-"),
                             QStringLiteral("keyboardTasks"),        QStringLiteral("keyboardNotes"),
                             QStringLiteral("viewClipboard"),        QStringLiteral("keyboardHistory"),
                             QStringLiteral("viewCalendar"),         QStringLiteral("openRecordings"),
                             QStringLiteral("searchEverything"),     QStringLiteral("quickCapture")};
    // Feature commands follow the built-in ones in the View menu, in the order of m_features. The
    // ids are the ones registerCommands added, so both loops must go over the same features.
    for (const auto& feature : m_features)
        for (const FeatureCommand& command : feature->commands())
            viewCommands.append(command.id);
    const MenuLayout layout[] = {
        {"applicationMenu",
         "Velmo",
         {QStringLiteral("menuClipboard"), QStringLiteral("menuTasks"), QStringLiteral("openCalendar"),
          QStringLiteral("menuSettings"), QStringLiteral("-"), QStringLiteral("hideInterface"),
          QStringLiteral("quit")}},
        {"editMenu",
         "Edit",
         {QStringLiteral("undo"), QStringLiteral("redo"), QStringLiteral("cut"), QStringLiteral("copy"),
          QStringLiteral("paste"), QStringLiteral("selectAll")}},
        {"viewMenu", "View", viewCommands},
        {"formatMenu",
         "Format",
         {QStringLiteral("velmoBold"), QStringLiteral("velmoHeading"), QStringLiteral("velmoBody"),
          QStringLiteral("velmoChecklist")}},
        {"helpMenu", "Help", {QStringLiteral("showGuide"), QStringLiteral("onlineGuide")}},
    };
    for (const MenuLayout& entry : layout) {
        auto menu = std::make_unique<QMenu>(QString::fromUtf8(entry.title));
        // The object name is the key that mainMenuNamed searches by; the title is only what the
        // user sees.
        menu->setObjectName(QString::fromLatin1(entry.name));
        // An id the registry does not know is skipped silently, so a misspelt id, or building
        // before registerCommands has run, shows up as a missing entry and not as an error.
        for (const QString& id : entry.commands) {
            if (id == u"-")
                menu->addSeparator();
            else if (QAction* action = m_commands->action(id))
                menu->addAction(action);
        }
        m_mainMenu.push_back(std::move(menu));
    }

    // Commands for the focused widget are enabled while it can perform them, so that their
    // shortcuts never swallow a key that nothing would handle.
    updateResponderCommands();
    // The connection is kept so that releaseCommands can cut it before the commands are cleared.
    // Focus changes keep the shortcuts right, and aboutToShow below refreshes the entries once
    // more just before the user sees them.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { updateResponderCommands(); });
    for (const auto& menu : m_mainMenu)
        connect(menu.get(), &QMenu::aboutToShow, this, [this] { updateResponderCommands(); });

    // There is no global menu bar: every window of Velmo carries the commands, so their
    // shortcuts work wherever Velmo has the focus.
    m_commandInstaller = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        // Windows created later are caught when they are shown; those that already exist are
        // handled by the loop below. Returning false leaves the Show event to its receiver.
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
    m_commands->updateResponderCommands();
}

// The pointers are borrowed: m_mainMenu keeps ownership, and they dangle after releaseCommands.
std::vector<QMenu*> AppCoordinator::mainMenu() const
{
    std::vector<QMenu*> menus;
    for (const auto& menu : m_mainMenu)
        menus.push_back(menu.get());
    return menus;
}

// Looks for the object name, such as "viewMenu", and not the title "View". Returns null when there
// is no such menu, which includes the time before buildMainMenu and after releaseCommands.
QMenu* AppCoordinator::mainMenuNamed(const QString& name) const
{
    for (const auto& menu : m_mainMenu)
        if (menu->objectName() == name)
            return menu.get();
    return nullptr;
}

QAction* AppCoordinator::command(const QString& name) const
{
    return m_commands->action(name);
}

// Does nothing until the menus are built. A window passed in earlier gets its commands from the
// closing loop of buildMainMenu if it is still top-level, or from the show filter.
void AppCoordinator::addCommands(QWidget* window)
{
    if (!m_mainMenu.empty())
        m_commands->installOn(window);
}

// ---- Menu tracking

void AppCoordinator::installMenuTracking()
{
    if (m_menuTracking)
        return;
    QPointer self(this);
    // Counts open menus by their Show and Hide events. Opening a menu and then its submenu takes
    // the depth to 1 and 2, and closing both brings it back to 0. The filter only observes, so it
    // returns false for each event.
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
    // With captureSize set, openPage records the dashboard's present size before it changes the
    // page, so a size the user dragged is not lost in the switch.
    openPage(AppPage::clipboard, {.captureSize = true});
}

// Opens the tasks page without choosing a section, unlike keyboardTasks, which goes through
// openSection and activates the tasks section as well.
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
    openSection(WorkspaceSection::tasks);
}

void AppCoordinator::keyboardNotes()
{
    openSection(WorkspaceSection::notes);
}

void AppCoordinator::openCalendar()
{
    openSection(WorkspaceSection::calendar);
}

void AppCoordinator::openRecordings()
{
    openSection(WorkspaceSection::recordings);
}

// A visible panel keeps its page and the search appears there; only a hidden or not yet created
// panel is opened on the tasks page first. Edits are committed before the search is presented.
void AppCoordinator::searchEverything()
{
    flushEditing();
    if (!panel() || !panel()->isVisible())
        openPage(AppPage::tasks, {.captureSize = true});
    setSearchPresented(true);
}

void AppCoordinator::onlineGuide()
{
    // The menu entry is disabled without a website, but the command can also be reached by id, so
    // the conditions are checked again here, together with an opener that may be empty.
    if (!m_environment.website.isValid() || m_environment.website.isEmpty() || !m_environment.openUrl)
        return;
    QUrl guide = m_environment.website;
    QString path = guide.path();
    // Appends to the website's path without doubling the slash: an empty path or "/" gives
    // "/guide", and "/docs" gives "/docs/guide". The work is done on a copy, so
    // m_environment.website stays as configured.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    guide.setPath(path + QStringLiteral("guide"));
    m_environment.openUrl(guide);
}

void AppCoordinator::hideInterface()
{
    flushEditing();
    // The setting is changed before dismissPanel, which saves the store and synchronizes the pins;
    // done afterwards, both steps would still see the old value.
    m_store.updateSettings([](Settings& s) { s.taskPinEnabled = false; });
    dismissPanel();
}

void AppCoordinator::quit()
{
    if (m_environment.requestQuit)
        m_environment.requestQuit();
}

// Closes the panel only when it is visible on the clipboard page. If it is hidden or shows another
// page, the same key brings up the clipboard, so switching over never takes two presses.
void AppCoordinator::toggleClipboard()
{
    if (panel() && panel()->isVisible() && m_navigation->page() == AppPage::clipboard)
        closePanel();
    else
        openPage(AppPage::clipboard, {.captureSize = true});
}

// ---- Quick capture

QuickCaptureController& AppCoordinator::ensureCaptureController()
{
    // Created on first use and kept until releaseCommands. The returned reference is valid only
    // until then, so callers use it at once and do not store it.
    if (!m_captureController) {
        m_captureController = std::make_unique<QuickCaptureController>(m_store, m_activation);
        QPointer self(this);
        // Hands the commands to the capture panel through the controller's own callback, so their
        // shortcuts also work while that panel has the focus.
        m_captureController->onPanelCreated = [self](QuickCapturePanel* panel) {
            if (self)
                self->addCommands(panel);
        };
    }
    return *m_captureController;
}

void AppCoordinator::quickCapture()
{
    ensureCaptureController().toggle();
}

void AppCoordinator::newTaskCapture()
{
    // Commits what is being edited elsewhere before the capture takes over. commandNCapture does
    // the same, but only after it has ruled out pinning.
    flushEditing();
    ensureCaptureController().captureTask(false);
}

void AppCoordinator::newPinnedTaskCapture()
{
    flushEditing();
    ensureCaptureController().captureTask(true);
}

void AppCoordinator::commandNCapture()
{
    // The note command pressed again inside a fresh task capture pins that task instead,
    // without committing anything.
    if (m_captureController && m_captureController->pinFromShortcut())
        return;
    flushEditing();
    ensureCaptureController().captureNote();
}

// ---- Keyboard monitor

void AppCoordinator::installKeyMonitor()
{
    if (m_keyboardMonitor)
        return;
    QPointer self(this);
    m_keyboardMonitor = std::make_unique<EventMonitor>([self](QObject* receiver, QEvent* event) {
        // The QPointer is tested for each event, because the filter could still be called after
        // the coordinator has gone.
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

// Handles two things in turn: the pin switch, which follows the modifiers in any of Velmo's
// non-popup windows, and Ctrl+1 to Ctrl+9, which copy a clip while the clipboard page is in the
// active panel. Returns true only for a key it claims.
bool AppCoordinator::handleKey(QObject* receiver, QKeyEvent* event)
{
    // A key event travels from the window to the focused widget and on to its parents; it is
    // looked at once, where it is first meant to land.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    QWidget* window = widget->window();
    // Menus and other popups keep their own keys, so typing in an open menu neither copies a clip
    // nor touches the pin switch.
    if (window->windowType() == Qt::Popup)
        return false;
    // With no focused widget in the window, the window itself is the target. Without this test a
    // key that the focused widget ignores would be seen again at each parent, and one press could
    // copy a clip more than once.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (widget != target)
        return false;

    // The command modifier is Ctrl in Velmo's windows and Super for the global hot keys;
    // the pin switch of a task capture lasts while either is held.
    if (event->type() != QEvent::ShortcutOverride) {
        Qt::KeyboardModifiers held = event->modifiers();
        const int key = event->key();
        const bool press = event->type() == QEvent::KeyPress;
        // The flag of the key that is itself changing is set from the event type, so the result is
        // the state after the event. Releasing Ctrl while Super is still down leaves MetaModifier
        // set and the pin switch on; releasing Super as well empties the mask and turns it off.
        if (key == Qt::Key_Control)
            held.setFlag(Qt::ControlModifier, press);
        if (key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R)
            held.setFlag(Qt::MetaModifier, press);
        if (!(held & (Qt::ControlModifier | Qt::MetaModifier)) && m_captureController)
            m_captureController->setTaskShortcutContext(false);
    }
    // Releases matter only to the pin switch above. From here on there are only ShortcutOverride
    // and KeyPress, and both must pass the same tests, so that a claimed key is also the one acted
    // on.
    if (event->type() == QEvent::KeyRelease)
        return false;
    // On other pages Ctrl+1 to Ctrl+6 stay with the View menu's commands.
    if (m_navigation->page() != AppPage::clipboard)
        return false;
    if (!panel() || !panel()->isActiveWindow())
        return false;
    // Ctrl alone: Shift, Alt, Super or a keypad digit leave the key to others.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    if (event->key() < Qt::Key_1 || event->key() > Qt::Key_9)
        return false;
    // Qt sends ShortcutOverride before it matches shortcuts, and accepting it makes the key arrive
    // as an ordinary KeyPress. Copying here as well would copy the clip twice for one press.
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed before the View menu's Ctrl+1…6 can take it; the press follows.
        event->accept();
        return true;
    }
    // Qt's digit keys have consecutive codes, so the difference is the digit: Ctrl+3 gives 3,
    // which copyClip takes as the third clip listed.
    copyClip(event->key() - Qt::Key_0);
    // The key counts as handled even if no clip has that number, so Ctrl+5 with four clips listed
    // does nothing and does not open the calendar.
    return true;
}

void AppCoordinator::copyClip(int number)
{
    // Numbered as the page lists them.
    const std::vector<Clip> clips = ClipboardHistoryList::listed(m_store.clips(), m_store.workspace().clipboardSearch);
    // Numbers start at 1 and the vector at 0: with four clips, 4 takes clips[3] and 5 returns
    // without copying.
    if (number < 1 || int(clips.size()) < number)
        return;
    copyClipBack(views(), clips[size_t(number - 1)]);
}

void AppCoordinator::activatePreviousApplication()
{
    // openPage remembers the application that was in front, unless that was Velmo itself. The
    // value is empty when none was found, and then the focus is left where it is.
    if (m_previousApplication)
        m_activation.activate(*m_previousApplication);
}

// ---- Global hot keys

void AppCoordinator::configureShortcuts()
{
    // The old set is given back before a new one is registered.
    m_hotKeys.reset();
    // Leaves after the reset above, so an isolated workspace ends up with no hot keys at all, even
    // if it had some before.
    if (m_isIsolated) {
        m_captureShortcutStatus = QStringLiteral("Global shortcuts are disabled in this isolated test workspace.");
        return;
    }
    const Settings& settings = m_store.settings();
    // The capture keys need both the user's setting and a finished onboarding step: with
    // onboardingVersion at 0 they stay off even if the setting is on.
    const bool commandCapture = settings.captureShortcutsEnabled && settings.onboardingVersion > 0;
    QPointer self(this);
    // Hot keys run commands by id through the registry, so they do exactly what the menu entry
    // does. Each id here must be one that registerCommands adds.
    const auto run = [self](const QString& id) {
        return [self, id] {
            if (self)
                self->m_commands->run(id);
        };
    };
    HotKeyManager::Callbacks callbacks;
    callbacks.clipboard = run(QStringLiteral("toggleClipboard"));
    callbacks.tasks = run(QStringLiteral("menuTasks"));
    callbacks.capture = run(QStringLiteral("quickCapture"));
    callbacks.newTask = run(QStringLiteral("newTaskCapture"));
    callbacks.noteCapture = run(QStringLiteral("commandNCapture"));
    m_hotKeys = std::make_unique<HotKeyManager>(m_environment.hotKeys, std::move(callbacks), commandCapture);

    QString status;
    if (!commandCapture) {
        status = QStringLiteral("Ctrl+Alt+Space opens quick capture.");
    } else if (m_hotKeys->taskShortcutRegistered() && m_hotKeys->noteShortcutRegistered()) {
        status = QStringLiteral("Super+T and Super+N are ready in every app.");
    } else {
        // At least one of the two registrations failed, so the list is not empty. If only Super+T
        // is taken, the text names Super+T alone and the other key still works.
        QStringList failed;
        if (!m_hotKeys->taskShortcutRegistered())
            failed.append(QStringLiteral("Super+T"));
        if (!m_hotKeys->noteShortcutRegistered())
            failed.append(QStringLiteral("Super+N"));
        status = failed.join(QStringLiteral(" and "))
                 + QStringLiteral(" is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.");
    }
    m_captureShortcutStatus = status;
}

// ---- Shutdown

void AppCoordinator::shutdownKeyMonitorAndCapture()
{
    // The key filter goes first, so that no key event reaches the capture controller while it
    // closes. The controller itself stays alive here and is destroyed in releaseCommands.
    m_keyboardMonitor.reset();
    if (m_captureController)
        m_captureController->close();
}

void AppCoordinator::releaseCommands()
{
    // Before the menus go: nothing may reach them while they are destroyed.
    disconnect(m_focusConnection);
    // Both this filter and the hot keys can reach m_captureController or m_commands, so they are
    // removed before either is torn down.
    m_keyboardMonitor.reset();
    m_menuTracking.reset();
    m_commandInstaller.reset();
    m_hotKeys.reset();
    m_captureController.reset();
    m_tray->release();
    // The menus show actions taken from m_commands, so they are destroyed while those actions
    // still exist, and the registry is cleared last.
    m_mainMenu.clear();
    m_commands->clear();
}

void AppCoordinator::shutdownMenusAndHotKeys()
{
    m_menuTracking.reset();
    // Without the filter no Hide event is counted any more. A menu still open at this point would
    // leave the depth above 0 for good, so it is set back by hand.
    m_menuTrackingDepth = 0;
    m_hotKeys.reset();
}

} // namespace velmo
