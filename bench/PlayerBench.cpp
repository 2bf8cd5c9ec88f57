// The player on two cores (the first two it was started with; `taskset -c 2,3` chooses which):
//  - exact seeks to random times in a 1920 × 1080 MP4 and a 2494 × 1620 screen.mov (30 fps, a
//    key frame every 60 frames), from the seek to the picture handed out, beside FFmpeg's
//    libraries seeking the same times in this process (two decoding threads, the picture
//    before the time decoded and converted to BGRA), the two interleaved time by time over
//    several rounds, each round opening both afresh; the first seek after opening is told
//    apart from the rest;
//  - real-time playback of a 1920 × 1080, 30 fps take (60 s; VELMO_PLAYER_BENCH_SECONDS
//    chooses), its CPU time beside that of `ffmpeg -re -threads 2 -i take -map 0:v:0 -vf
//    format=bgra -f null -`, the two one after the other over three rounds, with the pictures
//    dropped and how far from the clock they were shown;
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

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

// FFmpeg's libraries seeking exactly, as a program of their own would: one open input and
// decoder (two threads), a seek back to the key frame, decoding on to the last picture at or
// before the time, and that picture converted to BGRA.
class LibrarySeeker {
public:
    explicit LibrarySeeker(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        avformat_open_input(&m_format, name.constData(), nullptr, nullptr);
        avformat_find_stream_info(m_format, nullptr);
        const AVCodec* codec = nullptr;
        m_index = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        m_stream = m_format->streams[m_index];
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            if (int(i) != m_index)
                m_format->streams[i]->discard = AVDISCARD_ALL;
        m_codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(m_codec, m_stream->codecpar);
        m_codec->thread_count = cores;
        avcodec_open2(m_codec, codec, nullptr);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_kept = av_frame_alloc();
    }
    ~LibrarySeeker()
    {
        sws_freeContext(m_scale);
        av_frame_free(&m_kept);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }
    // The picture shown at `seconds`, in BGRA; false when none came.
    bool seek(double seconds)
    {
        const int64_t target = av_rescale_q(std::llround(seconds * 1e6), AV_TIME_BASE_Q, m_stream->time_base);
        av_seek_frame(m_format, m_index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec);
        av_frame_unref(m_kept);
        bool found = false;
        bool draining = false;
        for (;;) {
            const int r = avcodec_receive_frame(m_codec, m_frame);
            if (r == 0) {
                if (m_frame->best_effort_timestamp > target && found)
                    break;
                av_frame_unref(m_kept);
                av_frame_move_ref(m_kept, m_frame);
                found = true;
                continue;
            }
            if (r != AVERROR(EAGAIN) || draining)
                break;
            if (av_read_frame(m_format, m_packet) < 0) {
                avcodec_send_packet(m_codec, nullptr);
                draining = true;
                continue;
            }
            if (m_packet->stream_index == m_index)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
        if (!found)
            return false;
        m_scale = sws_getCachedContext(m_scale, m_kept->width, m_kept->height, AVPixelFormat(m_kept->format),
                                       m_kept->width, m_kept->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
        m_bgra.resize(size_t(m_kept->width) * size_t(m_kept->height) * 4);
        uint8_t* planes[4] = {m_bgra.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {m_kept->width * 4, 0, 0, 0};
        sws_scale(m_scale, m_kept->data, m_kept->linesize, 0, m_kept->height, planes, strides);
        return true;
    }

private:
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_kept = nullptr;
    SwsContext* m_scale = nullptr;
    std::vector<uint8_t> m_bgra;
    int m_index = -1;
};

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

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

void seeks(benchmark::State& state, const QString& path, double seconds)
{
    Cores pinned(cores);
    std::mt19937 random(57);
    std::uniform_real_distribution<double> anywhere(0.5, seconds - 0.1);
    std::vector<double> ours, theirs, oursFirst, theirsFirst, oursFirstAgain, theirsFirstAgain;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            Pictures pictures;
            Player player(pictures.events(), Player::Options{.sound = false, .clock = {}});
            player.replaceItem([path] { return std::make_unique<MoviePlayerItem>(path, cores); },
                               QStringLiteral("no"));
            pictures.waitBeyond(0);
            LibrarySeeker library(path);
            // The first time is sought again last: how much slower the first seek after
            // opening is than a seek to the same time later on.
            double first = 0;
            for (int i = 0; i <= seeksPerMovie; ++i) {
                const double at = i == 0 ? (first = anywhere(random)) : i == seeksPerMovie ? first : anywhere(random);
                qint64 seen = 0;
                {
                    std::lock_guard guard(pictures.lock);
                    seen = pictures.count;
                }
                QElapsedTimer timer;
                timer.start();
                player.seek(std::llround(at * mediaTimescale));
                pictures.waitBeyond(seen);
                (i == 0 ? oursFirst : i == seeksPerMovie ? oursFirstAgain : ours)
                    .push_back(double(timer.nsecsElapsed()) / 1e9);
                timer.restart();
                library.seek(at);
                (i == 0 ? theirsFirst : i == seeksPerMovie ? theirsFirstAgain : theirs)
                    .push_back(double(timer.nsecsElapsed()) / 1e9);
            }
        }
    }
    state.counters["player_p50_ms"] = percentile(ours, 0.5) * 1000;
    state.counters["player_p95_ms"] = percentile(ours, 0.95) * 1000;
    state.counters["player_first_ms"] = median(oursFirst) * 1000;
    state.counters["player_first_again_ms"] = median(oursFirstAgain) * 1000;
    state.counters["libraries_p50_ms"] = percentile(theirs, 0.5) * 1000;
    state.counters["libraries_p95_ms"] = percentile(theirs, 0.95) * 1000;
    state.counters["libraries_first_ms"] = median(theirsFirst) * 1000;
    state.counters["libraries_first_again_ms"] = median(theirsFirstAgain) * 1000;
    state.counters["p50_ratio"] = percentile(ours, 0.5) / percentile(theirs, 0.5);
}

void BM_ExactSeek1080pMp4(benchmark::State& state)
{
    seeks(state, movie("hd.mp4", 1920, 1080, 20, MovieWriter::Container::mp4, 0, false), 20);
}
BENCHMARK(BM_ExactSeek1080pMp4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExactSeekScreenMov(benchmark::State& state)
{
    seeks(state, movie("screen.mov", 2494, 1620, 20, MovieWriter::Container::quickTime, 2, true), 20);
}
BENCHMARK(BM_ExactSeekScreenMov)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int takeSeconds()
{
    const int asked = qEnvironmentVariableIntValue("VELMO_PLAYER_BENCH_SECONDS");
    return asked > 0 ? asked : 60;
}

// The CPU seconds of `ffmpeg -re -threads 2 -i take -map 0:v:0 -vf format=bgra -f null -`.
double ffmpegPlaybackCpu(const QString& path)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-re"), QStringLiteral("-threads"),
                  QString::number(cores), QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                  QStringLiteral("-vf"), QStringLiteral("format=bgra"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    ffmpeg.waitForFinished(-1);
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

void BM_RealTimePlayback1080p(benchmark::State& state)
{
    const int seconds = takeSeconds();
    const QString path = movie(seconds == 60 ? "take-60.mov" : "take.mov", 1920, 1080, seconds,
                               MovieWriter::Container::quickTime, 2, true);
    Cores pinned(cores);
    std::vector<double> ratios, ourCpu, theirCpu;
    Player::Statistics worst;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            theirCpu.push_back(ffmpegPlaybackCpu(path));
            Pictures pictures;
            Player player(pictures.events());
            player.replaceItem([path] { return std::make_unique<MoviePlayerItem>(path, cores); },
                               QStringLiteral("no"));
            pictures.waitBeyond(0);
            const double before = cpuSeconds(RUSAGE_SELF);
            player.play();
            {
                std::unique_lock guard(pictures.lock);
                pictures.came.wait_for(guard, std::chrono::seconds(seconds * 3), [&] { return pictures.ended; });
            }
            ourCpu.push_back(cpuSeconds(RUSAGE_SELF) - before);
            ratios.push_back(ourCpu.back() / std::max(theirCpu.back(), 1e-6));
            const Player::Statistics s = player.statistics();
            worst.dropped = std::max(worst.dropped, s.dropped);
            worst.largestLag = std::max(worst.largestLag, s.largestLag);
            worst.soundClock = worst.soundClock || s.soundClock;
        }
    }
    state.counters["player_cpu_s"] = median(ourCpu);
    state.counters["ffmpeg_cpu_s"] = median(theirCpu);
    state.counters["cpu_ratio"] = median(ratios);
    state.counters["cpu_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["dropped_max"] = double(worst.dropped);
    state.counters["lag_max_ms"] = mediaSeconds(worst.largestLag) * 1000;
    state.counters["sound_clock"] = worst.soundClock ? 1 : 0;
}
BENCHMARK(BM_RealTimePlayback1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
