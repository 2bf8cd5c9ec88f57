// The recently deleted tasks and notes: the record of a deletion, restoring one, emptying the list.
#include "AppStore.h"

#include <algorithm>

namespace velmo {

void AppStore::removeDeletedEntries(const QUuid& id)
{
    if (std::erase_if(m_deletedItems, [&](const RecoveredItem& item) { return item.id == id; }) > 0)
        deletedItemsDidChange();
}

void AppStore::recordDeletion(RecoveredItem entry)
{
    // One entry per item, the newest first.
    removeDeletedEntries(entry.id);
    m_deletedItems.insert(m_deletedItems.begin(), std::move(entry));
    deletedItemsDidChange();
}

void AppStore::clearDeletedItems()
{
    finishReading();
    if (!m_deletedItems.empty()) {
        m_deletedItems.clear();
        deletedItemsDidChange();
    }
    save();
}

void AppStore::restoreDeletedItem(const QUuid& id)
{
    finishReading();
    const auto found = std::find_if(m_deletedItems.begin(), m_deletedItems.end(),
                                    [&](const RecoveredItem& item) { return item.id == id; });
    if (found == m_deletedItems.end())
        return;
    const RecoveredItem entry = *found;
    if (entry.task) {
        if (openTask(id))
            return;
        const bool historyChanged =
            std::any_of(m_completedTasks.begin(), m_completedTasks.end(),
                        [&](const FocusTask& t) { return t.id == id && t.completions != entry.task->completions; });
        if (historyChanged) {
            // The history entry moved on since the deletion; keep it and bring the task back
            // as a separate copy.
            FocusTask copy = *entry.task;
            copy.id = QUuid::createUuid();
            copy.title += QStringLiteral(" (recovered)");
            m_tasks.push_back(std::move(copy));
            tasksDidChange();
            removeDeletedEntries(id);
            save();
            return;
        }
        DeletedTask deleted;
        deleted.task = *entry.task;
        deleted.index = entry.index;
        m_taskStore.restoreDeleted(deleted);
    } else if (entry.note) {
        DeletedNote deleted;
        deleted.note = *entry.note;
        deleted.index = entry.index;
        m_noteStore.restoreDeleted(deleted);
    }
}

} // namespace velmo
