#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace velmo {

// Reordering the task list by dragging a row or from the keyboard.
class TaskDragging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QUuid> draggingTaskID() const = 0;
    // Returns false when no drag can start now.
    virtual bool beginTaskDrag(const QUuid& id) = 0;
    // Moves the dragged task onto the row of `targetID`: after it when moving down, before it
    // when moving up.
    virtual void reorderDraggedTask(const QUuid& targetID) = 0;
    // A cancelled drag puts the order back as it was.
    virtual void endTaskDrag(bool cancelled) = 0;
    // Exchanges the task with the one `offset` places away.
    virtual void moveTaskByKeyboard(const QUuid& id, int offset) = 0;

Q_SIGNALS:
    void draggingTaskIDChanged();
};

} // namespace velmo
