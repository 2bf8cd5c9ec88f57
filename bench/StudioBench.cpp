// A Studio project at its largest: loading an interrupted take whose journal holds the most
// events read (120,000, an hour of pointer samples with clicks and selections), which rebuilds
// the events and plans the zooms again, and the plan alone.
//
// The Studio's pixels: one rendered frame at 1662 × 1080 and 1920 × 1080 from 2494 × 1620 screen
// frames, plain, with the Studio frame, bubble, cursor and a ripple, with the motion smear and
// with a blur highlight of σ ≈ 43 px, and the text-selection detection at 1280 × 720; p50 and p95
// of single frames on the calling thread. Between the rounds of each case the `ffmpeg` command
// line scales the same raw frames to 1662 × 1080 and pads them to 1920 × 1080 (31 frames, the
// file read over and over, less a one-frame run for its start-up), as the yardstick. Run it on
// one core, e.g. `taskset -c 2 build/bench/StudioBench --benchmark_filter='Render|Detect'`.
//
// And a cloud card's picture beside the ffmpeg command line (at the end of the file).
//
// Saving a Studio edit: the commit of a 50 MiB render into a take's folder among 200 others
// (`RecordingLibrary::commitStudioRender`: the journal, two renames of the movies, the project
// and the library written), beside a plain rename of a file as large, and the draft flush of an
// edit with 200 zooms and 200 highlights on the main thread (`flushStudioDraft()`), beside the
// same bytes written safely with plain POSIX calls. Medians and ranges of interleaved rounds,
// on the processors the program was started on; the commit also counts the bytes this process
// read and wrote through system calls (/proc/self/io), which stay at the small files' size
// when the movies only change their names. `--benchmark_filter='Commit|DraftFlush'`.
#include "BenchCores.h"
#include "RecordingTestPeers.h"
#include "common/Sha256.h"
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "recording/RecordingController.h"
#include "recording/RecordingLibrary.h"
#include "studio/RecordingStudioDraft.h"
#include "studio/RecordingStudioProject.h"
#include "studio/RecordingStudioRenderer.h"
#include "studio/RecordingStudioSelection.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace velmo;

namespace {

std::vector<RecordingStudioEvent> hourOfEvents()
{
    std::vector<RecordingStudioEvent> events;
    for (int i = 0; i < int(RecordingStudioLimits::journalLines); ++i) {
        RecordingStudioEvent e;
        e.time = i * 0.03;
        e.point = StudioPoint{0.5 + 0.4 * std::sin(i * 0.01), 0.5 + 0.4 * std::cos(i * 0.013)};
        if (i % 90 == 0)
            e.kind = RecordingStudioEvent::Kind::click;
        if (i % 900 == 450) {
            e.kind = RecordingStudioEvent::Kind::selection;
            e.point.reset();
            e.regions = std::vector<StudioRect>{{{0.1, 0.4}, {0.5, 0.03}}, {{0.1, 0.36}, {0.3, 0.03}}};
        }
        events.push_back(e);
    }
    return events;
}

RecordingStudioProject hourProject(const QString& folder)
{
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    p.duration = 3601;
    p.width = 1920;
    p.height = 1080;
    p.effectsAppliedAfterRecording = true;
    return p;
}

void BM_LoadInterruptedHourLongTake(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("take.studio"));
    FileSystem& files = FileSystem::real();
    hourProject(folder).save(files);
    QByteArray journal;
    for (const auto& e : hourOfEvents())
        journal += json::dump(studioEventToJson(e)) + '\n';
    files.writeAtomically(QDir(folder).filePath(QStringLiteral("events.jsonl")), journal);
    for (auto _ : state) {
        const auto project = RecordingStudioProject::load(dir.filePath(QStringLiteral("take.capture.mov")), files);
        benchmark::DoNotOptimize(project.zooms.size());
    }
    state.counters["journal_MB"] = double(journal.size()) / 1e6;
}

void BM_PlanHourLongTake(benchmark::State& state)
{
    RecordingStudioProject p = hourProject(QStringLiteral("/tmp/plan.studio"));
    p.events = hourOfEvents();
    for (auto _ : state) {
        p.generateZooms();
        benchmark::DoNotOptimize(p.zooms.size());
    }
    state.counters["zooms"] = double(p.zooms.size());
}

} // namespace

