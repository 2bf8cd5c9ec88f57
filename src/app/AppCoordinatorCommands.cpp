// The shell's commands: what each does, and where each sits in the menus, on the windows and
// among the global hot keys. The subsystems' own commands join them by id.
#include "AppCoordinator.h"

#include "CommandRegistry.h"

#include "common/Feature.h"
#include "notes/views/WritingTextView.h"
#include "store/AppStore.h"
#include "ui/PageViews.h"

#include <QAction>
#include <QKeySequence>

#include <algorithm>
#include <limits>

namespace velmo {

namespace {

QString keys(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

QString ctrl(Qt::Key key)
{
    return keys(QKeyCombination(Qt::ControlModifier, key));
}

QString ctrlShift(Qt::Key key)
{
    return keys(Qt::ControlModifier | Qt::ShiftModifier | key);
}

} // namespace

void AppCoordinator::registerCommands()
{
    CommandRegistry& commands = *m_commands;
    if (!commands.isEmpty())
        return;
    QPointer self(this);
    const auto toCoordinator = [self](void (AppCoordinator::*member)()) {
        return [self, member] {
            if (self)
                (self.data()->*member)();
        };
    };
    using Context = FeatureCommand::Context;
    const QString applicationMenu = QStringLiteral("applicationMenu");
    const QString editMenu = QStringLiteral("editMenu");
    const QString viewMenu = QStringLiteral("viewMenu");
    const QString formatMenu = QStringLiteral("formatMenu");
    const QString helpMenu = QStringLiteral("helpMenu");
    const QString pages = QStringLiteral("pages");
    const QString capture = QStringLiteral("capture");
    const QString sectionsGroup = QStringLiteral("sections");
    const auto add = [&](const char* id, const char* title, void (AppCoordinator::*member)(), const QString& shortcut,
                         const QString& menu, const QString& group = {}) {
        return commands.add({.id = QString::fromLatin1(id),
                             .title = QString::fromUtf8(title),
                             .shortcut = shortcut,
                             .run = toCoordinator(member),
                             .menu = menu,
                             .group = group});
    };
    const auto responder = [&](const char* method, const char* title, const QString& shortcut, const QString& menu) {
        commands.addResponder(method, {.title = QString::fromUtf8(title), .shortcut = shortcut, .menu = menu});
    };

    // What the tray item and Ctrl+Alt+V do; in no menu and on no window. First among the hot
    // keys, which are numbered in the order they are added.
    commands.add({.id = QStringLiteral("toggleClipboard"),
                  .title = QStringLiteral("Clipboard"),
                  .run = toCoordinator(&AppCoordinator::toggleClipboard),
                  .context = Context::global,
                  .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_V)});

    // The tray item's menu: the pages and the guide ("statusMenu"), then the main menu's View
    // and Help, then Quit ("statusMenuEnd"). Reached through the tray only; Quit's Ctrl+Q is
    // shown there but lives on the windows.
    const auto tray = [&](const char* id, const char* title, void (AppCoordinator::*member)(),
                          const QString& shortcut = {}, const QString& menu = QStringLiteral("statusMenu")) {
        commands.add({.id = QString::fromLatin1(id),
                      .title = QString::fromUtf8(title),
                      .shortcut = shortcut,
                      .run = toCoordinator(member),
                      .menu = menu,
                      .context = Context::global});
    };
    // A section's command: the Tasks page on that section.
    const auto showSection = [self](WorkspaceSection section) {
        return [self, section] {
            if (self)
                self->openSection(section);
        };
    };
    const std::vector<WorkspaceSectionRecord>& sections = m_pages.sections();
    tray("statusClipboard", "Clipboard", &AppCoordinator::menuClipboard);
    tray("statusTasks", "Tasks and Notes", &AppCoordinator::menuTasks);
    for (const WorkspaceSectionRecord& section : sections) {
        if (!section.trayCommand.isEmpty())
            commands.add({.id = section.trayCommand,
                          .title = section.title,
                          .run = showSection(section.id),
                          .menu = QStringLiteral("statusMenu"),
                          .context = Context::global});
    }
    tray("statusSettings", "Settings", &AppCoordinator::menuSettings);
    tray("statusGuide", "Quick start guide", &AppCoordinator::showGuide);
    tray("statusQuit", "Quit Velmo", &AppCoordinator::quit, ctrl(Qt::Key_Q), QStringLiteral("statusMenuEnd"));

    add("menuClipboard", "Clipboard", &AppCoordinator::menuClipboard, {}, applicationMenu, pages);
    commands.add({.id = QStringLiteral("menuTasks"),
                  .title = QStringLiteral("Tasks and Notes"),
                  .run = toCoordinator(&AppCoordinator::menuTasks),
                  .menu = applicationMenu,
                  .group = pages,
                  .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_T)});
    for (const WorkspaceSectionRecord& section : sections) {
        if (!section.applicationMenuCommand.isEmpty())
            commands.add({.id = section.applicationMenuCommand,
                          .title = section.title,
                          .run = showSection(section.id),
                          .menu = applicationMenu,
                          .group = pages});
    }
    add("menuSettings", "Settings…", &AppCoordinator::menuSettings, ctrl(Qt::Key_Comma), applicationMenu, pages);
    add("hideInterface", "Hide Velmo", &AppCoordinator::hideInterface, ctrl(Qt::Key_H), applicationMenu);
    add("quit", "Quit Velmo", &AppCoordinator::quit, ctrl(Qt::Key_Q), applicationMenu);

