/*
 * Carries out task commands against the store and the coordinator. Open edits are flushed before
 * the task is looked up, because the flush itself can change the list.
 */
#include "TaskActions.h"

#include "app/AppCoordinator.h"
#include "store/AppStore.h"

#include <algorithm>

namespace velmo::TaskActions {

namespace {

bool isOpen(const AppStore& store, const QUuid& id)
{
    const auto& tasks = store.tasks();
    return std::any_of(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; });
}

} // namespace

void start(AppCoordinator& app, QUuid id)
{
    app.flushEditing();
    AppStore& store = app.store();
    if (!isOpen(store, id))
        return;
    store.startTask(id);
    store.pinTask(id);
    app.suppressNotchHover();
    app.dismissPanel();
}

void complete(AppCoordinator& app, QUuid id)
{
    app.flushEditing();
    AppStore& store = app.store();
    if (!isOpen(store, id))
        return;
    store.completeTask(id);
    app.synchronizePin();
}

void remove(AppCoordinator& app, QUuid id, bool flush)
{
    // Without the flush, the caller's own edit is already ending.
    if (flush)
        app.flushEditing();
    AppStore& store = app.store();
    const std::optional<DeletedTask> deleted = store.removeTask(id);
    if (!deleted)
        return;
    // The callback keeps its own copy of the record but only a reference to the store, which must
    // outlive the undo offer.
    app.notifyUndo(taskDeletedMessage, [&store, record = *deleted] { store.restoreDeletedTask(record); });
}

} // namespace velmo::TaskActions