namespace {

// The same raw frames for the renderer and for ffmpeg.
struct ScreenFrames {
    static constexpr int width = 2494;
    static constexpr int height = 1620;
    static constexpr int count = 12;

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("frames.bgra"));
    std::vector<QImage> images;
    QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));

    ScreenFrames()
    {
        if (ffmpeg.isEmpty())
            return;
        QProcess make;
        make.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(width).arg(height), "-frames:v",
                            QString::number(count), "-f", "rawvideo", "-pix_fmt", "bgra", path});
        make.waitForFinished(-1);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (int i = 0; i < count; ++i) {
            const QByteArray bytes = file.read(qint64(width) * height * 4);
            if (bytes.size() != qint64(width) * height * 4)
                break;
            images.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, width * 4,
                                    QImage::Format_RGB32)
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }

    static ScreenFrames& shared()
    {
        static ScreenFrames frames;
        return frames;
    }

    // Wall and CPU seconds of the yardstick over `frames` frames (the file read again and again).
    std::pair<double, double> yardstick(int frames) const
    {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        QProcess run;
        run.start(ffmpeg,
                  {"-v", "error", "-stream_loop", "-1", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                   QStringLiteral("%1x%2").arg(width).arg(height), "-i", path, "-frames:v", QString::number(frames),
                   "-vf", "scale=-2:1080,pad=1920:1080:(ow-iw)/2:0", "-f", "null", "-"});
        run.waitForFinished(-1);
        return {timer.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpu};
    }
};

// The process's CPU time, its helper threads' included (Qt scales pictures on a pool of them):
// on a busy machine, what a frame costs rather than how long it waited for a core.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(std::ceil(p * double(values.size())) - 1))];
}

enum class RenderCase { plain, studio, smear, blur };

void BM_Render(benchmark::State& state)
{
    const auto which = RenderCase(state.range(0));
    const QSize output(int(state.range(1)), 1080);
    ScreenFrames& frames = ScreenFrames::shared();
    if (frames.images.empty()) {
        state.SkipWithError("ffmpeg is needed to make the frames");
        return;
    }
    QImage camera(1280, 720, QImage::Format_ARGB32_Premultiplied);
    camera.fill(QColor(180, 120, 90));
    using Pose = RecordingStudioMotion::Pose;
    RecordingStudioEffects effects;
    effects.motionBlur = 0;
    Pose pose = Pose::full();
    bool studio = false;
    std::optional<QImage> bubble;
    switch (which) {
    case RenderCase::plain: break;
    case RenderCase::studio:
        studio = true;
        bubble = camera;
        effects.cursor = StudioPoint{0.42, 0.61};
        effects.clicks = {{{0.42, 0.61}, 0.12}};
        break;
    case RenderCase::smear:
        pose = Pose{{0.45, 0.5}, 1.55};
        effects.motionBlur = 0.7;
        effects.previousPose = Pose{{0.47, 0.51}, 1.5};
        break;
    case RenderCase::blur:
        effects.highlights = {
            {.rect = {{0.2, 0.3}, {0.35, 0.25}}, .opacity = 1, .kind = RecordingStudioEffects::Highlight::Kind::blur}};
        break;
    }
    RecordingStudioRenderer renderer(output);
    std::vector<double> renderMs;
    std::vector<double> renderCpuMs;
    std::vector<double> ffmpegMs;
    std::vector<double> ffmpegCpuMs;
    constexpr int rounds = 3;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            constexpr int yardstickFrames = 31;
            const auto whole = frames.yardstick(yardstickFrames);
            const auto startUp = frames.yardstick(1);
            ffmpegMs.push_back((whole.first - startUp.first) / (yardstickFrames - 1) * 1e3);
            ffmpegCpuMs.push_back((whole.second - startUp.second) / (yardstickFrames - 1) * 1e3);
            for (const QImage& frame : frames.images) {
                QElapsedTimer timer;
                timer.start();
                const double cpu = processSeconds();
                const QImage out =
                    renderer.image(frame, bubble, false, studio, QStringLiteral("bottom-right"), pose, effects);
                benchmark::DoNotOptimize(out.constBits());
                renderMs.push_back(timer.nsecsElapsed() / 1e6);
                renderCpuMs.push_back((processSeconds() - cpu) * 1e3);
            }
        }
    }
    state.counters["p50_ms"] = percentile(renderMs, 0.5);
    state.counters["p95_ms"] = percentile(renderMs, 0.95);
    state.counters["cpu_p50_ms"] = percentile(renderCpuMs, 0.5);
    state.counters["cpu_p95_ms"] = percentile(renderCpuMs, 0.95);
    state.counters["ffmpeg_p50_ms"] = percentile(ffmpegMs, 0.5);
    state.counters["ffmpeg_cpu_p50_ms"] = percentile(ffmpegCpuMs, 0.5);
}

