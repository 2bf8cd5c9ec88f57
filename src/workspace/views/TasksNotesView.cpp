/*
 * Keeps one pane per workspace section over the same rectangle, with the selected one visible. The
 * constructor makes the panes from the registered sections, giving the task list ready made and
 * the others as a function that builds their content. After that, each change of the selected
 * section runs showSelected, which switches visibility and rebuilds no pane.
 */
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
    const auto content = [&app](const WorkspaceSectionRecord& record) {
        // The id and title are copied, so the function does not depend on the record when it runs
        // later; app is held by reference and must outlive it.
        return [&app, section = record.id, title = record.title]() -> QWidget* {
            if (QWidget* made = app.pages().makeSection(section, app, nullptr))
                return made;
            return new SectionPlaceholder(title);
        };
    };
    const WorkspaceSection selected = app.navigation().selectedSection();
    for (const WorkspaceSectionRecord& record : app.pages().sections()) {
        const bool shown = record.id == selected;
        // The task list is the page's own, built with it.
        auto* pane = record.id == WorkspaceSection::tasks ? new WorkspacePaneView(m_taskList, shown, false, this)
                                                          : new WorkspacePaneView(content(record), shown, false, this);
        m_panes.emplace_back(record.id, pane);
    }
    // Without a tasks record the list built above would have no pane, so one is put first.
    if (!pane(WorkspaceSection::tasks))
        m_panes.emplace(m_panes.begin(), WorkspaceSection::tasks,
                        new WorkspacePaneView(m_taskList, selected == WorkspaceSection::tasks, false, this));
    connect(&app.navigation(), &Navigation::selectedSectionChanged, this, &TasksNotesView::showSelected);
}

WorkspacePaneView* TasksNotesView::pane(WorkspaceSection section) const
{
    for (const auto& [id, pane] : m_panes) {
        if (id == section)
            return pane;
    }
    return nullptr;
}

void TasksNotesView::showSelected()
{
    if (!m_app)
        return;
    // Hide first, so the focus leaves the old pane before the new one appears.
    const WorkspaceSection selected = m_app->navigation().selectedSection();
    for (const auto& [id, pane] : m_panes) {
        if (id != selected)
            pane->setPaneVisible(false);
    }
    // A selected section that has no pane leaves the page empty, as the others are already hidden.
    if (WorkspacePaneView* shown = pane(selected))
        shown->setPaneVisible(true);
}

void TasksNotesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden panes are sized too, so a pane already fits when it is selected.
    for (const auto& [id, pane] : m_panes)
        pane->setPaneGeometry(rect());
}

} // namespace velmo

#include "moc_TasksNotesView.cpp"
