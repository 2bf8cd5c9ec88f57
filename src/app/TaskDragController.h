#pragma once

#include "ui/TaskDragging.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class AppStore;
class EditingSessions;

// Reordering the task list: which task is dragged, the order it started from (to put back on
// a cancel), and the keyboard's moves. Each finished move is saved at once.
class TaskDragController final : public TaskDragging {
    Q_OBJECT
public:
    TaskDragController(AppStore& store, EditingSessions& editing, QObject* parent = nullptr);

    std::optional<QUuid> draggingTaskID() const override { return m_draggingTaskID; }
    bool beginTaskDrag(const QUuid& id) override;
    void reorderDraggedTask(const QUuid& targetID) override;
    void endTaskDrag(bool cancelled) override;
    void moveTaskByKeyboard(const QUuid& id, int offset) override;

private:
    void setDraggingTaskID(const std::optional<QUuid>& id);

    AppStore& m_store;
    EditingSessions& m_editing;
    std::optional<QUuid> m_draggingTaskID;
    std::vector<QUuid> m_taskOrderBeforeDrag;
};

} // namespace velmo
