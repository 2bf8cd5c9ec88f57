#include "TasksNotesView.h"

#include "SectionPlaceholder.h"
#include "TaskListPane.h"
#include "WorkspacePaneView.h"

#include "ui/Navigation.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

namespace velmo {

TasksNotesView::TasksNotesView(AppStore& store, ViewContext& app, QWidget* parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("tasksNotesView"));
    m_taskList = new TaskListPane(store, app);
    // The other sections come from their subsystems, made when first shown; a placeholder
    // stands in for one not built.
    const auto section = [&app](WorkspaceSection section, const QString& title) {
        return [&app, section, title]() -> QWidget* {
            if (QWidget* content = app.pages().makeSection(section, app, nullptr))
                return content;
            return new SectionPlaceholder(title);
        };
    };
    const size_t selected = size_t(app.navigation().selectedSection());
    const size_t tasks = size_t(WorkspaceSection::tasks);
    m_panes[tasks] = new WorkspacePaneView(m_taskList, selected == tasks, false, this);
    const std::pair<WorkspaceSection, QString> others[] = {
        {WorkspaceSection::notes, QStringLiteral("Notes")},
        {WorkspaceSection::calendar, QStringLiteral("Calendar")},
        {WorkspaceSection::recordings, QStringLiteral("Recordings")}};
    for (const auto& [id, title] : others)
        m_panes[size_t(id)] = new WorkspacePaneView(section(id, title), selected == size_t(id), false, this);
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, &TasksNotesView::showSelected);
}

void TasksNotesView::showSelected()
{
    if (!m_app)
        return;
    // Hide first, so the focus leaves the old pane before the new one appears.
    const size_t selected = size_t(m_app->navigation().selectedSection());
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (i != selected)
            m_panes[i]->setPaneVisible(false);
    m_panes[selected]->setPaneVisible(true);
}

void TasksNotesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (WorkspacePaneView* pane : m_panes)
        pane->setPaneGeometry(rect());
}

} // namespace velmo

#include "moc_TasksNotesView.cpp"