    responder("undo", "Undo", ctrl(Qt::Key_Z), editMenu);
    responder("redo", "Redo", ctrlShift(Qt::Key_Z), editMenu);
    responder("cut", "Cut", ctrl(Qt::Key_X), editMenu);
    responder("copy", "Copy", ctrl(Qt::Key_C), editMenu);
    responder("paste", "Paste", ctrl(Qt::Key_V), editMenu);
    responder("selectAll", "Select All", ctrl(Qt::Key_A), editMenu);

    // Super+T and Super+N also reach them from any application, once the user asks for it.
    commands.add({.id = QStringLiteral("newTaskCapture"),
                  .title = QStringLiteral("New task…"),
                  .shortcut = ctrl(Qt::Key_T),
                  .run = toCoordinator(&AppCoordinator::newTaskCapture),
                  .menu = viewMenu,
                  .group = capture,
                  .hotKey = keys(QKeyCombination(Qt::MetaModifier, Qt::Key_T)),
                  .hotKeyOptIn = true});
    commands.add({.id = QStringLiteral("commandNCapture"),
                  .title = QStringLiteral("New note…"),
                  .shortcut = ctrl(Qt::Key_N),
                  .run = toCoordinator(&AppCoordinator::commandNCapture),
                  .menu = viewMenu,
                  .group = capture,
                  .hotKey = keys(QKeyCombination(Qt::MetaModifier, Qt::Key_N)),
                  .hotKeyOptIn = true});
    add("newPinnedTaskCapture", "New task and pin…", &AppCoordinator::newPinnedTaskCapture, {}, viewMenu, capture);
    // The sections and the pages that have a number key, in the order of their keys (Ctrl+1
    // the task list, Ctrl+2 the notes, Ctrl+3 the Clipboard page, …).
    std::vector<FeatureCommand> numbered = {
        // The application menu's "Clipboard" with a shortcut.
        {.id = QStringLiteral("viewClipboard"),
         .title = QStringLiteral("Clipboard"),
         .shortcut = ctrl(Qt::Key_3),
         .run = toCoordinator(&AppCoordinator::menuClipboard)},
        {.id = QStringLiteral("keyboardHistory"),
         .title = QStringLiteral("Completed"),
         .shortcut = ctrl(Qt::Key_4),
         .run = toCoordinator(&AppCoordinator::keyboardHistory)},
    };
    for (const WorkspaceSectionRecord& section : sections) {
        if (!section.command.isEmpty())
            numbered.push_back({.id = section.command,
                                .title = section.title,
                                .shortcut = section.shortcut,
                                .run = showSection(section.id)});
    }
    const auto keyOf = [](const FeatureCommand& command) {
        const QKeySequence sequence = QKeySequence::fromString(command.shortcut, QKeySequence::PortableText);
        return sequence.isEmpty() ? std::numeric_limits<int>::max() : sequence[0].toCombined();
    };
    std::stable_sort(numbered.begin(), numbered.end(),
                     [&](const FeatureCommand& a, const FeatureCommand& b) { return keyOf(a) < keyOf(b); });
    for (FeatureCommand& command : numbered) {
        command.menu = viewMenu;
        command.group = sectionsGroup;
        commands.add(std::move(command));
    }
    add("searchEverything", "Search everything…", &AppCoordinator::searchEverything, ctrl(Qt::Key_F), viewMenu,
        sectionsGroup);
    commands.add({.id = QStringLiteral("quickCapture"),
                  .title = QStringLiteral("Quick capture…"),
                  .run = toCoordinator(&AppCoordinator::quickCapture),
                  .menu = viewMenu,
                  .group = sectionsGroup,
                  .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_Space)});

    // The note body takes these keys itself, so that they keep their place among typed letters.
    responder("velmoBold", "Bold", keys(WritingTextView::boldKey), formatMenu);
    responder("velmoHeading", "Heading", {}, formatMenu);
    responder("velmoBody", "Body", {}, formatMenu);
    responder("velmoChecklist", "Checklist", keys(WritingTextView::checklistKey), formatMenu);

    add("showGuide", "Quick start guide", &AppCoordinator::showGuide, {}, helpMenu);
    // Without a configured website there is nowhere to go.
    const bool hasWebsite = m_environment.website.isValid() && !m_environment.website.isEmpty();
    commands.add({.id = QStringLiteral("onlineGuide"),
                  .title = QStringLiteral("Online guide"),
                  .run = toCoordinator(&AppCoordinator::onlineGuide),
                  .menu = helpMenu,
                  .enabled = [hasWebsite] { return hasWebsite; }});

    // What the subsystems contribute, by their own identifiers; a View command with no group
    // of its own joins the sections.
    for (const auto& feature : m_features)
        for (FeatureCommand command : feature->commands()) {
            if (command.menu == viewMenu && command.group.isEmpty())
                command.group = sectionsGroup;
            commands.add(std::move(command));
        }
}

// ---- What the commands do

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

void AppCoordinator::searchEverything()
{
    flushEditing();
    if (!panel() || !panel()->isVisible())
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
    m_store.settings().update([](Settings& s) { s.taskPinEnabled = false; });
    dismissPanel();
}

void AppCoordinator::quit()
{
    if (m_environment.requestQuit)
        m_environment.requestQuit();
}

void AppCoordinator::toggleClipboard()
{
    if (panel() && panel()->isVisible() && m_navigation->page() == AppPage::clipboard)
        closePanel();
    else
        openPage(AppPage::clipboard, {.captureSize = true});
}

} // namespace velmo
