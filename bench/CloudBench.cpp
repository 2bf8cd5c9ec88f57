// The cloud snapshot at its bounds: validate + canonical encoding + fingerprint of a snapshot
// with 20,000 items and of one that encodes to just under 5 MiB, decoding such a snapshot as it
// arrives, and the worst merge: 10,000 items here against 10,000 items in the cloud that all
// share an identifier with a different content, so every one becomes a labelled copy (and
// every cloud task drafted from a note is pointed at the note's copy).
#include "WorkspaceSamples.h"

#include "cloud/VelmoCloudSnapshot.h"

#include <benchmark/benchmark.h>

using namespace velmo;
using namespace velmo::test;

namespace {

QString words(int i, int count)
{
    QString text;
    for (int w = 0; w < count; ++w)
        text += QStringLiteral("word%1 ").arg((i * 7 + w * 13) % 997);
    return text.trimmed();
}

// `items` items: 40 % open tasks, 30 % completed, 25 % notes, 5 % deleted; note bodies of
// `bodyWords` words.
VelmoCloudSnapshot makeSnapshot(int items, int bodyWords)
{
    VelmoCloudSnapshot s;
    SyncedWorkspace& w = s.workspace;
    const int open = items * 40 / 100;
    const int completed = items * 30 / 100;
    const int notes = items * 25 / 100;
    const int deleted = items - open - completed - notes;
    for (int i = 0; i < notes; ++i)
        w.notes.push_back(sampleNote(words(i, 3), words(i, bodyWords), sampleTime + i));
    for (int i = 0; i < open; ++i) {
        w.tasks.push_back(sampleTask(words(i, 4), sampleTime + i));
        if (i < notes)
            w.tasks.back().sourceNoteID = w.notes[size_t(i)].id;
    }
    for (int i = 0; i < completed; ++i)
        w.completedTasks.push_back(sampleCompletedTask(words(i, 5), sampleTime + i));
    for (int i = 0; i < deleted; ++i)
        w.deletedItems.push_back(i % 2 ? deletedTask(sampleTask(words(i, 4))) : deletedNote(sampleNote(words(i, 3))));
    w.pinnedTaskID = w.tasks.front().id;
    w.taskPinEnabled = true;
    return s;
}

// The largest note bodies that keep a 20,000-item snapshot within 5 MiB.
VelmoCloudSnapshot makeFiveMiBSnapshot()
{
    VelmoCloudSnapshot s = makeSnapshot(20000, 1);
    const qint64 spare = VelmoCloudSnapshot::maximumEncodedSize - s.encoded().size();
    const qint64 perNote = spare / qint64(s.workspace.notes.size());
    for (Note& note : s.workspace.notes)
        note.body += QString(qsizetype(perNote), QLatin1Char('x'));
    return s;
}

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
