// The player on two cores (the first two it was started with; `taskset -c 2,3` chooses which):
//  - exact seeks to random times in a 1920 × 1080 MP4 and a 2494 × 1620 screen.mov (30 fps, a
//    key frame every 60 frames), from the seek to the picture handed out, beside
//    `ffmpeg -threads 2 -ss T -i file -frames:v 1 -f null -` on the same times in the same run
//    (its start-up, measured with T = 0, subtracted), the two interleaved time by time;
//  - a minute of the Studio composition at 1920 × 1080 with the frame, the camera bubble and the
//    cursor, played in real time with its sound: pictures shown per second, the share dropped,
//    and how far a picture was from the clock (the sound's, when a sound server plays) when
//    it was shown.
// Figures in milliseconds unless named otherwise.
#include "BenchCores.h"
#include "media/MediaTime.h"
#include "media/MoviePlayerItem.h"
#include "media/Player.h"
#include "studio/RecordingStudioProject.h"
#include "studio/StudioPlaybackItem.h"

#include "SyntheticMovie.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr int cores = 2;
constexpr int seeksPerMovie = 40;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString movie(const char* name, int width, int height, double seconds, MovieWriter::Container container,
              double fragmentSeconds, bool audio)
{
    const QString path = folder().filePath(QString::fromUtf8(name));
    if (QFile::exists(path))
        return path;
    SyntheticMovie m;
    m.width = width;
    m.height = height;
    m.seconds = seconds;
    m.container = container;
    m.fragmentSeconds = fragmentSeconds;
    m.audio = audio;
    writeSyntheticMovie(path, m);
    return path;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double ffmpegSeconds(const QString& path, double at)
{
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-threads"), QStringLiteral("2"),
                  QStringLiteral("-ss"), QString::number(at, 'f', 6), QStringLiteral("-i"), path,
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Waits for the pictures a player hands out.
struct Pictures {
    std::mutex lock;
    std::condition_variable came;
    qint64 count = 0;
    bool ended = false;
    Player::Events events()
    {
        return {.status = {},
                .frame =
                    [this](const QImage&, qint64) {
                        std::lock_guard guard(lock);
                        ++count;
                        came.notify_all();
                    },
                .time = {},
                .playing =
                    [this](bool playing) {
                        std::lock_guard guard(lock);
                        ended = !playing;
                        came.notify_all();
                    },
                .soundMissing = {}};
    }
    void waitBeyond(qint64 seen)
    {
        std::unique_lock guard(lock);
        came.wait_for(guard, std::chrono::seconds(60), [&] { return count > seen; });
    }
};

void seeks(benchmark::State& state, const QString& path, double seconds)
{
    Cores pinned(cores);
    Pictures pictures;
    Player player(pictures.events(), Player::Options{.sound = false, .clock = {}});
    player.replaceItem([path] { return std::make_unique<MoviePlayerItem>(path, cores); }, QStringLiteral("no"));
    pictures.waitBeyond(0);

    std::mt19937 random(57);
    std::uniform_real_distribution<double> anywhere(0.5, seconds - 0.1);
    std::vector<double> ours, theirs, startUp;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i)
            startUp.push_back(ffmpegSeconds(path, 0));
        for (int i = 0; i < seeksPerMovie; ++i) {
            const double at = anywhere(random);
            qint64 seen = 0;
            {
                std::lock_guard guard(pictures.lock);
                seen = pictures.count;
            }
            QElapsedTimer timer;
            timer.start();
            player.seek(std::llround(at * mediaTimescale));
            pictures.waitBeyond(seen);
            ours.push_back(double(timer.nsecsElapsed()) / 1e9);
            theirs.push_back(ffmpegSeconds(path, at));
        }
    }
    const double start = percentile(startUp, 0.5);
    for (double& t : theirs)
        t = std::max(t - start, 0.0);
    state.counters["player_p50_ms"] = percentile(ours, 0.5) * 1000;
    state.counters["player_p95_ms"] = percentile(ours, 0.95) * 1000;
    state.counters["ffmpeg_p50_ms"] = percentile(theirs, 0.5) * 1000;
    state.counters["ffmpeg_p95_ms"] = percentile(theirs, 0.95) * 1000;
    state.counters["ffmpeg_startup_ms"] = start * 1000;
}

void BM_ExactSeek1080pMp4(benchmark::State& state)
{
    seeks(state, movie("hd.mp4", 1920, 1080, 20, MovieWriter::Container::mp4, 0, false), 20);
}
BENCHMARK(BM_ExactSeek1080pMp4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExactSeekScreenMov(benchmark::State& state)
{
    seeks(state, movie("screen.mov", 2494, 1620, 20, MovieWriter::Container::quickTime, 2, true), 20);
}
BENCHMARK(BM_ExactSeekScreenMov)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

RecordingStudioProject minuteProject()
{
    movie("studio-screen.mov", 1920, 1080, 60, MovieWriter::Container::quickTime, 2, true);
    movie("studio-camera.mov", 640, 360, 60, MovieWriter::Container::quickTime, 2, false);
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(folder().path() + QLatin1Char('/'));
    p.sourceFilename = QStringLiteral("studio-screen.mov");
    p.cameraFilename = QStringLiteral("studio-camera.mov");
    p.duration = 60;
    p.width = 1920;
    p.height = 1080;
    p.effectsAppliedAfterRecording = true;
    p.isComplete = true;
    // The pointer moving all the time, a click every three seconds.
    for (int i = 0; i < 60 * 30; ++i) {
        RecordingStudioEvent e;
        e.time = i / 30.0;
        e.point = StudioPoint{0.5 + 0.4 * std::sin(i * 0.01), 0.5 + 0.4 * std::cos(i * 0.013)};
        if (i % 90 == 45)
            e.kind = RecordingStudioEvent::Kind::click;
        p.events.push_back(e);
    }
    p.generateZooms();
    return p;
}

void BM_StudioPlaybackMinute(benchmark::State& state)
{
    const RecordingStudioProject project = minuteProject();
    Cores pinned(cores);
    for (auto _ : state) {
        Pictures pictures;
        Player player(pictures.events());
        player.replaceItem([project] { return std::make_unique<StudioPlaybackItem>(project, cores); },
                           QStringLiteral("no"));
        pictures.waitBeyond(0);
        QElapsedTimer timer;
        timer.start();
        player.play();
        {
            std::unique_lock guard(pictures.lock);
            pictures.came.wait_for(guard, std::chrono::seconds(90), [&] { return pictures.ended; });
        }
        const double wall = double(timer.nsecsElapsed()) / 1e9;
        const Player::Statistics s = player.statistics();
        state.counters["shown_per_s"] = double(s.shown) / wall;
        state.counters["dropped_pct"] = 100.0 * double(s.dropped) / double(std::max<qint64>(s.shown + s.dropped, 1));
        state.counters["lag_mean_ms"] = mediaSeconds(s.totalLag) * 1000 / double(std::max<qint64>(s.shown, 1));
        state.counters["lag_max_ms"] = mediaSeconds(s.largestLag) * 1000;
        state.counters["wall_s"] = wall;
        state.counters["sound_clock"] = s.soundClock ? 1 : 0;
    }
}
BENCHMARK(BM_StudioPlaybackMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
