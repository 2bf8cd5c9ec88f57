/*
 * Carries the workspace between the store and the cloud's snapshot type. Outward, the store is
 * saved first, then copied, then validated and fingerprinted; inward, the install comes last and
 * expects validated content. A store failure in either direction surfaces as VelmoCloudError
 * storage.
 */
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

VelmoCloudSnapshot savedSnapshot(AppStore& store)
{
    store.save();
    if (store.lastError())
        throw VelmoCloudError(VelmoCloudError::Code::storage);
    return cloudSnapshot(store);
}

CloudCheckpoint fingerprinted(VelmoCloudSnapshot snapshot)
{
    // The parameter is moved from here, so the steps below must read `taken.snapshot`; the change
    // count stays 0, since no store is at hand.
    CloudCheckpoint taken{std::move(snapshot), {}, {}, 0};
    taken.encoding = taken.snapshot.validatedEncoding();
    taken.fingerprint = VelmoCloudSnapshot::fingerprint(taken.encoding);
    return taken;
}

VelmoCloudSnapshot checkpoint(AppStore& store)
{
    return fingerprintedCheckpoint(store).snapshot;
}

CloudCheckpoint fingerprintedCheckpoint(AppStore& store)
{
    return fingerprinted(savedSnapshot(store));
}

void installValidatedSnapshot(AppStore& store, VelmoCloudSnapshot snapshot, bool resetDrafts, bool preserveRunningTask)
{
    if (!store.installSyncedWorkspace(std::move(snapshot.workspace), resetDrafts, preserveRunningTask))
        throw VelmoCloudError(VelmoCloudError::Code::storage);
}

void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts, bool preserveRunningTask)
{
    snapshot.validate();
    // Fills a by-value parameter from a const reference: the install consumes a copy and the
    // caller's snapshot stays whole.
    installValidatedSnapshot(store, snapshot, resetDrafts, preserveRunningTask);
}

} // namespace velmo
