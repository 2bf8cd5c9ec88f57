// Archive import, archive reading and the cloud snapshot at the sizes the limits allow:
// a 100,000-item archive merged into a 10,000-item workspace, and a 20,000-item snapshot.
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "WorkspaceSamples.h"

#include "cloud/CloudSnapshotMapping.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The peak covers the whole life of the process and never falls. A benchmark that runs after
// others therefore reports at least their peak, and its own setup counts too; run one alone to get
// its own figure.
double peakRssMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The same arguments give the same text in every run: words(1, 3) is "word7 word20 word33". Word
// numbers are taken modulo 997, so the texts for i and i + 997 are equal, and long lists hold
// repeated titles.
QString words(int i, int count)
{
    QString text;
    for (int w = 0; w < count; ++w)
        text += QStringLiteral("word%1 ").arg((i * 7 + w * 13) % 997);
    return text.trimmed();
}

// A workspace of the given sizes with note bodies of a about 150 characters.
SampleWorkspace makeWorkspace(int open, int completed, int notes, int deleted, int clips)
{
    SampleWorkspace w;
    w.tasks.reserve(size_t(open));
    for (int i = 0; i < open; ++i)
        w.tasks.push_back(sampleTask(words(i, 4), sampleTime + i));
    for (int i = 0; i < completed; ++i)
        w.completedTasks.push_back(sampleCompletedTask(words(i, 5), sampleTime + i));
    for (int i = 0; i < notes; ++i)
        w.notes.push_back(sampleNote(words(i, 3), words(i, 20), sampleTime + i));
    // Even positions become deleted notes and odd ones deleted tasks, so 500 items are 250 of
    // each.
    for (int i = 0; i < deleted; ++i)
        w.deletedItems.push_back(i % 2 ? deletedTask(sampleTask(words(i, 4))) : deletedNote(sampleNote(words(i, 3))));
    for (int i = 0; i < clips; ++i)
        w.clips.push_back(sampleClip(words(i, 6), sampleTime + i));
    return w;
}

// 100,000 items: the current workspace's 10,000 items (skipped as identical), 2,000 of them
// edited (recovered copies), and 88,000 new ones; plus 2,000 clips, half of them known.
VelmoArchive makeArchive(const SampleWorkspace& current)
{
    VelmoArchive a;
    a.createdAt = Date(sampleTime + 1e6);
    a.tasks = current.tasks;
    a.completedTasks = current.completedTasks;
    a.notes = current.notes;
    a.deletedItems = current.deletedItems;
    // The edits go to the archive's own copies, so `current` stays as it was. Indexing is
    // unchecked: `current` must have at least 1,000 open tasks and 1,000 notes.
    for (int i = 0; i < 1000; ++i) {
        a.tasks[size_t(i)].accumulatedTime += 1;
        a.notes[size_t(i)].body += QStringLiteral(" edited");
    }
    // These 88,000 items and the 10,000 copied above make 98,000; the 2,000 clips below bring the
    // total to 100,000. The texts and times start again from i = 0, so they repeat those of the
    // current workspace's items.
    const SampleWorkspace extra = makeWorkspace(40000, 25000, 20000, 3000, 0);
    a.tasks.insert(a.tasks.end(), extra.tasks.begin(), extra.tasks.end());
    a.completedTasks.insert(a.completedTasks.end(), extra.completedTasks.begin(), extra.completedTasks.end());
    a.notes.insert(a.notes.end(), extra.notes.begin(), extra.notes.end());
    a.deletedItems.insert(a.deletedItems.end(), extra.deletedItems.begin(), extra.deletedItems.end());
    // Takes the first 1,000 clips unchanged, so `current` must hold at least that many. This
    // assignment also gives the optional list its value, which the loop below needs before it can
    // append.
    a.clips = std::vector<Clip>(current.clips.begin(), current.clips.begin() + 1000);
    // The prefix keeps these texts apart from the known clips, and the times run backwards from
    // sampleTime, so none is newer than a clip of the current workspace.
    for (int i = 0; i < 1000; ++i)
        a.clips->push_back(sampleClip(QStringLiteral("archived ") + words(i, 6), sampleTime - i));
    AppStore::checkArchive(a);
    return a;
}

