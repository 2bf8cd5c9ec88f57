#include "CloudSnapshotMapping.h"

#include "VelmoCloudError.h"

#include "store/AppStore.h"

namespace velmo {

VelmoCloudSnapshot cloudSnapshot(const AppStore& store)
{
    VelmoCloudSnapshot snapshot;
    snapshot.version = 1;
    snapshot.workspace = store.syncedWorkspace();
    return snapshot;
}

VelmoCloudSnapshot checkpoint(AppStore& store)
{
    store.save();
    if (store.lastError())
        throw VelmoCloudError(VelmoCloudError::Code::storage);
    VelmoCloudSnapshot snapshot = cloudSnapshot(store);
    snapshot.validate();
    return snapshot;
}

void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts, bool preserveRunningTask)
{
    snapshot.validate();
    if (!store.installSyncedWorkspace(snapshot.workspace, resetDrafts, preserveRunningTask))
        throw VelmoCloudError(VelmoCloudError::Code::storage);
}

} // namespace velmo
