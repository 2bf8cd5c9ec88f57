// Deletion with undo, the recently deleted list, and note operations.
#include "AppStore.h"

#include <algorithm>

namespace velmo {

namespace {

Date lastCompletedAt(const FocusTask& task)
{
    return task.completions.empty() ? Date::distantPast() : task.completions.back().completedAt;
}

} // namespace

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

std::optional<DeletedTask> AppStore::removeTask(QUuid id)
{
    finishReading();
    const qsizetype index = indexOfTask(id);
    if (index < 0)
        return std::nullopt;
    const Date now = m_clock();
    removePinnedIdentity(id);
    DeletedTask deleted;
    deleted.index = index;
    if (m_activeTaskID == id) {
        deleted.wasActive = true;
        deleted.wasRunning = m_isRunning;
        settle(now);
        stopTimer();
        setActiveTaskID(std::nullopt);
    }
    deleted.task = m_tasks.take(size_t(index));
    tasksDidChange();

    recordDeletion(RecoveredItem{id, now, index, deleted.task, std::nullopt});

    if (!deleted.task.completions.empty()) {
        // A task returned from the history goes back there as it was at its last completion.
        const CompletionRecord& last = deleted.task.completions.back();
        FocusTask completed = deleted.task;
        completed.queuedAt = last.queuedAt;
        completed.firstStartedAt = last.startedAt;
        completed.accumulatedTime = last.duration;
        std::vector<FocusTask>& history = m_completedTasks.edit();
        std::erase_if(history, [&](const FocusTask& t) { return t.id == id; });
        history.push_back(std::move(completed));
        std::stable_sort(history.begin(), history.end(), [](const FocusTask& a, const FocusTask& b) {
            return lastCompletedAt(a) > lastCompletedAt(b);
        });
        completedTasksDidChange();
    }
    save();
    return deleted;
}

void AppStore::restoreDeletedTask(const DeletedTask& deleted)
{
    finishReading();
    const QUuid id = deleted.task.id;
    if (openTask(id))
        return;
    // A history entry whose records changed since the deletion (a correction, another
    // completion) is newer than this undo record; taking it away would lose that change.
    const bool historyChanged = std::any_of(m_completedTasks.begin(), m_completedTasks.end(), [&](const FocusTask& t) {
        return t.id == id && t.completions != deleted.task.completions;
    });
    if (historyChanged)
        return;
    removeDeletedEntries(id);
    if (std::erase_if(m_completedTasks.edit(), [&](const FocusTask& t) { return t.id == id; }) > 0)
        completedTasksDidChange();
    m_tasks.insertAt(deleted.index, deleted.task);
    tasksDidChange();
    if (deleted.wasActive && !(m_activeTaskID && openTask(*m_activeTaskID))) {
        // Back as the active task, but its timer stays stopped: the time away was not work.
        setActiveTaskID(id);
        stopTimer();
    }
    save();
}

std::optional<DeletedNote> AppStore::removeNote(const QUuid& id)
{
    finishReading();
    const qsizetype index = indexOfNote(id);
    if (index < 0)
        return std::nullopt;
    const Date now = m_clock();
    DeletedNote deleted;
    deleted.index = index;
    deleted.wasSelected = m_selectedNoteID == id;
    deleted.note = m_notes.take(size_t(index));
    notesDidChange();

    recordDeletion(RecoveredItem{id, now, index, std::nullopt, deleted.note});

    if (deleted.wasSelected || !m_selectedNoteID) {
        // The note that moved into its place, else the one before it, else none.
        std::optional<QUuid> next;
        if (index < qsizetype(m_notes.size()))
            next = m_notes[size_t(index)].id;
        else if (!m_notes.empty())
            next = m_notes.back().id;
        setSelectedNoteID(next);
    }
    deleted.selectionAfterDeletion = m_selectedNoteID;
    save();
    return deleted;
}

void AppStore::restoreDeletedNote(const DeletedNote& deleted)
{
    finishReading();
    const QUuid id = deleted.note.id;
    if (indexOfNote(id) >= 0)
        return;
    removeDeletedEntries(id);
    m_notes.insertAt(deleted.index, deleted.note);
    notesDidChange();
    // Re-select only while the user has not moved the selection since the deletion.
    if (!m_selectedNoteID || (deleted.wasSelected && m_selectedNoteID == deleted.selectionAfterDeletion))
        setSelectedNoteID(id);
    save();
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
        restoreDeletedTask(deleted);
    } else if (entry.note) {
        DeletedNote deleted;
        deleted.note = *entry.note;
        deleted.index = entry.index;
        restoreDeletedNote(deleted);
    }
}

QUuid AppStore::createNote(const QString& title, const QString& body)
{
    finishReading();
    const Date now = m_clock();
    Note note;
    note.title = title;
    note.body = body;
    note.createdAt = now;
    note.modifiedAt = now;
    const QUuid id = note.id;
    m_notes.insertAt(0, std::move(note));
    notesDidChange();
    setSelectedNoteID(id);
    save();
    return id;
}

void AppStore::updateNote(const QUuid& id, const std::optional<QString>& title, const std::optional<QString>& body,
                          const std::optional<QByteArray>& richBody)
{
    finishReading();
    const qsizetype index = indexOfNote(id);
    if (index < 0)
        return;
    Note& stored = m_notes.item(size_t(index));
    Note updated = stored;
    if (title)
        updated.title = *title;
    if (body) {
        // The RTF is a rendering of the body; a body without one must not keep the old RTF.
        updated.body = *body;
        updated.richBody = richBody;
    }
    if (updated == stored)
        return;
    updated.modifiedAt = m_clock();
    stored = std::move(updated);
    // Typing edits arrive in bursts; the debounced save is enough.
    notesDidChange();
}

void AppStore::selectNote(const QUuid& id)
{
    finishReading();
    if (indexOfNote(id) < 0)
        return;
    setSelectedNoteID(id);
    save();
}

} // namespace velmo
