// The movie writer against the ffmpeg command line: 1920 × 1080 BGRA frames at 30 fps encoded
// with the same settings (libx264 veryfast, High, no B-frames, a key frame every 60 frames,
// 6 Mbit/s, BT.709 limited range, 5 s fragments), on every core it was started with and on
// the first two of them (`taskset -c 2,3` chooses which).
// Figures: frames per second of wall time, and CPU milliseconds per frame.
#include "BenchCores.h"
#include "media/MovieReader.h"
#include "media/MovieWriter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <vector>

using namespace velmo;

namespace {

// Both encoders and the picture source take their size from these two constants, so the two
// benchmarks encode the same number of pixels.
constexpr int width = 1920;
constexpr int height = 1080;
// Each picture takes 1920 × 1080 × 4 = 8,294,400 bytes, so twenty hold about 166 MB in memory and
// as much again in the raw file. A run goes through them 300 / 20 = 15 times.
constexpr int distinctFrames = 20;
constexpr int framesPerRun = 300;

struct Sources {
    QTemporaryDir dir;
    std::vector<QImage> frames;
    QString rawPath;

    Sources()
    {
        // The pattern comes from a generated lavfi input with no duration set, so it does not run
        // out before the twenty reads below.
        MovieReader pictures(QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(width).arg(height),
                             MovieReader::Media::video, QStringLiteral("lavfi"));
        rawPath = dir.filePath(QStringLiteral("frames.bgra"));
        QFile raw(rawPath);
        if (!raw.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the raw frames");
        for (int i = 0; i < distinctFrames; ++i) {
            QImage image = pictures.readVideoFrame()->image;
            // Written row by row because the raw video input expects exactly 1920 × 4 = 7,680
            // bytes per row, with no stride padding between rows.
            for (int y = 0; y < height; ++y)
                raw.write(reinterpret_cast<const char*>(image.constScanLine(y)), width * 4);
            frames.push_back(std::move(image));
        }
    }
};

// Built on the first call and then shared by every benchmark. Callers fetch it before their loop,
// which keeps generating the pictures out of the measured time.
Sources& sources()
{
    static Sources s;
    return s;
}

// Wall and CPU time over every iteration, so the figures are averages rather than the last run's.
struct Totals {
    double wall = 0;
    double cpu = 0;
    int runs = 0;

