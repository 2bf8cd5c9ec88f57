// The share-ready MP4 of a take without Studio effects beside the ffmpeg command line that does
// the same, in alternating rounds (Velmo, then ffmpeg), on two of the CPUs the program was
// started with (`taskset -c 0,1 build/bench/ShareMP4Bench`):
// - the copy road: a 40 MB capture in fragments with one sound track copied into an MP4 with its
//   index in front, its length checked against the capture's, beside
//   `ffmpeg -i capture.mov -c copy -movflags +faststart`;
// - the encoding road: a 2494 × 1620 capture with two sound tracks fitted into 1920 × 1080 with
//   the sound summed, beside the same encoding as one ffmpeg command.
// Figures: CPU seconds of each (Velmo's process, ffmpeg's child), medians of the rounds, their
// ratio and each round's own; the wall times beside them.
#include "BenchCores.h"
#include "ProcessCpu.h"
#include "SyntheticMovie.h"

#include "capturemodule/ScreenRecorder.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

struct Cost {
    double cpu = 0;
    double wall = 0;
};

Cost measured(int who, const std::function<void()>& work)
{
    const double cpu0 = cpuSeconds(who);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return {cpuSeconds(who) - cpu0, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Velmo's case and then ffmpeg's in every round; the medians of the rounds, and each round's
// own ratio, go into the counters.
void alternate(benchmark::State& state, const std::function<void()>& ours, const QStringList& ffmpeg)
{
    const Cores cores(2);
    std::vector<double> ourCpu, theirCpu, ourWall, theirWall;
    for (auto _ : state) {
        const Cost a = measured(RUSAGE_SELF, ours);
        QString error;
        bool ran = true;
        const Cost b = measured(RUSAGE_CHILDREN, [&] { ran = runFfmpeg(ffmpeg, error); });
        if (!ran) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        ourCpu.push_back(a.cpu);
        ourWall.push_back(a.wall);
        theirCpu.push_back(b.cpu);
        theirWall.push_back(b.wall);
        state.SetIterationTime(a.wall);
    }
    state.counters["velmo_cpu_s"] = median(ourCpu);
    state.counters["ffmpeg_cpu_s"] = median(theirCpu);
    state.counters["cpu_ratio"] = median(ourCpu) / median(theirCpu);
    for (size_t i = 0; i < ourCpu.size(); ++i)
        state.counters["cpu_ratio_round" + std::to_string(i + 1)] = ourCpu[i] / theirCpu[i];
    state.counters["velmo_wall_s"] = median(ourWall);
    state.counters["ffmpeg_wall_s"] = median(theirWall);
}

void BM_CopyRoadAgainstFfmpegCopy(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // As a take writes it: a fragment a second, 1080p at 6 Mbit/s, one sound track.
        SyntheticMovie capture;
        capture.width = 1920;
        capture.height = 1080;
        capture.seconds = 52;
        capture.videoBitRate = 6000000;
        capture.fragmentSeconds = 0.5;
        writeSyntheticMovie(dir->filePath(QStringLiteral("take.capture.mov")), capture);
    }
    const QString source = dir->filePath(QStringLiteral("take.capture.mov"));
    alternate(state,
              [&] { ScreenRecorder::makeMP4(source, dir->filePath(QStringLiteral("ours.mp4")), false, {}, {}, {}, 2); },
              {QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
               QStringLiteral("+faststart"), dir->filePath(QStringLiteral("theirs.mp4"))});
    state.counters["capture_MB"] = double(QFileInfo(source).size()) / 1e6;
}

void BM_EncodingRoadAgainstFfmpeg(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    constexpr double seconds = 20;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        SyntheticMovie capture;
        capture.width = 2494;
        capture.height = 1620;
        capture.seconds = seconds;
        capture.videoBitRate = 12000000;
        capture.fragmentSeconds = 0.5;
        capture.silentAudioTracks = 1;
        writeSyntheticMovie(dir->filePath(QStringLiteral("take.capture.mov")), capture);
    }
    const QString source = dir->filePath(QStringLiteral("take.capture.mov"));
    alternate(
        state,
        [&] { ScreenRecorder::makeMP4(source, dir->filePath(QStringLiteral("ours.mp4")), false, {}, {}, {}, 2); },
        QStringLiteral("-threads 2 -i %1 -filter_complex [0:a:0][0:a:1]amix=inputs=2:normalize=0[a] -map 0:v -map [a] "
                       "-vf scale=w=1920:h=1080:force_original_aspect_ratio=decrease:force_divisible_by=2 -c:v "
                       "libx264 -preset veryfast -bf 0 -g 60 -crf 23 -maxrate 6M -bufsize 12M -threads 2 -c:a aac "
                       "-b:a 128k -movflags +faststart -fs 52427776 %2")
            .arg(source, dir->filePath(QStringLiteral("theirs.mp4")))
            .split(QLatin1Char(' '), Qt::SkipEmptyParts));
    state.counters["velmo_cpu_per_source_s"] = state.counters["velmo_cpu_s"] / seconds;
}

} // namespace

BENCHMARK(BM_CopyRoadAgainstFfmpegCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodingRoadAgainstFfmpeg)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
