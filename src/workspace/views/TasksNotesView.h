#pragma once

#include "ui/AppPage.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace velmo {

class ViewContext;
class AppStore;
class TaskListPane;
class WorkspacePaneView;

// The Tasks page: a pane for each registered section, layered on one another, exactly one
// shown. A section's content is built when it is first shown, once, and only hidden while
// another section is selected.
class TasksNotesView : public QWidget {
    Q_OBJECT

public:
    TasksNotesView(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    // The pane of a registered section; null for another.
    WorkspacePaneView* pane(WorkspaceSection section) const;
    TaskListPane* taskList() const { return m_taskList; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelected();

    QPointer<ViewContext> m_app;
    TaskListPane* m_taskList = nullptr;
    // In the sections' order.
    std::vector<std::pair<WorkspaceSection, WorkspacePaneView*>> m_panes;
};

} // namespace velmo
