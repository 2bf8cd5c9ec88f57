#pragma once

#include <QString>
#include <QUuid>

namespace velmo {

class AppCoordinator;

// What a task row does with its task, shared by its handles, buttons and menu. Each first
// commits the open edit; a task that has left the active list meanwhile is left alone.
namespace TaskActions {

inline const QString taskDeletedMessage = QStringLiteral("Task deleted");

// Starts the task, pins it beside the notch and puts the panel away.
void start(AppCoordinator& app, const QUuid& id);
void complete(AppCoordinator& app, const QUuid& id);
// Deletes the task and offers to undo it. `flush` is false when the deletion itself ends an
// edit (an emptied title).
void remove(AppCoordinator& app, const QUuid& id, bool flush = true);

} // namespace TaskActions

} // namespace velmo
