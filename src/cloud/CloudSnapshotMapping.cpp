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
    return fingerprintedCheckpoint(store).snapshot;
}

CloudCheckpoint fingerprintedCheckpoint(AppStore& store)
{
    store.save();
    if (store.lastError())
        throw VelmoCloudError(VelmoCloudError::Code::storage);
    CloudCheckpoint taken{cloudSnapshot(store), {}};
    taken.fingerprint = VelmoCloudSnapshot::fingerprint(taken.snapshot.validatedEncoding());
    return taken;
}

void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts, bool preserveRunningTask)
{
    snapshot.validate();
    if (!store.installSyncedWorkspace(snapshot.workspace, resetDrafts, preserveRunningTask))
        throw VelmoCloudError(VelmoCloudError::Code::storage);
}

} // namespace velmo
