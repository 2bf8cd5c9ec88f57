// The cloud snapshot at its bounds: validate + canonical encoding + fingerprint of a snapshot
// with 20,000 items and of one that encodes to just under 5 MiB, decoding such a snapshot as it
// arrives, and the worst merge: 10,000 items here against 10,000 items in the cloud that all
// share an identifier with a different content, so every one becomes a labelled copy (and
// every cloud task drafted from a note is pointed at the note's copy).
//
// And what the interface feels while a connected computer takes in another device's copy of
// 20,000 tasks through the real controller and HTTP client (the fake backend on 127.0.0.1, its
// answer encoded beforehand, on a thread of its own): the longest time the main thread's event loop does not run,
// seen by a timer that asks to run every 5 ms, from the start of the sync until the copy is
// installed and agreed, and the most CPU time the main thread spent in one of those stretches
// (what a busy machine does not inflate). Each round first measures the same timer over an idle
// event loop for as long, the yardstick; medians and the largest value over the rounds are
// printed.
#include "CloudComputer.h"
#include "CloudSnapshotSamples.h"

#include "cloud/VelmoCloudSnapshot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The main thread's CPU time so far, in nanoseconds.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Between two runs of a 5 ms timer while `running` holds: the longest time, and the most CPU
// time the main thread spent, in milliseconds. On a busy machine the first grows with what
// else runs; the second is the interface's own work.
struct Gaps {
    double wall = 0;
    double busy = 0;
};
Gaps longestGap(const std::function<bool()>& running)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 lastCpu = threadCpuNanoseconds();
    Gaps longest;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        longest.wall = std::max(longest.wall, double(now - last) / 1e6);
        longest.busy = std::max(longest.busy, double(cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
        if (!running())
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return longest;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Open tasks only, `count` of them, their titles marked with the round.
VelmoCloudSnapshot tasksOnly(int count, int round)
{
    VelmoCloudSnapshot s;
    for (int i = 0; i < count; ++i)
        s.workspace.tasks.push_back(
            sampleTask(benchWords(i + round, 4) + QStringLiteral(" r%1").arg(round), sampleTime + i));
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

// The fake backend on a thread of its own: serving its answers takes nothing from the main
// thread being measured. `run` does something there while the main thread waits.
class BackendThread {
public:
    BackendThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        run([this] { m_backend = std::make_unique<FakeCloudBackend>(); });
    }
    ~BackendThread()
    {
        run([this] {
            m_backend.reset();
            m_anchor.moveToThread(QCoreApplication::instance()->thread());
        });
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }
    FakeCloudBackend& backend() { return *m_backend; }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<FakeCloudBackend> m_backend;
};

void BM_InterfaceAnswerDuringA20kTaskApply(benchmark::State& state)
{
    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    BackendThread server;
    FakeCloudBackend& backend = server.backend();
    const FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("bench@example.com")};
    CloudComputer computer{temp.path() + QStringLiteral("/Velmo"), clock, scheduler, backend};
    computer.store->addTasks({QStringLiteral("Here")});
    // The main thread waits meanwhile: the backend's tables are touched by one thread at a time.
    server.run([&] { computer.bind(user); });
    computer.makeController();
    const QString workspaces = QString::fromLatin1(FakeCloudBackend::workspacesPath);

    std::vector<double> applyGaps;
    std::vector<double> applyBusy;
    std::vector<double> idleGaps;
    std::vector<double> applySeconds;
    int round = 0;
    for (auto _ : state) {
        // Another device saved 20,000 tasks; its row is answered as encoded beforehand.
        state.PauseTiming();
        const Json payload = toJson(tasksOnly(20000, ++round));
        server.run([&] {
            const FakeCloudBackend::Row row = backend.putRow(user.id, payload);
            Json answer = Json::array();
            answer.push_back(Json{{"revision", row.revision}, {"payload", row.payload}, {"updated_at", "2027-01-15"}});
            backend.http.script(workspaces, FakeHttpResponse::json(200, json::dump(answer)));
        });
        QElapsedTimer idle;
        idle.start();
        const qint64 idleFor = applySeconds.empty() ? 1000 : qint64(applySeconds.back() * 1000);
        idleGaps.push_back(longestGap([&] { return idle.elapsed() < idleFor; }).wall);
        state.ResumeTiming();

        QElapsedTimer applying;
        applying.start();
        auto outcome = watch(computer.controller->sync());
        const Gaps gaps = longestGap([&] { return !outcome->done; });
        applyGaps.push_back(gaps.wall);
        applyBusy.push_back(gaps.busy);
        applySeconds.push_back(double(applying.nsecsElapsed()) / 1e9);
        if (computer.store->tasks().size() != 20000 || computer.controller->needsResolution()) {
            state.SkipWithError("the cloud copy was not installed");
            break;
        }
    }
    state.counters["apply_gap_median_ms"] = median(applyGaps);
    state.counters["apply_gap_max_ms"] = applyGaps.empty() ? 0 : *std::max_element(applyGaps.begin(), applyGaps.end());
    state.counters["apply_busy_max_ms"] = applyBusy.empty() ? 0 : *std::max_element(applyBusy.begin(), applyBusy.end());
    state.counters["idle_gap_median_ms"] = median(idleGaps);
    state.counters["apply_median_s"] = median(applySeconds);
}
BENCHMARK(BM_InterfaceAnswerDuringA20kTaskApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
