// Where the commands sit in the menus, on the windows and among the global hot keys. The
// features and the quick capture contribute theirs; the shell adds the Edit and Format menus'
// commands for the focused widget, the sections' commands from their records, and hiding and
// quitting Velmo.
#include "AppCoordinator.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "HotKeyManager.h"
#include "MainMenu.h"
#include "QuickCaptureController.h"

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

// The View menu's sections and pages stand after its other groups, by their keys.
constexpr int viewSectionsOrder = 2000;

} // namespace

void AppCoordinator::registerCommands()
{
    CommandRegistry& commands = *m_commands;
    if (!commands.isEmpty())
        return;
    QPointer self(this);
    const QString applicationMenu = QStringLiteral("applicationMenu");
    const QString editMenu = QStringLiteral("editMenu");
    const QString viewMenu = QStringLiteral("viewMenu");
    const QString formatMenu = QStringLiteral("formatMenu");
    const QString statusMenu = QStringLiteral("statusMenu");
    const QString sectionsGroup = QStringLiteral("sections");
    const auto responder = [&](const char* method, const char* title, const QString& shortcut, const QString& menu) {
        commands.addResponder(method, {.title = QString::fromUtf8(title), .shortcut = shortcut, .menu = menu});
    };

    responder("undo", "Undo", ctrl(Qt::Key_Z), editMenu);
    responder("redo", "Redo", ctrlShift(Qt::Key_Z), editMenu);
    responder("cut", "Cut", ctrl(Qt::Key_X), editMenu);
    responder("copy", "Copy", ctrl(Qt::Key_C), editMenu);
    responder("paste", "Paste", ctrl(Qt::Key_V), editMenu);
    responder("selectAll", "Select All", ctrl(Qt::Key_A), editMenu);
    // The note body takes these keys itself, so that they keep their place among typed letters.
    responder("velmoBold", "Bold", keys(WritingTextView::boldKey), formatMenu);
    responder("velmoHeading", "Heading", {}, formatMenu);
    responder("velmoBody", "Body", {}, formatMenu);
    responder("velmoChecklist", "Checklist", keys(WritingTextView::checklistKey), formatMenu);

    std::vector<FeatureCommand> placed;
    // Hiding and quitting Velmo close the application menu; Quit also ends the tray's menu,
    // where its Ctrl+Q is shown but lives on the windows.
    const auto quit = [self] {
        if (self && self->m_environment.requestQuit)
            self->m_environment.requestQuit();
    };
    placed.push_back({.id = QStringLiteral("statusQuit"),
                      .title = QStringLiteral("Quit Velmo"),
                      .shortcut = ctrl(Qt::Key_Q),
                      .run = quit,
                      .menu = QStringLiteral("statusMenuEnd"),
                      .context = FeatureCommand::Context::global,
                      .order = 1000});
    placed.push_back({.id = QStringLiteral("hideInterface"),
                      .title = QStringLiteral("Hide Velmo"),
                      .shortcut = ctrl(Qt::Key_H),
                      .run =
                          [self] {
                              if (!self)
                                  return;
                              // The pins at the notch go with the panel.
                              self->flushEditing();
                              self->m_store.settings().update([](Settings& s) { s.taskPinEnabled = false; });
                              self->dismissPanel();
                          },
                      .menu = applicationMenu,
                      .order = 1000});
    placed.push_back({.id = QStringLiteral("quit"),
                      .title = QStringLiteral("Quit Velmo"),
                      .shortcut = ctrl(Qt::Key_Q),
                      .run = quit,
                      .menu = applicationMenu,
                      .order = 1000});

    // A section's commands show the Tasks page on that section: in the View menu by its keys,
    // and where its record asks, among the pages of the tray's menu and the application menu.
    for (const WorkspaceSectionRecord& section : m_pages.sections()) {
        const auto show = [self, id = section.id] {
            if (self)
                self->openSection(id);
        };
        const int order = 300 + section.order;
        if (!section.trayCommand.isEmpty())
            placed.push_back({.id = section.trayCommand,
                              .title = section.title,
                              .run = show,
                              .menu = statusMenu,
                              .context = FeatureCommand::Context::global,
                              .order = order});
        if (!section.applicationMenuCommand.isEmpty())
            placed.push_back({.id = section.applicationMenuCommand,
                              .title = section.title,
                              .run = show,
                              .menu = applicationMenu,
                              .group = QStringLiteral("pages"),
                              .order = order});
        if (!section.command.isEmpty())
            placed.push_back({.id = section.command,
                              .title = section.title,
                              .shortcut = section.shortcut,
                              .run = show,
                              .menu = viewMenu});
    }

    for (FeatureCommand& command : m_captureController->commands([self] {
             if (self)
                 self->flushEditing();
         }))
        placed.push_back(std::move(command));
    for (const auto& feature : m_features)
        for (FeatureCommand& command : feature->commands())
            placed.push_back(std::move(command));

    // A View command with no group of its own joins the sections, which stand by their keys
    // (Ctrl+1 the task list, Ctrl+2 the notes, Ctrl+3 the Clipboard page, …), those without
    // keys after them.
    std::vector<FeatureCommand*> view;
    for (FeatureCommand& command : placed) {
        if (command.menu != viewMenu || !(command.group.isEmpty() || command.group == sectionsGroup))
            continue;
        command.group = sectionsGroup;
        view.push_back(&command);
    }
    const auto keyOf = [](const FeatureCommand* command) {
        const QKeySequence sequence = QKeySequence::fromString(command->shortcut, QKeySequence::PortableText);
        return sequence.isEmpty() ? std::numeric_limits<int>::max() : sequence[0].toCombined();
    };
    std::stable_sort(view.begin(), view.end(),
                     [&](const FeatureCommand* a, const FeatureCommand* b) { return keyOf(a) < keyOf(b); });
    int next = viewSectionsOrder;
    for (FeatureCommand* command : view)
        command->order = next++;

    std::stable_sort(placed.begin(), placed.end(),
                     [](const FeatureCommand& a, const FeatureCommand& b) { return a.order < b.order; });
    for (FeatureCommand& command : placed)
        commands.add(std::move(command));
}

void AppCoordinator::releaseCommands()
{
    // Before the menus go: nothing may reach them while they are destroyed.
    m_keyboardMonitor.reset();
    m_menuTracker.stop();
    m_hotKeys.reset();
    m_captureController.reset();
    m_tray->release();
    m_mainMenu->release();
    m_commands->clear();
}

void AppCoordinator::shutdownMenusAndHotKeys()
{
    m_menuTracker.stop();
    m_hotKeys.reset();
}

} // namespace velmo
