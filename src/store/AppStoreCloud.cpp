// Taking out and installing the synced part of the workspace.
#include "AppStore.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"

#include <algorithm>

namespace velmo {

SyncedWorkspace AppStore::syncedWorkspace() const
{
    finishReading();
    const auto open = [this](const std::optional<QUuid>& id) { return id && openTask(*id) ? id : std::nullopt; };
    SyncedWorkspace snapshot;
    snapshot.tasks = m_tasks;
    snapshot.completedTasks = m_completedTasks;
    snapshot.notes = m_notes;
    snapshot.pinnedTaskID = open(m_pinnedTaskID);
    snapshot.secondPinnedTaskID = open(m_secondPinnedTaskID);
    snapshot.taskPinEnabled = m_settings.taskPinEnabled;
    snapshot.deletedItems = m_deletedItems;
    return snapshot;
}

bool AppStore::installSyncedWorkspace(SyncedWorkspace snapshot, bool resetDrafts, bool preserveRunningTask)
{
    finishReading();
    const bool keepRunning = preserveRunningTask && m_isRunning && m_activeTaskID
                             && std::any_of(snapshot.tasks.begin(), snapshot.tasks.end(),
                                            [&](const FocusTask& task) { return task.id == *m_activeTaskID; });
    std::optional<double> localTime;
    if (keepRunning) {
        settle(m_clock());
        if (const FocusTask* task = openTask(*m_activeTaskID))
            localTime = task->accumulatedTime;
    } else if (m_isRunning) {
        // The running task's time is banked and saved as it stands before it is replaced. A
        // store at rest has nothing to add to the file before the save below: writing the whole
        // workspace twice would only hold up the interface.
        m_taskStore.pause();
    }

    // Observers see every change below, but none of them schedules a save.
    m_isLoading = true;

    m_tasks = std::move(snapshot.tasks);
    if (keepRunning && localTime) {
        // The running task never loses time it has already counted here.
        if (FocusTask* task = taskToChange(*m_activeTaskID))
            task->accumulatedTime = *localTime >= task->accumulatedTime ? *localTime : task->accumulatedTime;
    }
    tasksDidChange();
    m_completedTasks = std::move(snapshot.completedTasks);
    completedTasksDidChange();
    m_notes = std::move(snapshot.notes);
    notesDidChange();

    setPinnedTaskID(snapshot.pinnedTaskID);
    setSecondPinnedTaskID(snapshot.secondPinnedTaskID);
    if (m_settings.taskPinEnabled != snapshot.taskPinEnabled) {
        m_settingsStore.update([&](Settings& settings) { settings.taskPinEnabled = snapshot.taskPinEnabled; });
    }

    if (!keepRunning) {
        setActiveTaskID(std::nullopt);
        stopTimer();
    }

    if (!m_selectedNoteID || indexOfNote(*m_selectedNoteID) < 0) {
        const std::optional<QUuid> first = m_notes.empty() ? std::nullopt : std::optional(m_notes.front().id);
        if (first != m_selectedNoteID)
            setSelectedNoteID(first);
    }

    if (resetDrafts) {
        m_workspace.taskDraft.clear();
        m_workspace.quickCaptureDraft.clear();
        m_workspace.noteSearch.clear();
        m_workspace.taskSearch.clear();
        m_workspace.historySearch.clear();
        m_workspace.quickCaptureNote = false;
        m_workspace.noteTaskReview.reset();
        m_workspace.notePositions.clear();
    }

    m_deletedItems = std::move(snapshot.deletedItems);
    deletedItemsDidChange();
    if (!m_writingText.isEmpty()) {
        m_writingText.clear();
        writingTextDidChange();
    }
    if (!m_ideas.empty()) {
        m_ideas.clear();
        ideasDidChange();
    }

    if (resetDrafts)
        NotificationCenter::defaultCenter().post(notification::workspaceReplaced, this);

    m_isLoading = false;
    save();
    return !m_lastError;
}

} // namespace velmo