// A page of text lines on white, with two of them highlighted after the press.
void BM_DetectSelection(benchmark::State& state)
{
    const auto pageOf = [](bool highlighted) {
        QImage page(1280, 720, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        if (highlighted) {
            painter.fillRect(100, 200, 700, 24, QColor(56, 120, 216));
            painter.fillRect(100, 230, 500, 24, QColor(56, 120, 216));
        }
        for (int line = 0; line < 20; ++line)
            for (int x = 104; x < 1200; x += 10) {
                const int top = 44 + line * 30;
                painter.fillRect(x, top, 2, 16, Qt::black);
                painter.fillRect(x + 6, top, 2, 16, Qt::black);
                painter.fillRect(x + 2, top + 8, 4, 2, Qt::black);
            }
        return *RecordingStudioSelection::snapshot(page);
    };
    const auto before = pageOf(false);
    const auto after = pageOf(true);
    const StudioPoint start{105.0 / 1280, 1 - 212.0 / 720};
    const StudioPoint end{595.0 / 1280, 1 - 242.0 / 720};
    std::vector<double> ms;
    std::vector<double> cpuMs;
    size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = processSeconds();
            const auto result = RecordingStudioSelection::detect(before, after, start, end, 1, false);
            ms.push_back(timer.nsecsElapsed() / 1e6);
            cpuMs.push_back((processSeconds() - cpu) * 1e3);
            found += result ? result->regions.size() : 0;
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["cpu_p50_ms"] = percentile(cpuMs, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpuMs, 0.95);
    state.counters["regions"] = double(found) / double(ms.size());
}

} // namespace

BENCHMARK(BM_LoadInterruptedHourLongTake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanHourLongTake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)
    ->ArgNames({"case", "width"})
    ->ArgsProduct({{int(RenderCase::plain), int(RenderCase::studio), int(RenderCase::smear), int(RenderCase::blur)},
                   {1662, 1920}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

constexpr qint64 renderBytes = 50LL << 20;
constexpr int libraryTakes = 200;
constexpr int saveRounds = 15;

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The calling thread's CPU time in milliseconds: what the main thread spends itself, apart
// from waiting for the disk.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median and the range of a figure over the rounds, as counters "<name>_p50_ms" and so on.
void report(benchmark::State& state, const char* name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::string prefix(name);
    state.counters[prefix + "_p50_ms"] = percentile(values, 0.5);
    state.counters[prefix + "_min_ms"] = values.front();
    state.counters[prefix + "_max_ms"] = values.back();
}

// The bytes this process has read and written through system calls so far (rchar, wchar).
std::pair<qint64, qint64> ioBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    qint64 read = 0;
    qint64 written = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            read = value;
        else if (key == "wchar:")
            written = value;
    }
    return {read, written};
}

// A file of `bytes` whose blocks are on the disk, made without writing them through this
// process (so that its own writes show only what the case writes).
void allocate(const QString& path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::posix_fallocate(fd, 0, bytes) != 0)
        qFatal("cannot allocate %s", qPrintable(path));
    ::close(fd);
}

