#include "CloudSnapshotMapping.h"

#include "VelmoCloudError.h"

#include "store/AppStore.h"

namespace velmo {

VelmoCloudSnapshot cloudSnapshot(const AppStore& store)
{
    SyncedWorkspace content = store.syncedWorkspace();
    VelmoCloudSnapshot snapshot;
    snapshot.version = 1;
    snapshot.tasks = std::move(content.tasks);
    snapshot.completedTasks = std::move(content.completedTasks);
    snapshot.notes = std::move(content.notes);
    snapshot.pinnedTaskID = content.pinnedTaskID;
    snapshot.secondPinnedTaskID = content.secondPinnedTaskID;
    snapshot.taskPinEnabled = content.taskPinEnabled;
    snapshot.deletedItems = std::move(content.deletedItems);
    return snapshot;
}

void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts, bool preserveRunningTask)
{
    snapshot.validate();
    const SyncedWorkspace content{snapshot.tasks,        snapshot.completedTasks,     snapshot.notes,
                                  snapshot.pinnedTaskID, snapshot.secondPinnedTaskID, snapshot.taskPinEnabled,
                                  snapshot.deletedItems};
    if (!store.installSyncedWorkspace(content, resetDrafts, preserveRunningTask))
        throw VelmoCloudError(VelmoCloudError::Code::storage);
}

} // namespace velmo
