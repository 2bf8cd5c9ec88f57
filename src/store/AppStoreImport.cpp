// Merging an archive into the workspace, and the way out of recovery mode.
#include "AppStore.h"

#include <algorithm>

namespace velmo {

namespace {

const QString recoveredSuffix = QStringLiteral(" (recovered)");

// A cheap key under which clips with the same payload always meet; candidates that share
// it are then compared in full.
size_t payloadKey(const Clip& clip)
{
    return qHashMulti(0, int(clip.kind), clip.text, clip.imageFile ? qHash(*clip.imageFile) : size_t(0),
                      clip.fileURLs.size());
}

} // namespace

int AppStore::importArchive(const VelmoArchive& archive)
{
    finishReading();
    if (m_recoveryRequired) {
        // The unreadable file is kept aside before anything may overwrite it.
        try {
            preserveUnreadableState();
        } catch (const std::exception&) {
            setLastError(preserveFailedMessage);
            return 0;
        }
        m_canReplaceState = true;
    } else {
        save();
    }

    int added = 0;

    // Notes. A note that differs from the current one of the same identifier comes back as
    // a copy; tasks made from it are pointed at the copy below.
    QHash<QUuid, QUuid> copiedNoteIDs;
    {
        QHash<QUuid, size_t> noteIndex;
        noteIndex.reserve(qsizetype(m_notes.size() + archive.notes.size()));
        for (size_t i = 0; i < m_notes.size(); ++i)
            noteIndex.insert(m_notes[i].id, i);
        const size_t before = m_notes.size();
        for (const Note& note : archive.notes) {
            const auto found = noteIndex.constFind(note.id);
            if (found == noteIndex.cend()) {
                noteIndex.insert(note.id, m_notes.size());
                m_notes.push_back(note);
            } else if (m_notes[*found] == note) {
                continue;
            } else {
                Note copy = note;
                copy.id = QUuid::createUuid();
                copy.title = note.displayTitle() + recoveredSuffix;
                copiedNoteIDs.insert(note.id, copy.id);
                noteIndex.insert(copy.id, m_notes.size());
                m_notes.push_back(std::move(copy));
            }
            ++added;
        }
        if (m_notes.size() != before)
            notesDidChange();
    }

    // Tasks: open ones, then completed ones. An identifier is looked up among both lists,
    // including the tasks this import has already added.
    {
        struct Place {
            bool completed;
            size_t index;
        };
        QHash<QUuid, Place> taskIndex;
        taskIndex.reserve(
            qsizetype(m_tasks.size() + m_completedTasks.size() + archive.tasks.size() + archive.completedTasks.size()));
        for (size_t i = 0; i < m_completedTasks.size(); ++i)
            taskIndex.insert(m_completedTasks[i].id, Place{true, i});
        for (size_t i = 0; i < m_tasks.size(); ++i)
            taskIndex.insert(m_tasks[i].id, Place{false, i});
        bool openChanged = false;
        bool completedChanged = false;
        const auto merge = [&](FocusTask task, bool completed) {
            if (task.sourceNoteID) {
                const auto mapped = copiedNoteIDs.constFind(*task.sourceNoteID);
                if (mapped != copiedNoteIDs.cend())
                    task.sourceNoteID = *mapped;
            }
            const auto found = taskIndex.constFind(task.id);
            if (found != taskIndex.cend()) {
                const FocusTask& current = found->completed ? m_completedTasks[found->index] : m_tasks[found->index];
                if (found->completed == completed && current == task)
                    return;
                task.id = QUuid::createUuid();
                task.title += recoveredSuffix;
            }
            IdIndexedList<FocusTask>& list = completed ? m_completedTasks : m_tasks;
            taskIndex.insert(task.id, Place{completed, list.size()});
            list.push_back(std::move(task));
            (completed ? completedChanged : openChanged) = true;
            ++added;
        };
        for (const FocusTask& task : archive.tasks)
            merge(task, false);
        for (const FocusTask& task : archive.completedTasks)
            merge(task, true);
        if (openChanged)
            tasksDidChange();
        if (completedChanged)
            completedTasksDidChange();
    }

    // Deleted items the workspace does not hold already, as a deleted entry, an open task
    // or a note. Completed tasks are not consulted.
    {
        QSet<QUuid> known;
        known.reserve(qsizetype(m_deletedItems.size() + m_tasks.size() + m_notes.size() + archive.deletedItems.size()));
        for (const RecoveredItem& item : m_deletedItems)
            known.insert(item.id);
        for (const FocusTask& task : m_tasks)
            known.insert(task.id);
        for (const Note& note : m_notes)
            known.insert(note.id);
        const size_t before = m_deletedItems.size();
        for (const RecoveredItem& item : archive.deletedItems) {
            if (known.contains(item.id))
                continue;
            known.insert(item.id);
            m_deletedItems.push_back(item);
            ++added;
        }
        if (m_deletedItems.size() != before)
            deletedItemsDidChange();
    }

    // Clips whose payload the history lacks; a taken identifier is replaced.
    bool clipsChanged = false;
    if (archive.clips) {
        QMultiHash<size_t, size_t> byPayload;
        QSet<QUuid> clipIDs;
        byPayload.reserve(qsizetype(m_clips.size() + archive.clips->size()));
        clipIDs.reserve(qsizetype(m_clips.size() + archive.clips->size()));
        for (size_t i = 0; i < m_clips.size(); ++i) {
            byPayload.insert(payloadKey(m_clips[i]), i);
            clipIDs.insert(m_clips[i].id);
        }
        for (Clip clip : *archive.clips) {
            // An archive carries its images inline: named here as a copy would be.
            nameImage(clip);
            const size_t key = payloadKey(clip);
            bool twin = false;
            for (auto it = byPayload.constFind(key); it != byPayload.cend() && it.key() == key; ++it)
                if (m_clips[*it].hasSamePayload(clip)) {
                    twin = true;
                    break;
                }
            if (twin)
                continue;
            Clip copy = std::move(clip);
            if (clipIDs.contains(copy.id))
                copy.id = QUuid::createUuid();
            clipIDs.insert(copy.id);
            byPayload.insert(key, m_clips.size());
            m_clips.push_back(std::move(copy));
            clipsChanged = true;
            ++added;
        }
    }
    const auto newestFirst = [](const Clip& a, const Clip& b) { return a.copiedAt > b.copiedAt; };
    if (!std::is_sorted(m_clips.begin(), m_clips.end(), newestFirst)) {
        std::stable_sort(m_clips.edit().begin(), m_clips.edit().end(), newestFirst);
        clipsChanged = true;
    }
    if (clipsChanged)
        clipsDidChange();
    m_clipStore.trim();

    if (!m_selectedNoteID && !m_notes.empty())
        setSelectedNoteID(m_notes.front().id);

    saveAndWait();
    if (!m_lastError)
        setRecoveryRequired(false);
    return added;
}

} // namespace velmo