std::vector<VelmoRecording> yearsOfTakes(Date now)
{
    std::vector<VelmoRecording> takes;
    for (int i = 0; i < libraryTakes; ++i) {
        VelmoRecording take = VelmoRecording::make(QStringLiteral("Walkthrough %1 of the quarterly numbers").arg(i),
                                                   60 + i, QString(), now);
        take.filename = uuidText(take.id) + QStringLiteral(".mp4");
        take.uploadVersionID = QUuid::createUuid();
        takes.push_back(take);
    }
    return takes;
}

// A Studio project of a ten-minute take with a plan of zooms and highlights.
RecordingStudioProject editedProject(const QString& folder, int zooms, int highlights)
{
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    p.duration = 600;
    p.width = 1920;
    p.height = 1080;
    p.isComplete = true;
    p.effectsAppliedAfterRecording = true;
    const double span = p.duration / std::max(1, std::max(zooms, highlights));
    for (int i = 0; i < zooms; ++i) {
        RecordingStudioZoom z;
        z.start = i * span;
        z.end = z.start + span * 0.6;
        z.x = 0.2 + 0.6 * std::fmod(i * 0.37, 1.0);
        z.y = 0.3 + 0.4 * std::fmod(i * 0.53, 1.0);
        z.clickTime = z.start + 0.1;
        p.zooms.push_back(z);
    }
    for (int i = 0; i < highlights; ++i) {
        RecordingStudioHighlight h;
        h.start = i * span + span * 0.2;
        h.end = h.start + span * 0.5;
        h.x = 0.1 + 0.5 * std::fmod(i * 0.29, 1.0);
        h.y = 0.1 + 0.5 * std::fmod(i * 0.41, 1.0);
        h.width = 0.3;
        h.height = 0.08;
        h.kind = i % 3 == 0 ? RecordingStudioHighlight::Kind::blur : RecordingStudioHighlight::Kind::spotlight;
        p.highlights.push_back(h);
    }
    return p;
}

