// The cloud sync of a connected computer, through the real controller and HTTP client against
// the fake backend on 127.0.0.1, with a workspace at the snapshot's bounds (20,000 items, and
// 20,000 items encoding to just under 5 MiB):
// - a sync with nothing to do on either side: two store saves (each writes the whole state
//   file), two snapshot validations, the encoding and fingerprint of the second snapshot, one
//   fetch and the decoding of the row, one write of the sync state. The fake's answer is encoded
//   once beforehand, so its own work is not measured.
// - what a running timer costs on the wire: every check settles the timer's time, which is a
//   change, so the whole snapshot goes up every 30 seconds. Simulated for ten minutes of
//   virtual time and given per hour, at the bounds and for a small workspace.
#include "CloudComputer.h"
#include "CloudSnapshotSamples.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// One connected computer whose workspace and cloud row hold `snapshot`.
struct ConnectedComputer {
    explicit ConnectedComputer(const VelmoCloudSnapshot& snapshot)
    {
        computer.store->installSyncedWorkspace(snapshot.workspace, false, false);
        computer.bind(user);
        computer.makeController();
    }

    // The select's answer for the row as it stands, encoded once.
    QByteArray rowAnswer() const
    {
        const FakeCloudBackend::Row& row = backend.rows.at(user.id);
        Json answer = Json::array();
        answer.push_back(Json{{"revision", row.revision}, {"payload", row.payload}, {"updated_at", "2027-01-15"}});
        return json::dump(answer);
    }

    bool runSync()
    {
        auto outcome = watch(computer.controller->sync());
        return outcome->wait(120000) && !computer.controller->needsResolution();
    }

    qint64 bytesSent(qsizetype fromRequest) const
    {
        qint64 bytes = 0;
        const QList<FakeHttpRequest>& requests = backend.http.requests();
        for (qsizetype i = fromRequest; i < requests.size(); ++i) {
            bytes += requests[i].method.size() + requests[i].target.size() + requests[i].body.size();
            for (const auto& [name, value] : requests[i].headers)
                bytes += name.size() + value.size() + 4;
        }
        return bytes;
    }

    qint64 cloudFolderBytes() const
    {
        qint64 bytes = 0;
        for (QDirIterator it(computer.cloudFolder(), QDir::Files); it.hasNext();)
            bytes += QFileInfo(it.next()).size();
        return bytes;
    }

    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("bench@example.com")};
    CloudComputer computer{temp.path() + QStringLiteral("/Velmo"), clock, scheduler, backend};
};

void noOpSync(benchmark::State& state, const VelmoCloudSnapshot& snapshot)
{
    ConnectedComputer connected(snapshot);
    const QByteArray answer = connected.rowAnswer();
    const QString workspaces = QString::fromLatin1(FakeCloudBackend::workspacesPath);
    for (auto _ : state) {
        connected.backend.http.script(workspaces, FakeHttpResponse::json(200, answer));
        if (!connected.runSync()) {
            state.SkipWithError("the sync did not end in agreement");
            break;
        }
    }
    if (connected.backend.count(FakeCloudBackend::savePath) != 0)
        state.SkipWithError("a no-op sync sent the snapshot");
    state.counters["encoded_MiB"] = double(snapshot.encoded().size()) / (1024.0 * 1024.0);
    state.counters["answer_MiB"] = double(answer.size()) / (1024.0 * 1024.0);
}

void BM_NoOpSync20kItems(benchmark::State& state)
{
    noOpSync(state, makeSnapshot(20000, 5));
}
BENCHMARK(BM_NoOpSync20kItems)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoOpSync5MiB(benchmark::State& state)
{
    noOpSync(state, makeFiveMiBSnapshot());
}
BENCHMARK(BM_NoOpSync5MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten minutes of checks with a task's timer running; the figures are given per hour.
void runningTimer(benchmark::State& state, const VelmoCloudSnapshot& snapshot)
{
    constexpr int checks = 20;
    const double perHour = 3600.0 / (checks * VelmoCloudController::checkInterval);
    for (auto _ : state) {
        state.PauseTiming();
        ConnectedComputer connected(snapshot);
        connected.computer.store->tasks().start(connected.computer.store->tasks().list().front().id);
        const qsizetype firstRequest = connected.backend.http.requests().size();
        state.ResumeTiming();
        for (int check = 0; check < checks; ++check) {
            connected.clock.advance(VelmoCloudController::checkInterval);
            if (!connected.runSync()) {
                state.SkipWithError("the sync did not end in agreement");
                return;
            }
        }
        state.PauseTiming();
        state.counters["saves_per_hour"] = connected.backend.count(FakeCloudBackend::savePath) * perHour;
        state.counters["sent_MiB_per_hour"] = double(connected.bytesSent(firstRequest)) * perHour / (1024.0 * 1024.0);
        state.counters["cloud_folder_KiB"] = double(connected.cloudFolderBytes()) / 1024.0;
        state.ResumeTiming();
    }
}

void BM_RunningTimerPerHour200Items(benchmark::State& state)
{
    runningTimer(state, makeSnapshot(200, 5));
}
BENCHMARK(BM_RunningTimerPerHour200Items)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RunningTimerPerHour5MiB(benchmark::State& state)
{
    runningTimer(state, makeFiveMiBSnapshot());
}
BENCHMARK(BM_RunningTimerPerHour5MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
