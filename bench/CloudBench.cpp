// The cloud snapshot at its bounds: validate + canonical encoding + fingerprint of a snapshot
// with 20,000 items and of one that encodes to just under 5 MiB, decoding such a snapshot as it
// arrives, and the worst merge: 10,000 items here against 10,000 items in the cloud that all
// share an identifier with a different content, so every one becomes a labelled copy (and
// every cloud task drafted from a note is pointed at the note's copy).
#include "CloudSnapshotSamples.h"

#include "cloud/VelmoCloudSnapshot.h"

#include <benchmark/benchmark.h>

using namespace velmo;
using namespace velmo::test;

namespace {

void validateEncodeFingerprint(benchmark::State& state, const VelmoCloudSnapshot& snapshot)
{
    for (auto _ : state) {
        snapshot.validate();
        const QString fingerprint = snapshot.fingerprint();
        benchmark::DoNotOptimize(fingerprint);
    }
    state.counters["encoded_MiB"] = double(snapshot.encoded().size()) / (1024.0 * 1024.0);
}

void BM_ValidateEncodeFingerprint20kItems(benchmark::State& state)
{
    validateEncodeFingerprint(state, makeSnapshot(20000, 5));
}
BENCHMARK(BM_ValidateEncodeFingerprint20kItems)->Unit(benchmark::kMillisecond);

void BM_ValidateEncodeFingerprint5MiB(benchmark::State& state)
{
    validateEncodeFingerprint(state, makeFiveMiBSnapshot());
}
BENCHMARK(BM_ValidateEncodeFingerprint5MiB)->Unit(benchmark::kMillisecond);

void BM_Decode5MiB(benchmark::State& state)
{
    const QByteArray bytes = makeFiveMiBSnapshot().encoded();
    for (auto _ : state) {
        VelmoCloudSnapshot decoded = readVelmoCloudSnapshot(QByteArrayView(bytes));
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_Decode5MiB)->Unit(benchmark::kMillisecond);

void BM_MergeWorstCase10kBy10k(benchmark::State& state)
{
    const VelmoCloudSnapshot local = makeSnapshot(10000, 5);
    VelmoCloudSnapshot cloud = local;
    // Same identifiers, other contents: every note, task and deleted item conflicts.
    for (Note& note : cloud.workspace.notes)
        note.modifiedAt = note.modifiedAt + 1;
    for (FocusTask& task : cloud.workspace.tasks)
        task.accumulatedTime += 1;
    for (FocusTask& task : cloud.workspace.completedTasks)
        task.accumulatedTime += 1;
    size_t items = 0;
    for (auto _ : state) {
        const VelmoCloudSnapshot merged = local.adding(cloud);
        items = merged.workspace.tasks.size() + merged.workspace.completedTasks.size() + merged.workspace.notes.size()
                + merged.workspace.deletedItems.size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["merged_items"] = double(items);
}
BENCHMARK(BM_MergeWorstCase10kBy10k)->Unit(benchmark::kMillisecond);

} // namespace
