// The completed tasks: returning one to the open list, correcting a record's time.
#include "HistoryStore.h"

#include "AppStore.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double longestDuration = 31'536'000; // 365 days

} // namespace

HistoryStore::HistoryStore(AppStore& store) : m_store(store) {}

const std::vector<FocusTask>& HistoryStore::list() const
{
    m_store.finishReading();
    return m_store.m_completedTasks;
}

void HistoryStore::restore(const QUuid& id)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfCompletedTask(id);
    if (index < 0 || m_store.openTask(id))
        return;
    const Date now = m_store.m_clock();
    FocusTask task = m_store.m_completedTasks.take(size_t(index));
    m_store.completedTasksDidChange();
    m_store.removeDeletedEntries(id);
    // A new cycle; the records of the earlier ones stay.
    task.queuedAt = now;
    task.firstStartedAt.reset();
    task.accumulatedTime = 0;
    m_store.m_tasks.push_back(std::move(task));
    m_store.tasksDidChange();
    m_store.save();
}

void HistoryStore::correctDuration(const QUuid& taskID, const QUuid& recordID, double seconds)
{
    m_store.finishReading();
    if (!std::isfinite(seconds) || seconds < 0 || seconds > longestDuration)
        return;
    // The position of the record in the task's records, or -1. The lists are taken for a
    // change only once the record is known to be there.
    const auto findRecord = [&](const FocusTask& task) -> qsizetype {
        const auto found = std::find_if(task.completions.begin(), task.completions.end(),
                                        [&](const CompletionRecord& r) { return r.id == recordID; });
        return found == task.completions.end() ? -1 : qsizetype(found - task.completions.begin());
    };
    if (const qsizetype index = m_store.indexOfCompletedTask(taskID); index >= 0) {
        if (const qsizetype at = findRecord(m_store.m_completedTasks[size_t(index)]); at >= 0) {
            FocusTask& task = m_store.m_completedTasks.item(size_t(index));
            task.completions[size_t(at)].duration = seconds;
            // The history shows a completed task's time as that of its last cycle.
            if (size_t(at) + 1 == task.completions.size())
                task.accumulatedTime = seconds;
            m_store.completedTasksDidChange();
        }
    }
    if (const FocusTask* open = m_store.openTask(taskID)) {
        // An open task's banked time belongs to its current cycle, not to an earlier record.
        if (const qsizetype at = findRecord(*open); at >= 0) {
            m_store.taskToChange(taskID)->completions[size_t(at)].duration = seconds;
            m_store.tasksDidChange();
        }
    }
    m_store.save();
}

} // namespace velmo