// The commit of a Studio save of a take whose file is already its 50 MiB share-ready MP4 (the
// usual case once a take is kept): the old MP4 goes aside, the render takes its place, the
// project and the library are written and the commit folder, old MP4 with it, goes. The
// yardstick renames a file as large once. Each round makes a fresh render first.
void BM_CommitStudioRender(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recordings"));
    FileSystem& files = FileSystem::real();
    files.makePrivateDirectory(folder);
    RecordingLibrary library(folder, files, Clock::system());
    library.recordings = yearsOfTakes(Clock::system().now());
    const VelmoRecording take = library.recordings[library.recordings.size() / 2];
    const QString movie = library.pathOf(take.filename);
    allocate(movie, renderBytes);
    RecordingStudioProject project = editedProject(RecordingLibrary::studioDirectory(movie), 40, 10);
    project.save(files);
    library.persist();
    const auto saveProject = [&] { project.save(files); };

    std::vector<double> commitMs;
    std::vector<double> commitCpuMs;
    std::vector<double> renameMs;
    qint64 mostRead = 0;
    qint64 mostWritten = 0;
    for (auto _ : state) {
        for (int round = 0; round < saveRounds; ++round) {
            const QString staged =
                library.pathOf(QLatin1Char('.') + uuidText(take.id) + QStringLiteral(".studio-render-")
                               + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4"));
            const QString plain = dir.filePath(QStringLiteral("plain.mp4"));
            allocate(staged, renderBytes);
            allocate(plain, renderBytes);
            const auto yardstick = [&] {
                const QByteArray from = QFile::encodeName(plain);
                const QByteArray to = QFile::encodeName(plain + QStringLiteral(".moved"));
                QElapsedTimer timer;
                timer.start();
                if (::rename(from.constData(), to.constData()) != 0)
                    qFatal("rename failed");
                renameMs.push_back(msSince(timer));
                ::unlink(to.constData());
            };
            if (round % 2 == 1)
                yardstick();
            const auto [readBefore, writtenBefore] = ioBytes();
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuMs();
            library.commitStudioRender(take.id, staged, project.duration, saveProject);
            commitMs.push_back(msSince(timer));
            commitCpuMs.push_back(threadCpuMs() - cpu);
            const auto [readAfter, writtenAfter] = ioBytes();
            mostRead = std::max(mostRead, readAfter - readBefore);
            mostWritten = std::max(mostWritten, writtenAfter - writtenBefore);
            if (round % 2 == 0)
                yardstick();
        }
    }
    report(state, "commit", commitMs);
    report(state, "commit_cpu", commitCpuMs);
    report(state, "rename", renameMs);
    state.counters["commit_read_KiB"] = double(mostRead) / 1024;
    state.counters["commit_written_KiB"] = double(mostWritten) / 1024;
    state.counters["render_MiB"] = double(renderBytes >> 20);
}

// The draft flush of an open Studio session with 200 zooms and 200 highlights, through the real
// controller, beside the same bytes written safely with plain calls (a temporary file written
// and flushed, renamed over "draft.json", the folder flushed).
void BM_DraftFlush(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recordings"));
    FileSystem& files = FileSystem::real();
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    test::FakeRecordingAccount account;
    RecordingController::Services services;
    services.files = &files;
    services.clock = &clock;
    services.scheduler = &scheduler;
    const std::unique_ptr<RecordingController> controller =
        RecordingController::make(folder, account, true, std::move(services));
    controller->library().recordings = yearsOfTakes(clock.now());
    const VelmoRecording take = controller->library().recordings.front();
    const QString studio = RecordingLibrary::studioDirectory(controller->library().pathOf(take.filename));
    const auto saved = std::make_shared<RecordingStudioProject>(editedProject(studio, 0, 0));
    saved->save(files);
    const QString digest = sha256Hex(files.readFile(studio + QStringLiteral("/project.json")));
    const RecordingStudioProject edited = editedProject(studio, 200, 200);
    const QString draftPath = studio + QStringLiteral("/draft.json");

    std::vector<double> flushMs;
    std::vector<double> flushCpuMs;
    std::vector<double> plainMs;
    QByteArray bytes;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < saveRounds; ++round) {
            // Each round a new edit, as the editor hands it over (the pending write it
            // schedules is the one the flush does now).
            RecordingStudioSessionTestPeer::setDraft(
                controller->studio(), take.id,
                std::make_shared<RecordingStudioProjectDraft>(edited, saved, digest, files));
            const auto yardstick = [&] {
                if (bytes.isEmpty())
                    return;
                const QByteArray target = QFile::encodeName(draftPath);
                const QByteArray temporary = target + ".plain";
                QElapsedTimer timer;
                timer.start();
                const int fd = ::open(temporary.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
                    qFatal("plain write failed");
                ::close(fd);
                ::rename(temporary.constData(), target.constData());
                const int parent = ::open(QFile::encodeName(studio).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::fsync(parent);
                ::close(parent);
                plainMs.push_back(msSince(timer));
            };
            if (round % 2 == 1)
                yardstick();
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuMs();
            failed |= !controller->flushStudioDraft();
            flushMs.push_back(msSince(timer));
            flushCpuMs.push_back(threadCpuMs() - cpu);
            if (bytes.isEmpty())
                bytes = files.readFile(draftPath);
            if (round % 2 == 0)
                yardstick();
        }
    }
    if (failed) {
        state.SkipWithError("the draft could not be written");
        return;
    }
    report(state, "flush", flushMs);
    report(state, "flush_cpu", flushCpuMs);
    report(state, "plain_write", plainMs);
    state.counters["draft_KiB"] = double(bytes.size()) / 1024;
}

} // namespace

BENCHMARK(BM_CommitStudioRender)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftFlush)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- A cloud card's picture
//
// The thumbnail of a ready cloud recording as a card loads it: the signed playback address
// from the fake backend (on a thread of its own, on 127.0.0.1), the first 4 MiB of a ~50 MiB
// 1920 × 1080 MP4 with its index in front fetched through Velmo's transport, and the picture at
// 0.1 s decoded and scaled to fit 640 × 360 as a media job; beside it, interleaved round by
// round (which goes first alternates), `ffmpeg -ss 0.1 -i <address> -frames:v 1 -vf
// scale=640:360:force_original_aspect_ratio=decrease -f null -` reading the same address.
// Medians with their ranges, their ratio, and the bytes Velmo fetched, on the processors the
// benchmark was started with (cores 0) and on two of them.
#include "FakeCloudBackend.h"
#include "FakeRecordingAccount.h"

