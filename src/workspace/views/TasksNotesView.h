#pragma once

#include "ui/AppPage.h"

#include <QPointer>
#include <QWidget>

#include <array>

namespace velmo {

class ViewContext;
class AppStore;
class TaskListPane;
class WorkspacePaneView;

// The Tasks page: the four section panes layered on one another, exactly one shown. A
// section's content is built when it is first shown, once, and only hidden while another
// section is selected.
class TasksNotesView : public QWidget {
    Q_OBJECT

public:
    TasksNotesView(AppStore& store, ViewContext& app, QWidget* parent = nullptr);

    WorkspacePaneView* pane(WorkspaceSection section) const { return m_panes[size_t(section)]; }
    TaskListPane* taskList() const { return m_taskList; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelected();

    QPointer<ViewContext> m_app;
    TaskListPane* m_taskList = nullptr;
    std::array<WorkspacePaneView*, 4> m_panes{};
};

} // namespace velmo
