/*
 * Turns a row's request into a store change, followed by what the panel host or the message area
 * must do about it.
 */
#include "TaskActions.h"

#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/EditingSessions.h"
#include "ui/Messages.h"
#include "ui/ViewContext.h"

#include <algorithm>

namespace velmo::TaskActions {

namespace {

bool isOpen(const AppStore& store, const QUuid& id)
{
    const auto& tasks = store.tasks().list();
    return std::any_of(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; });
}

} // namespace

void start(ViewContext& app, QUuid id)
{
    app.editing().flushEditing();
    AppStore& store = app.store();
    // Asked only after the flush, because committing an edit can itself change the list.
    if (!isOpen(store, id))
        return;
    store.tasks().start(id);
    store.tasks().pin(id);
    app.host().suppressNotchHover();
    app.host().dismissPanel();
}

void complete(ViewContext& app, QUuid id)
{
    app.editing().flushEditing();
    AppStore& store = app.store();
    if (!isOpen(store, id))
        return;
    store.tasks().complete(id);
    app.host().synchronizePin();
}

void remove(ViewContext& app, QUuid id, bool flush)
{
    if (flush)
        app.editing().flushEditing();
    AppStore& store = app.store();
    // The removal reports whether the task was still there, so isOpen is not needed here.
    const std::optional<DeletedTask> deleted = store.tasks().remove(id);
    if (!deleted)
        return;
    // The undo holds its own copy of the record, as `deleted` ends with this call.
    app.messages().notifyUndo(taskDeletedMessage,
                              [&store, record = *deleted] { store.tasks().restoreDeleted(record); });
}

} // namespace velmo::TaskActions
