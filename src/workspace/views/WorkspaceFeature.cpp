/*
 * Describes the workspace's menu entries and keys as commands and runs the global search.
 * commands() only returns descriptions; their actions run later and call the navigation or
 * searchEverything(). Those actions hold a pointer to the navigation or to this feature, so both
 * must outlive the returned commands.
 */
#include "WorkspaceFeature.h"

#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/FeatureContext.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include <QKeySequence>

namespace velmo {

WorkspaceFeature::WorkspaceFeature(const FeatureContext& context) : m_context(context) {}

std::vector<FeatureCommand> WorkspaceFeature::commands() const
{
    Navigation* navigation = &m_context.navigation;
    // Returns a closure that holds copies of the pointer and the page, so it stays usable after
    // commands() has returned.
    const auto open = [navigation](AppPage page) {
        return [navigation, page] { navigation->openPage(page, {.captureSize = true}); };
    };
    // Portable text does not depend on the user's language or platform: Control with Key_4 becomes
    // "Ctrl+4".
    const auto keys = [](QKeyCombination combination) {
        return QKeySequence(combination).toString(QKeySequence::PortableText);
    };
    // After the Clipboard among the pages of the tray's menu and the application menu.
    return {{.id = QStringLiteral("statusTasks"),
             .title = QStringLiteral("Tasks and Notes"),
             .run = open(AppPage::tasks),
             .menu = QStringLiteral("statusMenu"),
             .context = FeatureCommand::Context::global,
             .order = 200},
            {.id = QStringLiteral("menuTasks"),
             .title = QStringLiteral("Tasks and Notes"),
             .run = open(AppPage::tasks),
             .menu = QStringLiteral("applicationMenu"),
             .group = QStringLiteral("pages"),
             .hotKey = keys(Qt::ControlModifier | Qt::AltModifier | Qt::Key_T),
             .order = 200},
            {.id = QStringLiteral("keyboardHistory"),
             .title = QStringLiteral("Completed"),
             .shortcut = keys(QKeyCombination(Qt::ControlModifier, Qt::Key_4)),
             .run = open(AppPage::history),
             .menu = QStringLiteral("viewMenu")},
            {.id = QStringLiteral("searchEverything"),
             .title = QStringLiteral("Search everything…"),
             .shortcut = keys(QKeyCombination(Qt::ControlModifier, Qt::Key_F)),
             .run = [this] { searchEverything(); },
             .menu = QStringLiteral("viewMenu")}};
}

void WorkspaceFeature::searchEverything() const
{
    // The sheet searches the store, so the edit is committed first and can be found at once.
    m_context.editing.flushEditing();
    // The sheet lies over the dashboard, so a page has to be open before the search is presented.
    if (!m_context.views.host().isDashboardShown())
        m_context.navigation.openPage(AppPage::tasks, {.captureSize = true});
    m_context.navigation.setSearchPresented(true);
}

} // namespace velmo
