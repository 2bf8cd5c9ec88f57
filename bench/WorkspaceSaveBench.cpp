// Saving the realistic workspace of the launch benchmark (bench/RealisticWorkspace.h, about
// 180 MB: 60,000 open and 40,000 completed tasks with history, 650 notes, 700 clips), as the
// application's store saves it, on a thread of its own:
//   - Taken: what a save costs the main thread after an edit (the state taken for the
//     writing thread), the write itself not counted;
//   - EditWhileWriting: the first change of the open tasks while a write still holds them
//     (the list is copied once then);
//   - Written: the whole save, encoding, writing, flushing and renaming the state file;
//   - Quit: the save of a quit after a change of a task, which writes the state file and
//     the day's backup;
//   - Encoded: the state file's text alone, into a sink that only counts it: the part of a
//     save that is neither the file system's nor the disk's.
// The benchmark keeps the processors it was started with (`taskset -c 6,7 …`).
#include "RealisticWorkspace.h"

#include "common/JsonTextWriter.h"

#include "FakeClock.h"
#include "FakeScheduler.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace velmo;
using namespace velmo::test;

namespace {

class RealisticFolder {
public:
    RealisticFolder()
    {
        bench::RealisticWorkspaceWriter writer{bench::WorkspaceShape{}};
        m_size = writer.write(dir());
    }

    QString dir() const { return m_temp.path() + QStringLiteral("/Velmo"); }
    double stateMiB() const { return double(m_size) / (1024.0 * 1024.0); }

    std::unique_ptr<AppStore> open()
    {
        auto store = std::make_unique<AppStore>(
            dir(), [this] { return clock.now(); }, 0, scheduler);
        store->finishReading();
        store->setWritesInBackground(true);
        return store;
    }

    FakeClock clock{Date(double(QDateTime::currentSecsSinceEpoch()))};
    FakeScheduler scheduler{clock};

private:
    QTemporaryDir m_temp;
    qint64 m_size = 0;
};

RealisticFolder& workspace()
{
    static RealisticFolder made;
    return made;
}

// A change of one open task, as renaming it in the list does.
void renameATask(AppStore& store, int round)
{
    const FocusTask task = store.tasks().list()[size_t(round) % store.tasks().list().size()];
    store.tasks().updateTitle(task.id, task.title + QStringLiteral(" (%1)").arg(round));
}

void BM_Taken(benchmark::State& state)
{
    RealisticFolder& w = workspace();
    auto store = w.open();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->waitForWrites();
        state.ResumeTiming();
        renameATask(*store, ++round); // saves at once
    }
    store->waitForWrites();
    state.counters["state_MiB"] = w.stateMiB();
}

void BM_EditWhileWriting(benchmark::State& state)
{
    RealisticFolder& w = workspace();
    auto store = w.open();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store->waitForWrites();
        renameATask(*store, ++round);
        state.ResumeTiming();
        // The write holds the tasks as they were: the first change copies the list.
        const QUuid first = store->tasks().list().front().id;
        store->tasks().setEstimate(first, qint64(25 + round % 10));
    }
    store->waitForWrites();
}

void BM_Written(benchmark::State& state)
{
    RealisticFolder& w = workspace();
    auto store = w.open();
    int round = 0;
    for (auto _ : state) {
        renameATask(*store, ++round);
        store->waitForWrites();
    }
    if (store->lastError())
        state.SkipWithError("the save failed");
}

void BM_Quit(benchmark::State& state)
{
    RealisticFolder& w = workspace();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = w.open();
        store->setWritesInBackground(false);
        const QUuid first = store->tasks().list().front().id;
        // A change the debounced save has not written yet (moving a task only schedules it).
        store->tasks().move(first, 1 + ++round % 5);
        state.ResumeTiming();
        store->saveForQuit();
        state.PauseTiming();
        if (store->lastError() || !store->files().lastBackupAt())
            state.SkipWithError("the save or the backup failed");
        store.reset();
        state.ResumeTiming();
    }
}

void BM_Encoded(benchmark::State& state)
{
    RealisticFolder& w = workspace();
    auto store = w.open();
    const std::vector<std::optional<QString>> imageFilenames(store->clips().list().size());
    const SavedStateContent content{store->tasks().list(),
                                    store->tasks().ideas(),
                                    store->history().list(),
                                    store->clips().list(),
                                    imageFilenames,
                                    store->settings().current(),
                                    store->tasks().activeID(),
                                    store->tasks().pinnedID(),
                                    store->tasks().secondPinnedID(),
                                    store->notes().writingText(),
                                    store->notes().list(),
                                    store->notes().selectedID(),
                                    store->workspace(),
                                    store->deletedItems()};
    size_t bytes = 0;
    for (auto _ : state) {
        JsonTextWriter text([&](const char*, size_t size) { bytes += size; });
        write(text, content);
        text.finish();
    }
    state.counters["MiB"] = double(bytes) / double(state.iterations()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Taken)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditWhileWriting)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Written)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Quit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Encoded)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