#include "media/MediaJobs.h"
#include "publishing/RecordingCloudService.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingController.h"
#include "recording/RecordingMediaServices.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The fake backend on a thread of its own: serving takes nothing from the thread measured.
class ThumbnailBackendThread {
public:
    ThumbnailBackendThread()
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        run([this] { m_backend = std::make_unique<velmo::test::FakeCloudBackend>(); });
    }
    ~ThumbnailBackendThread()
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
    velmo::test::FakeCloudBackend& backend() { return *m_backend; }

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<velmo::test::FakeCloudBackend> m_backend;
};

struct ThumbnailSpread {
    double median = 0;
    double least = 0;
    double most = 0;
};
ThumbnailSpread thumbnailSpread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double middle = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {middle, values.front(), values.back()};
}

// A ~50 MiB MP4 of 20 s at 1920 × 1080, its index in front, as Velmo publishes them: pictures
// with grain that no encoder makes small, so that the first 4 MiB hold about a second and a half.
bool writeFaststartMovie(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=s=1920x1080:r=30:d=20"),
                                            QStringLiteral("-vf"),
                                            QStringLiteral("noise=alls=20:allf=t+u"),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("ultrafast"),
                                            QStringLiteral("-b:v"),
                                            QStringLiteral("20.7M"),
                                            QStringLiteral("-maxrate"),
                                            QStringLiteral("20.7M"),
                                            QStringLiteral("-bufsize"),
                                            QStringLiteral("10M"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-movflags"),
                                            QStringLiteral("+faststart"),
                                            path});
    return ffmpeg.waitForFinished(600'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool ffmpegThumbnail(const QUrl& address)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QStringLiteral("0.1"),
                  QStringLiteral("-i"), address.toString(QUrl::FullyEncoded), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-vf"),
                  QStringLiteral("scale=640:360:force_original_aspect_ratio=decrease"), QStringLiteral("-f"),
                  QStringLiteral("null"), QStringLiteral("-")});
    return ffmpeg.waitForFinished(60'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

void BM_CloudThumbnailBesideFfmpeg(benchmark::State& state)
{
    using namespace velmo::test;
    const Cores cores(int(state.range(0)));
    QTemporaryDir temp;
    const QString movie = temp.filePath(QStringLiteral("published.mp4"));
    if (!temp.isValid() || !writeFaststartMovie(movie)) {
        state.SkipWithError("cannot make the movie (ffmpeg)");
        return;
    }
    QFile file(movie);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the movie");
        return;
    }
    const QByteArray video = file.readAll();
    std::string error;
    const RecordingCaptureModule* module = recordingCaptureModule(&error);
    if (!module) {
        state.SkipWithError(("no capture module: " + error).c_str());
        return;
    }
    MediaJobs jobs;
    const std::unique_ptr<RecordingMediaServices> media(module->makeMediaServices(jobs.limits().threadsPerJob));

    ThumbnailBackendThread server;
    const FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("bench@example.com")};
    QUrl base;
    QString token;
    server.run([&] {
        base = server.backend().url(QString());
        token = QString::fromStdString(server.backend().signIn(user)["access_token"].get<std::string>());
    });
    FakeRecordingAccount account;
    account.signInAs(*user.email, user.id);
    account.accessToken = token;
    const auto service = std::make_shared<RecordingCloudService>(
        VelmoCloudConfiguration{base, QString::fromLatin1(FakeCloudBackend::publishableKey)}, base);
    const auto controller =
        RecordingController::make(temp.filePath(QStringLiteral("recordings")), account, true,
                                  {.cloudService = service, .mediaJobs = &jobs, .media = media.get()});

    // Each round a recording of its own (the same stored bytes): a card asks only once.
    const auto publish = [&] {
        const QUuid id = QUuid::createUuid();
        server.run([&] {
            server.backend().objects[id] = video;
            server.backend().videos[id] = {.owner = user.id,
                                           .title = QStringLiteral("Demo"),
                                           .duration = 20,
                                           .createdAt = QStringLiteral("2027-01-05T09:30:00Z"),
                                           .shareToken = FakeCloudBackend::shareTokenFor(id),
                                           .expiresAt = QStringLiteral("2099-01-01T00:00:00Z"),
                                           .complete = true,
                                           .status = std::nullopt,
                                           .viewCount = std::nullopt,
                                           .position = 0};
        });
        return CloudRecording{.id = id,
                              .title = QStringLiteral("Demo"),
                              .duration = 20,
                              .status = QStringLiteral("ready")};
    };
    // The bytes storage sent for a recording: what the ranges asked for, within the object.
    const auto bytesSent = [&](const QUuid& id) {
        qint64 sent = 0;
        server.run([&] {
            const QString path = QString::fromLatin1(FakeCloudBackend::playbackPrefix)
                                 + id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".mp4");
            for (const FakeHttpRequest& request : server.backend().http.requests()) {
                if (request.path() != path)
                    continue;
                const QByteArray range = request.header("Range");
                qint64 last = video.size() - 1;
                if (range.startsWith("bytes=0-") && range.size() > 8)
                    last = std::min(last, range.mid(8).toLongLong());
                sent += last + 1;
            }
        });
        return sent;
    };
    const auto velmoThumbnail = [&](const CloudRecording& recording) {
        QCoro::waitFor(controller->cloudRecordings().loadThumbnail(recording));
        return controller->cloudRecordings().thumbnails().count(recording.id) > 0;
    };
    // The yardstick's address: a recording's signed playback address, as Velmo is given it.
    const CloudRecording yardstickRecording = publish();
    QUrl address;
    try {
        address = QCoro::waitFor(service->play(yardstickRecording.id, token));
    } catch (const std::exception&) {
        state.SkipWithError("no playback address");
        return;
    }
    // Once each beforehand: the module, the network and the file in the page cache.
    if (!velmoThumbnail(publish()) || !ffmpegThumbnail(address)) {
        state.SkipWithError("the first thumbnails failed");
        return;
    }

    std::vector<double> velmoSeconds;
    std::vector<double> ffmpegSeconds;
    qint64 mostBytes = 0;
    int round = 0;
    for (auto _ : state) {
        const bool ffmpegFirst = round++ % 2 == 1;
        const auto yardstick = [&] {
            state.PauseTiming();
            QElapsedTimer clock;
            clock.start();
            const bool made = ffmpegThumbnail(address);
            ffmpegSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
            state.ResumeTiming();
            if (!made)
                state.SkipWithError("ffmpeg's thumbnail failed");
            return made;
        };
        if (ffmpegFirst && !yardstick())
            break;
        state.PauseTiming();
        const CloudRecording recording = publish();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const bool made = velmoThumbnail(recording);
        velmoSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (!made) {
            state.SkipWithError("Velmo's thumbnail failed");
            break;
        }
        state.PauseTiming();
        mostBytes = std::max(mostBytes, bytesSent(recording.id));
        state.ResumeTiming();
        if (!ffmpegFirst && !yardstick())
            break;
    }
    jobs.shutdown();

    const ThumbnailSpread velmo = thumbnailSpread(velmoSeconds);
    const ThumbnailSpread ffmpeg = thumbnailSpread(ffmpegSeconds);
    state.counters["velmo_median_ms"] = velmo.median * 1e3;
    state.counters["velmo_min_ms"] = velmo.least * 1e3;
    state.counters["velmo_max_ms"] = velmo.most * 1e3;
    state.counters["ffmpeg_median_ms"] = ffmpeg.median * 1e3;
    state.counters["ffmpeg_min_ms"] = ffmpeg.least * 1e3;
    state.counters["ffmpeg_max_ms"] = ffmpeg.most * 1e3;
    // Velmo's time as a share of ffmpeg's (the target is at most 1.2).
    state.counters["velmo_vs_ffmpeg"] = ffmpeg.median > 0 ? velmo.median / ffmpeg.median : 0;
    state.counters["velmo_MiB_fetched_max"] = double(mostBytes) / (1024.0 * 1024.0);
    state.counters["movie_MiB"] = double(video.size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_CloudThumbnailBesideFfmpeg)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
