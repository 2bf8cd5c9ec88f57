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
//
// And a take at the cloud's 50 MiB limit PUT to storage through Velmo's transport beside
// `curl -T`, with how far the upload raises this process's resident size.
#include "CloudComputer.h"
#include "CloudSnapshotSamples.h"
#include "ProcessStatus.h"

#include "cloud/VelmoCloudSnapshot.h"
#include "platform/HttpTransport.h"
#include "publishing/RecordingCloudService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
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
    computer.store->tasks().add({QStringLiteral("Here")});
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
        if (computer.store->tasks().list().size() != 20000 || computer.controller->needsResolution()) {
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

// ---- A take's 50 MiB upload to storage

// Sets the process's peak resident size back to its current size (Linux 4.0 and later), so
// that VmHWM afterwards is the peak of what ran in between; false where that is not allowed.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The fake cloud backend as a program of its own, started from this one: what it keeps of the
// uploads it receives (every body, whole) is not counted in this process's memory.
class FakeCloudChild {
public:
    explicit FakeCloudChild(const QString& folder)
        : m_requestLog(folder + QStringLiteral("/requests.jsonl"))
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(VELMO_FAKE_CLOUD_SERVER),
                        {QStringLiteral("--app-info"), folder + QStringLiteral("/app-info.json"),
                         QStringLiteral("--request-log"), m_requestLog});
        QByteArray said;
        while (m_process.waitForReadyRead(10000)) {
            said += m_process.readAllStandardOutput();
            const qsizetype at = said.indexOf("serving on ");
            const qsizetype end = said.indexOf('\n', at);
            if (at >= 0 && end > at) {
                m_base = QUrl(QString::fromUtf8(said.mid(at + 11, end - at - 11).trimmed()));
                break;
            }
        }
        // It prints a line per request: read and dropped, so that nothing piles up.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_process.readAllStandardOutput(); });
    }
    ~FakeCloudChild()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Its address, empty when it did not start.
    const QUrl& base() const { return m_base; }
    // An upload address of storage, as the recordings function signs it.
    QUrl uploadAddress(const QUuid& id) const
    {
        QUrl address = m_base.resolved(QUrl(QString::fromLatin1(RecordingCloudService::uploadPathPrefix)
                                            + id.toString(QUuid::WithoutBraces) + QStringLiteral(".mp4")));
        address.setQuery(QStringLiteral("token=bench"));
        return address;
    }
    // The body sizes of the PUTs it received, once it has logged `count` of them (it writes its
    // log a few times a second); fewer when they do not come within 5 s.
    std::vector<qint64> putSizes(size_t count) const
    {
        std::vector<qint64> sizes;
        QElapsedTimer waited;
        waited.start();
        do {
            sizes.clear();
            QFile log(m_requestLog);
            if (log.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : log.readAll().split('\n')) {
                    if (line.trimmed().isEmpty())
                        continue;
                    const Json entry = json::parse(line);
                    if (entry.value("method", std::string()) == "PUT")
                        sizes.push_back(entry.value("bytes", qint64(-1)));
                }
            }
            if (sizes.size() >= count)
                break;
            QThread::msleep(50);
        } while (waited.elapsed() < 5000);
        return sizes;
    }

private:
    QProcess m_process;
    QString m_requestLog;
    QUrl m_base;
};

// What the upload through Velmo's transport ended with.
struct Sent {
    bool done = false;
    int status = 0;
    QString error;
};

// PUTs `file` to `address` the way a publication sends a take to storage (the same limits,
// headers and streaming from disk), running the event loop until the answer. While it runs, a
// timer samples the resident size into `largestKiB` when `sampling` is set. A transport of its
// own each time: a new connection, as each curl opens one, so that the sink's work for a
// connection is the same for both.
Sent putThroughTransport(const QUrl& address, const QString& file, bool sampling, double& largestKiB)
{
    HttpTransport transport({RecordingCloudService::idleTimeout, RecordingCloudService::totalTimeout,
                             RecordingCloudService::maximumAnswerSize});
    HttpRequest put;
    put.method = "PUT";
    put.url = address;
    put.bodyFile = file;
    put.timeout = RecordingCloudService::idleTimeout;
    put.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("video/mp4")});
    put.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=0")});

    auto sent = std::make_shared<Sent>();
    QEventLoop loop;
    QTimer sample;
    if (sampling) {
        QObject::connect(&sample, &QTimer::timeout, [&] { largestKiB = std::max(largestKiB, statusKiB("VmRSS:")); });
        sample.start(5);
    }
    // No captures: the coroutine keeps its own copies; the loop outlives it, since it runs
    // until the coroutine has ended.
    [](HttpTransport& through, HttpRequest request, std::shared_ptr<Sent> out, QEventLoop* waiting) -> QCoro::Task<> {
        try {
            out->status = (co_await through.send(std::move(request))).status;
        } catch (const std::exception& error) {
            out->error = QString::fromUtf8(error.what());
        }
        out->done = true;
        waiting->quit();
    }(transport, std::move(put), sent, &loop);
    if (!sent->done)
        loop.exec();
    return *sent;
}

