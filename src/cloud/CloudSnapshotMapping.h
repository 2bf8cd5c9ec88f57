#pragma once

#include "VelmoCloudSnapshot.h"

namespace velmo {

class AppStore;

// The store's synced part as the cloud's snapshot, and a snapshot installed in the store.
// Only the cloud controller calls these.

// Version 1, the store's open tasks, completed tasks and notes in store order, the pins that
// name open tasks, the pin switch and the recently deleted items. Changes nothing; the caller
// validates the result.
VelmoCloudSnapshot cloudSnapshot(const AppStore& store);

// The checkpoint taken before and after every exchange that may replace the workspace: saves
// the store at once, throws VelmoCloudError storage when that left its lastError set (no
// snapshot is taken then), and returns the store's snapshot, validated (its error thrown).
VelmoCloudSnapshot checkpoint(AppStore& store);

// A checkpoint with the fingerprint of its snapshot, from the encoding its validation made.
struct CloudCheckpoint {
    VelmoCloudSnapshot snapshot;
    QString fingerprint;
};
CloudCheckpoint fingerprintedCheckpoint(AppStore& store);

// Validates `snapshot` and throws its validation error before changing anything; then installs
// it (AppStore::installSyncedWorkspace) and throws VelmoCloudError storage when the save
// that follows left the store's lastError set. The installed content stays either way.
void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts,
                        bool preserveRunningTask);

} // namespace velmo