    void add(benchmark::State& state, double runWall, double runCpu)
    {
        // The benchmarks are registered with manual time, so an iteration's reported time is
        // whatever is set here.
        state.SetIterationTime(runWall);
        wall += runWall;
        cpu += runCpu;
        ++runs;
    }
    void report(benchmark::State& state) const
    {
        // For example, three runs taking 6 s together give 300 × 3 / 6 = 150 fps; 18 s of CPU over
        // the same runs gives 18 × 1000 / 900 = 20 ms per frame. CPU time can exceed wall time
        // because it adds up all threads.
        state.counters["fps"] = framesPerRun * runs / wall;
        state.counters["cpu_ms_per_frame"] = cpu * 1000 / (framesPerRun * runs);
    }
};

void BM_MovieWriter(benchmark::State& state)
{
    const int cores = int(state.range(0));
    Sources& s = sources();
    Totals totals;
    for (auto _ : state) {
        // Made before the writer, so that threads the writer starts inherit the restriction.
        const Cores pinned(cores);
        MovieWriter::Settings settings;
        settings.width = width;
        settings.height = height;
        settings.fragmentSeconds = 5;
        settings.threads = cores;
        // Covers every thread of this process, so encoder threads are counted too.
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block destroys the writer before the clocks are read, so its teardown is
            // part of the figure.
            MovieWriter writer(s.dir.filePath(QStringLiteral("writer.mov")), settings);
            // Multiplying before dividing keeps rounding from building up: frame 30 falls exactly
            // on one second. The index wraps, so frame 20 shows picture 0 again.
            for (int i = 0; i < framesPerRun; ++i)
                writer.appendVideo(s.frames[size_t(i % distinctFrames)], qint64(i) * mediaTimescale / 30);
            writer.finish();
        }
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
        totals.add(state, wall.count(), cpuSeconds(RUSAGE_SELF) - cpu0);
    }
    totals.report(state);
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const int cores = int(state.range(0));
    Sources& s = sources();
    Totals totals;
    for (auto _ : state) {
        const Cores pinned(cores); // inherited by the child
        // Options before -i describe the input. The twenty-frame file loops endlessly and
        // -frames:v ends the run at 300. Fragments are cut at key frames but not before 5,000,000
        // µs; with a key frame every 60 / 30 = 2 s, the first cut comes at 6 s.
        QStringList args = {QStringLiteral("-v"),
                            QStringLiteral("error"),
                            QStringLiteral("-y"),
                            QStringLiteral("-f"),
                            QStringLiteral("rawvideo"),
                            QStringLiteral("-pix_fmt"),
                            QStringLiteral("bgra"),
                            QStringLiteral("-s"),
                            QStringLiteral("%1x%2").arg(width).arg(height),
                            QStringLiteral("-r"),
                            QStringLiteral("30"),
                            QStringLiteral("-stream_loop"),
                            QStringLiteral("-1"),
                            QStringLiteral("-i"),
                            s.rawPath,
                            QStringLiteral("-frames:v"),
                            QString::number(framesPerRun),
                            QStringLiteral("-vf"),
                            QStringLiteral("scale=out_color_matrix=bt709:out_range=tv"),
                            QStringLiteral("-c:v"),
                            QStringLiteral("libx264"),
                            QStringLiteral("-preset"),
                            QStringLiteral("veryfast"),
                            QStringLiteral("-profile:v"),
                            QStringLiteral("high"),
                            QStringLiteral("-bf"),
                            QStringLiteral("0"),
                            QStringLiteral("-g"),
                            QStringLiteral("60"),
                            QStringLiteral("-b:v"),
                            QStringLiteral("6000000"),
                            QStringLiteral("-pix_fmt"),
                            QStringLiteral("yuv420p"),
                            QStringLiteral("-color_primaries"),
                            QStringLiteral("bt709"),
                            QStringLiteral("-color_trc"),
                            QStringLiteral("bt709"),
                            QStringLiteral("-colorspace"),
                            QStringLiteral("bt709"),
                            QStringLiteral("-color_range"),
                            QStringLiteral("tv"),
                            QStringLiteral("-movflags"),
                            QStringLiteral("+empty_moov+frag_keyframe+default_base_moof"),
                            QStringLiteral("-min_frag_duration"),
                            QStringLiteral("5000000")};
        // With 0, ffmpeg chooses its own thread counts. The filter count is set as well because
        // the colour conversion runs in a filter, outside the encoder.
        if (cores > 0)
            args << QStringLiteral("-threads") << QString::number(cores) << QStringLiteral("-filter_threads")
                 << QString::number(cores);
        // The output path comes last, since ffmpeg applies the options before it to that file.
        args << s.dir.filePath(QStringLiteral("cli.mov"));
        // Child usage includes only processes that have ended and been waited for, so the second
        // reading must follow waitForFinished. Subtracting this one removes earlier runs.
        const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        // Waits up to ten minutes. A failed start, a timeout or a non-zero exit code abandons the
        // benchmark without reporting averages.
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError(ffmpeg.readAllStandardError().constData());
            return;
        }
        // This wall time includes starting ffmpeg and reading the raw file, whereas the writer
        // benchmark takes its frames from memory.
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
        totals.add(state, wall.count(), cpuSeconds(RUSAGE_CHILDREN) - cpu0);
    }
    totals.report(state);
}

} // namespace

// 0: every core of the machine; 2: the first two, as on a small CI machine.
BENCHMARK(BM_MovieWriter)->Arg(0)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegCommandLine)->Arg(0)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