// `curl -T` of the same file to the same address with the same headers; its HTTP status, or
// -1 when it did not run. ("Expect:" keeps curl from waiting a second for a "100 Continue" the
// fake never sends; Velmo's transport does not ask for one either.)
int putThroughCurl(const QUrl& address, const QString& file)
{
    QProcess curl;
    curl.setStandardErrorFile(QProcess::nullDevice());
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{http_code}"), QStringLiteral("-H"), QStringLiteral("Content-Type: video/mp4"),
                QStringLiteral("-H"), QStringLiteral("Cache-Control: max-age=0"), QStringLiteral("-H"),
                QStringLiteral("Expect:"), QStringLiteral("-T"), file, address.toString(QUrl::FullyEncoded)});
    if (!curl.waitForFinished(600'000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        return -1;
    return curl.readAllStandardOutput().trimmed().toInt();
}

// 50 MiB of random bytes (nothing compresses or repeats), written a MiB at a time.
bool writeRandomFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> block(256 * 1024);
    for (qint64 written = 0; written < bytes;) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        const qint64 size = std::min<qint64>(bytes - written, qint64(block.size() * sizeof(quint32)));
        if (file.write(reinterpret_cast<const char*>(block.data()), size) != size)
            return false;
        written += size;
    }
    return file.flush();
}

// A take at the cloud's 50 MiB limit PUT to storage (the fake backend in a child process on
// 127.0.0.1) through Velmo's transport, beside `curl -T` of the same file to the same address,
// one after the other in each round (which goes first alternates). The timed part is
// Velmo's upload; the counters give both medians, their throughputs and ratio, and how far this
// process's resident size rose above where it stood before each upload (the file must stream
// from disk, never be held whole). Both run on the CPUs the benchmark was started on.
void BM_Upload50MiBBesideCurl(benchmark::State& state)
{
    constexpr qint64 bytes = 50 * 1024 * 1024;
    constexpr double mebibytes = double(bytes) / (1024.0 * 1024.0);
    QTemporaryDir temp;
    const QString file = temp.path() + QStringLiteral("/take.mp4");
    if (!temp.isValid() || !writeRandomFile(file, bytes)) {
        state.SkipWithError("cannot write the file to upload");
        return;
    }
    FakeCloudChild sink(temp.path());
    if (!sink.base().isValid() || sink.base().isEmpty()) {
        state.SkipWithError("the fake cloud server did not start");
        return;
    }
    // One object, replaced by every upload: the sink's memory does not climb with the rounds.
    const QUrl address = sink.uploadAddress(QUuid::createUuid());

    // Once each beforehand: the network module loads, the connection machinery starts, and
    // the file is in the page cache for both.
    double unused = 0;
    const Sent first = putThroughTransport(address, file, false, unused);
    if (first.status != 200 || putThroughCurl(address, file) != 200) {
        state.SkipWithError("the first uploads failed");
        return;
    }
    size_t puts = 2;

    const bool peakResets = resetPeakResident();
    std::vector<double> velmoSeconds;
    std::vector<double> curlSeconds;
    std::vector<double> growthMiB;
    const auto yardstick = [&] {
        QElapsedTimer clock;
        clock.start();
        const int status = putThroughCurl(address, file);
        curlSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        ++puts;
        return status == 200;
    };
    // The yardstick beside the case, untimed by the framework: first in every other round.
    const auto curlRound = [&] {
        state.PauseTiming();
        const bool stored = yardstick();
        state.ResumeTiming();
        if (!stored)
            state.SkipWithError("curl's upload failed");
        return stored;
    };
    int round = 0;
    for (auto _ : state) {
        const bool curlFirst = round++ % 2 == 1;
        if (curlFirst && !curlRound())
            break;

        const double before = statusKiB("VmRSS:");
        double largest = before;
        if (peakResets)
            resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        const Sent sent = putThroughTransport(address, file, !peakResets, largest);
        velmoSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        ++puts;
        if (peakResets)
            largest = statusKiB("VmHWM:");
        growthMiB.push_back(std::max(0.0, largest - before) / 1024.0);
        if (sent.status != 200) {
            state.SkipWithError(("Velmo's upload failed: " + sent.error.toStdString()).c_str());
            break;
        }

        if (!curlFirst && !curlRound())
            break;
    }
    // Every upload arrived whole.
    const std::vector<qint64> sizes = sink.putSizes(puts);
    if (sizes.size() != puts || std::any_of(sizes.begin(), sizes.end(), [](qint64 s) { return s != bytes; }))
        state.SkipWithError("the sink did not receive every upload whole");

    const double velmo = median(velmoSeconds);
    const double curl = median(curlSeconds);
    state.counters["velmo_median_s"] = velmo;
    state.counters["curl_median_s"] = curl;
    state.counters["velmo_MiB_per_s"] = velmo > 0 ? mebibytes / velmo : 0;
    state.counters["curl_MiB_per_s"] = curl > 0 ? mebibytes / curl : 0;
    // Velmo's throughput as a share of curl's.
    state.counters["throughput_vs_curl"] = velmo > 0 ? curl / velmo : 0;
    state.counters["rss_growth_max_MiB"] = growthMiB.empty() ? 0 : *std::max_element(growthMiB.begin(), growthMiB.end());
    state.counters["rss_growth_median_MiB"] = median(growthMiB);
    // 1: the growth is the kernel's own peak (VmHWM, reset before each upload); 0: the largest
    // of samples taken every 5 ms, which can miss a short peak.
    state.counters["peak_from_kernel"] = peakResets ? 1 : 0;
}
BENCHMARK(BM_Upload50MiBBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
