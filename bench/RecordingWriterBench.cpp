// The take writer in real time: a 1920 × 1080 screen source delivering 30 pictures a second
// and two sound sources delivering 10 ms stretches, composed and encoded for 60 s, on every
// core it was started with and on the first two of them (`taskset -c 2,3` chooses which).
// Figures: frames dropped because every buffer was still being encoded, ticks that composed
// nothing because the writer's thread was late (`late`), both as a share of the 1,800
// expected frames, and the CPU the process used, in cores (1 = one core busy all along).
#include "BenchCores.h"
#include "media/MediaTime.h"
#include "media/MovieReader.h"
#include "recording/capture/RecordingWriter.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace velmo;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int seconds = 60;
constexpr int distinctFrames = 20;

std::vector<QImage> pictures()
{
    MovieReader source(QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(width).arg(height), MovieReader::Media::video,
                       QStringLiteral("lavfi"));
    std::vector<QImage> frames;
    for (int i = 0; i < distinctFrames; ++i)
        frames.push_back(source.readVideoFrame()->image);
    return frames;
}

CaptureAudio tone(qint64 time, qint64 firstSample, double pitch)
{
    CaptureAudio sound{.time = time};
    const qsizetype frames = CaptureAudio::sampleRate / 100;
    sound.samples.resize(frames * CaptureAudio::channels);
    for (qsizetype i = 0; i < frames; ++i) {
        const auto value = float(0.2 * std::sin(2 * M_PI * pitch * double(firstSample + i) / CaptureAudio::sampleRate));
        sound.samples[2 * i] = sound.samples[2 * i + 1] = value;
    }
    return sound;
}

void BM_RecordingWriter(benchmark::State& state)
{
    const int cores = int(state.range(0));
    static const std::vector<QImage> frames = pictures();
    const auto clock = RecordingClock::steady();
    QTemporaryDir dir;
    RecordingWriter::Statistics statistics;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const Cores pinned(cores);
        RecordingWriter writer({.path = dir.filePath(QStringLiteral("take.capture.mov")),
                                .width = width,
                                .height = height,
                                .systemAudio = true,
                                .microphone = true},
                               {.clock = clock});
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        writer.startClock();
        // The sources, each on its own thread as a capture's would be.
        std::atomic<bool> stop = false;
        std::thread screen([&] {
            for (int i = 0; !stop; ++i) {
                writer.setScreen({frames[size_t(i % distinctFrames)], clock->now()});
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * (i + 1) / 30));
            }
        });
        std::thread sound([&] {
            for (int i = 0; !stop; ++i) {
                const qint64 now = clock->now();
                writer.appendAudio(tone(now, qint64(i) * 480, 440), false);
                writer.appendAudio(tone(now, qint64(i) * 480, 660), true);
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * (i + 1)));
            }
        });
        std::this_thread::sleep_until(t0 + std::chrono::seconds(seconds));
        stop = true;
        screen.join();
        sound.join();
        writer.finish().get();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        statistics = writer.statistics();
        state.SetIterationTime(wall);
    }
    const double expected = 30.0 * seconds;
    state.counters["composed"] = double(statistics.composed);
    state.counters["dropped_pct"] = 100.0 * double(statistics.dropped) / expected;
    // The clock's first tick and the one at the stop may add a frame to the 1,800.
    state.counters["late_pct"] =
        100.0 * std::max(0.0, expected - double(statistics.composed + statistics.dropped)) / expected;
    state.counters["cpu_cores"] = cpu / wall;
}

} // namespace

BENCHMARK(BM_RecordingWriter)
    ->ArgName("cores")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