// Creates the parent folder first. A failed open or a short write ends the whole program, since a
// benchmark over a partial file would give meaningless figures.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void BM_ImportArchive100kInto10k(benchmark::State& state)
{
    // 10,000 items: 4,000 open, 3,000 completed, 2,500 notes, 500 deleted; 2,000 clips.
    const SampleWorkspace current = makeWorkspace(4000, 3000, 2500, 500, 2000);
    // Encoded once, then written to a new folder in each round.
    const QByteArray stateBytes = json::dump(current.state());
    const VelmoArchive archive = makeArchive(current);
    // Later than the archive's creation time (sampleTime + 1e6) and than the newest item (about
    // sampleTime + 40,000), so no sample lies in the future.
    FakeClock clock(Date(sampleTime + 2e6));
    FakeScheduler scheduler(clock);
    int added = 0;
    for (auto _ : state) {
        // Each round needs a new folder and store: a second import into the same store would find
        // the archive's items already there. The state file has to be in place before the store is
        // made on its folder.
        state.PauseTiming();
        QTemporaryDir temp;
        const QString dir = temp.path() + QStringLiteral("/Velmo");
        writeFile(dir + QStringLiteral("/state.json"), stateBytes);
        auto store = std::make_unique<AppStore>(
            dir, [&] { return clock.now(); }, 0, scheduler);
        state.ResumeTiming();

        added = store->importArchive(archive); // merge, trim, and the save that writes it all

        state.PauseTiming();
        // The save is part of what is timed, so a round whose save failed must not count as a
        // result.
        if (store->lastError())
            state.SkipWithError("the import's save failed");
        // Destroyed while the clock is stopped, so that freeing the merged workspace is not
        // measured as import time.
        store.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_ImportArchive100kInto10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadArchive100k(benchmark::State& state)
{
    // The same archive as in the import benchmark, but the workspace it is built from is only a
    // temporary here.
    const VelmoArchive archive = makeArchive(makeWorkspace(4000, 3000, 2500, 500, 2000));
    QTemporaryDir temp;
    const QString path = temp.path() + QStringLiteral("/Velmo-export.json");
    const QByteArray bytes = json::dump(toJson(archive));
    writeFile(path, bytes);
    // The file is written once and read again in each round. Freeing the decoded archive at the
    // end of the body is part of the measured time.
    for (auto _ : state) {
        VelmoArchive read = AppStore::readArchive(path);
        benchmark::DoNotOptimize(read);
    }
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_ReadArchive100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SnapshotAndFingerprint20k(benchmark::State& state)
{
    // 20,000 items: 8,000 open, 6,000 completed, 5,000 notes, 1,000 deleted.
    const SampleWorkspace workspace = makeWorkspace(8000, 6000, 5000, 1000, 0);
    QTemporaryDir temp;
    const QString dir = temp.path() + QStringLiteral("/Velmo");
    writeFile(dir + QStringLiteral("/state.json"), json::dump(workspace.state()));
    FakeClock clock(Date(sampleTime + 2e6));
    FakeScheduler scheduler(clock);
    // One store serves all rounds; nothing changes it in the loop, so each snapshot is taken of
    // the same workspace.
    AppStore store(
        dir, [&] { return clock.now(); }, 0, scheduler);
    qsizetype size = 0;
    for (auto _ : state) {
        const VelmoCloudSnapshot snapshot = cloudSnapshot(store);
        const QString fingerprint = snapshot.fingerprint();
        benchmark::DoNotOptimize(fingerprint);
        // The encoding is made here only to report its size, so it is kept out of the measured
        // time.
        state.PauseTiming();
        size = snapshot.encoded().size();
        state.ResumeTiming();
    }
    state.counters["encoded_MiB"] = double(size) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_SnapshotAndFingerprint20k)->Unit(benchmark::kMillisecond);

void BM_SnapshotValidate20k(benchmark::State& state)
{
    const SampleWorkspace w = makeWorkspace(8000, 6000, 5000, 1000, 0);
    // Filled straight from the sample lists, without a store or a state file, so that the loop
    // measures validation alone, over the same 20,000 items each time.
    VelmoCloudSnapshot snapshot;
    snapshot.workspace.tasks = w.tasks;
    snapshot.workspace.completedTasks = w.completedTasks;
    snapshot.workspace.notes = w.notes;
    snapshot.workspace.deletedItems = w.deletedItems;
    for (auto _ : state)
        snapshot.validate();
}
BENCHMARK(BM_SnapshotValidate20k)->Unit(benchmark::kMillisecond);

} // namespace
