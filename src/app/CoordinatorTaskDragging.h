/*
 * Forwards a task drag from the views to the coordinator, which holds the dragged task's id; this
 * object keeps no drag state of its own.
 */
#pragma once

#include "AppCoordinator.h"

#include "ui/TaskDragging.h"

namespace velmo {

// Task reordering as the views see it, answered by the coordinator.
class CoordinatorTaskDragging final : public TaskDragging {
public:
    explicit CoordinatorTaskDragging(AppCoordinator& app) : TaskDragging(&app), m_app(app)
    {
        connect(&app, &AppCoordinator::draggingTaskIDChanged, this, &TaskDragging::draggingTaskIDChanged);
    }

    std::optional<QUuid> draggingTaskID() const override { return m_app.draggingTaskID(); }
    // The coordinator's answer is handed back, so the caller can tell whether the drag began
    // before it goes on to reorder or end it.
    bool beginTaskDrag(const QUuid& id) override { return m_app.beginTaskDrag(id); }
    void reorderDraggedTask(const QUuid& targetID) override { m_app.reorderDraggedTask(targetID); }
    void endTaskDrag(bool cancelled) override { m_app.endTaskDrag(cancelled); }
    void moveTaskByKeyboard(const QUuid& id, int offset) override { m_app.moveTaskByKeyboard(id, offset); }

private:
    AppCoordinator& m_app;
};

} // namespace velmo
