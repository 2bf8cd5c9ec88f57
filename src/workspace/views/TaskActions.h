#pragma once

#include <QString>
#include <QUuid>

namespace velmo {

class ViewContext;

// What a task row does with its task, shared by its handles, buttons and menu. Each first
// commits the open edit; a task that has left the active list meanwhile is left alone.
// They take the task's id by value: the store changes they make update the row that asked,
// so nothing of the row may be read once they have begun.
namespace TaskActions {

inline const QString taskDeletedMessage = QStringLiteral("Task deleted");

// Starts the task, pins it beside the notch and puts the panel away.
void start(ViewContext& app, QUuid id);
void complete(ViewContext& app, QUuid id);
// Deletes the task and offers to undo it. `flush` is false when the deletion itself ends an
// edit (an emptied title).
void remove(ViewContext& app, QUuid id, bool flush = true);

} // namespace TaskActions

} // namespace velmo
