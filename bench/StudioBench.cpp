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
#include "BenchCores.h"
#include "platform/FileSystem.h"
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

#include <algorithm>
#include <cmath>
#include <ctime>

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
