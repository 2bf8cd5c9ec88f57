/*
 * Reorders tasks directly in the store's list while a drag is under way, and remembers the
 * starting order so that a cancel can rebuild it. A drag runs from beginTaskDrag() through any
 * number of reorderDraggedTask() calls to endTaskDrag(), which saves once. The dragged task's id
 * marks a drag as running: a second one is refused, and reorder and end calls do nothing without
 * it. Keyboard moves stand apart from this state and save by themselves.
 */
#include "TaskDragController.h"

#include "store/AppStore.h"
#include "ui/EditingSessions.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace velmo {

TaskDragController::TaskDragController(AppStore& store, EditingSessions& editing, QObject* parent)
    : TaskDragging(parent)
    , m_store(store)
    , m_editing(editing)
{}

void TaskDragController::setDraggingTaskID(const std::optional<QUuid>& id)
{
    if (m_draggingTaskID == id)
        return;
    m_draggingTaskID = id;
    Q_EMIT draggingTaskIDChanged();
}

bool TaskDragController::beginTaskDrag(const QUuid& id)
{
    // Pending edits are flushed before the list is read, even if the drag is then refused.
    m_editing.flushEditing();
    if (m_draggingTaskID)
        return false;
    const auto& tasks = m_store.tasks().list();
    if (std::none_of(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; }))
        return false;
    m_taskOrderBeforeDrag.clear();
    for (const FocusTask& task : tasks)
        m_taskOrderBeforeDrag.push_back(task.id);
    setDraggingTaskID(id);
    return true;
}

namespace {

qsizetype indexOf(const std::vector<FocusTask>& tasks, const QUuid& id)
{
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; });
    return it == tasks.end() ? -1 : qsizetype(it - tasks.begin());
}

} // namespace

void TaskDragController::reorderDraggedTask(const QUuid& targetID)
{
    if (!m_draggingTaskID || *m_draggingTaskID == targetID)
        return;
    const auto& tasks = m_store.tasks().list();
    const qsizetype source = indexOf(tasks, *m_draggingTaskID);
    const qsizetype target = indexOf(tasks, targetID);
    // Either task may have been removed since the drag began.
    if (source < 0 || target < 0)
        return;
    // Landing on the target's index puts the task after the target when it moved down and
    // before it when it moved up.
    m_store.tasks().move(*m_draggingTaskID, target);
}

void TaskDragController::endTaskDrag(bool cancelled)
{
    if (!m_draggingTaskID)
        return;
    if (cancelled) {
        // Tasks that existed at the start go back to their order; tasks added since follow
        // in their current order; tasks removed since stay removed.
        QHash<QUuid, qsizetype> remembered;
        for (qsizetype i = 0; i < qsizetype(m_taskOrderBeforeDrag.size()); ++i)
            remembered.insert(m_taskOrderBeforeDrag[size_t(i)], i);
        // Ids are copied out first, because the moves below change the list that `tasks` refers
        // to.
        std::vector<std::pair<qsizetype, QUuid>> keyed;
        const auto& tasks = m_store.tasks().list();
        for (qsizetype i = 0; i < qsizetype(tasks.size()); ++i) {
            const QUuid& id = tasks[size_t(i)].id;
            // A task added since gets a key past all remembered ones. If A, B, C became C, D, A,
            // the keys are 2, 4 and 0, which gives A, C, D.
            keyed.emplace_back(remembered.value(id, qsizetype(m_taskOrderBeforeDrag.size()) + i), id);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Filling from the front leaves settled places alone: the task for place i still sits at i
        // or later.
        for (qsizetype i = 0; i < qsizetype(keyed.size()); ++i)
            m_store.tasks().move(keyed[size_t(i)].second, i);
    }
    setDraggingTaskID(std::nullopt);
    m_taskOrderBeforeDrag.clear();
    // A cancelled drag is saved too, since its reorders had already changed the store's list.
    m_store.save();
}

void TaskDragController::moveTaskByKeyboard(const QUuid& id, int offset)
{
    m_editing.flushEditing();
    const auto& tasks = m_store.tasks().list();
    const qsizetype i = indexOf(tasks, id);
    if (i < 0)
        return;
    const qsizetype j = i + offset;
    // A move past either end is ignored; it neither wraps around nor stops at the edge.
    if (j < 0 || j >= qsizetype(tasks.size()) || j == i)
        return;
    // A swap: the task at j takes the place the moved task leaves.
    const QUuid other = tasks[size_t(j)].id;
    // With A, B, C, D, moving A by 2 gives B, C, A, D; putting C at 0 then gives C, B, A, D. For
    // neighbours the first move is already the whole swap.
    m_store.tasks().move(id, j);
    m_store.tasks().move(other, i);
    m_store.save();
}

} // namespace velmo

#include "moc_TaskDragController.cpp"
