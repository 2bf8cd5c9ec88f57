#pragma once

#include "FocusTask.h"
#include "Note.h"
#include "RecoveredItem.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

// The part of the workspace that is exchanged with other copies of it: the tasks, the notes,
// the pins and the recently deleted items. Clipboard history, the other settings and the saved
// interface state stay on this computer.
struct SyncedWorkspace {
    std::vector<FocusTask> tasks;
    std::vector<FocusTask> completedTasks;
    std::vector<Note> notes;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;
    bool taskPinEnabled = false;
    std::vector<RecoveredItem> deletedItems;

    bool operator==(const SyncedWorkspace&) const = default;
};

} // namespace velmo
