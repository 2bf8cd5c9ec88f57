// The shared state of a task drag: which task is dragged and the order it started from.
#include "AppCoordinator.h"

#include "store/AppStore.h"

#include <algorithm>

namespace velmo {

void AppCoordinator::setDraggingTaskID(const std::optional<QUuid>& id)
{
    if (m_draggingTaskID == id)
        return;
    m_draggingTaskID = id;
    Q_EMIT draggingTaskIDChanged();
}

bool AppCoordinator::beginTaskDrag(const QUuid& id)
{
    flushEditing();
    if (m_draggingTaskID)
        return false;
    const auto& tasks = m_store.tasks();
    if (std::none_of(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; }))
        return false;
    m_taskOrderBeforeDrag.clear();
    for (const FocusTask& task : tasks)
        m_taskOrderBeforeDrag.push_back(task.id);
    setDraggingTaskID(id);
    return true;
}

void AppCoordinator::endTaskDrag(bool cancelled)
{
    if (!m_draggingTaskID)
        return;
    // The list only changes at a drop, and the store has no reordering yet, so a cancelled
    // drag has no order to put back.
    Q_UNUSED(cancelled);
    setDraggingTaskID(std::nullopt);
    m_taskOrderBeforeDrag.clear();
    m_store.save();
}

} // namespace velmo
