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

// The first half of a checkpoint, taken before and after every exchange that may replace the
// workspace: saves the store at once, throws VelmoCloudError storage when that left its
// lastError set (no snapshot is taken then), and returns the store's snapshot, not yet
// validated.
VelmoCloudSnapshot savedSnapshot(AppStore& store);

// A validated snapshot with its fingerprint and the canonical encoding both came from.
struct CloudCheckpoint {
    VelmoCloudSnapshot snapshot;
    QString fingerprint;
    QByteArray encoding;
    // The controller's count of the store's changes when the snapshot was taken.
    quint64 storeChanges = 0;
};
// The second half: validates the snapshot (its error thrown) and fingerprints it. Touches no
// store, so it may run on any thread.
CloudCheckpoint fingerprinted(VelmoCloudSnapshot snapshot);

// Both halves at once: the store's snapshot, validated.
VelmoCloudSnapshot checkpoint(AppStore& store);
CloudCheckpoint fingerprintedCheckpoint(AppStore& store);

// Installs a snapshot that has been validated (AppStore::installSyncedWorkspace) and throws
// VelmoCloudError storage when the save that follows left the store's lastError set. The
// installed content stays either way. Pass the snapshot on with std::move when it is not used
// again: its lists then become the store's without a copy.
void installValidatedSnapshot(AppStore& store, VelmoCloudSnapshot snapshot, bool resetDrafts, bool preserveRunningTask);

// Validates `snapshot` and throws its validation error before changing anything; then installs
// it as installValidatedSnapshot does.
void applyCloudSnapshot(AppStore& store, const VelmoCloudSnapshot& snapshot, bool resetDrafts,
                        bool preserveRunningTask);

} // namespace velmo
