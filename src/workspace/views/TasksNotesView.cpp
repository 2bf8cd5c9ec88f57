#include "TasksNotesView.h"

#include "SectionPlaceholder.h"
#include "TaskListPane.h"
#include "WorkspacePaneView.h"

#include "ui/Navigation.h"
#include "ui/ViewContext.h"

namespace velmo {

TasksNotesView::TasksNotesView(AppStore& store, ViewContext& app, QWidget* parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("tasksNotesView"));
    m_taskList = new TaskListPane(store, app);
    // Notes, calendar and recordings get their own panes later.
    QWidget* contents[] = {m_taskList, new SectionPlaceholder(QStringLiteral("Notes")),
                           new SectionPlaceholder(QStringLiteral("Calendar")),
                           new SectionPlaceholder(QStringLiteral("Recordings"))};
    for (size_t i = 0; i < m_panes.size(); ++i)
        m_panes[i] = new WorkspacePaneView(contents[i], size_t(app.navigation().selectedSection()) == i, false, this);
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
