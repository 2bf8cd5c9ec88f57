// A real take of the desktop against the ffmpeg command line, in the same run: a private
// 1920 × 1080 Xvfb with a pattern window moving across it, recorded for 60 s
// (VELMO_BENCH_SECONDS shortens it) at 30 pictures a second, once through Velmo's display
// capture into the take writer, with the microphone and system sound of the sound server
// (run it under scripts/with-pulse.sh for a private one), and once by `ffmpeg -f x11grab`
// with the same encoder settings and the same two sound sources; every core, then the first
// two of the processors it was started with (`taskset -c 2,3` chooses which).
// Figures: pictures the capture delivered and frames in the movie, both as a share of the
// expected count (`missed_pct` = 100 − frames/expected), frames the writer dropped, and the
// CPU of the recorder plus the X server, in cores (the composition runs in the X server).
#include "BenchCores.h"
#include "ProcessCpu.h"
#include "platform/linux/LinuxMediaCapture.h"
#include "recording/capture/RecordingWriter.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace velmo;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int framesPerSecond = 30;

int seconds()
{
    const int asked = qEnvironmentVariableIntValue("VELMO_BENCH_SECONDS");
    return asked > 0 ? asked : 60;
}

// A private Xvfb of the take's size, started on the cores the run is pinned to.
class Screen {
public:
    bool start()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000))
            return false;
        m_name = ":" + m_server.readLine().trimmed();
        return true;
    }
    ~Screen()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QByteArray name() const { return m_name; }
    double cpu() const { return processCpuSeconds(m_server.processId()); }

private:
    QProcess m_server;
    QByteArray m_name;
};

// A 640 × 360 window of coloured bars gliding across the screen, moved 30 times a second by
// a client of its own, so every picture differs.
class MovingPattern {
public:
    explicit MovingPattern(const QByteArray& display)
    {
        m_thread = std::thread([this, display] { run(display); });
    }
    ~MovingPattern()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(const QByteArray& name)
    {
        Display* display = XOpenDisplay(name.constData());
        if (!display)
            return;
        const int screen = DefaultScreen(display);
        const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 360, 0, 0, 0);
        const Pixmap bars = XCreatePixmap(display, window, 640, 360, DefaultDepth(display, screen));
        const GC gc = XCreateGC(display, bars, 0, nullptr);
        const unsigned long colours[] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00,
                                         0xff00ff, 0xff0000, 0x0000ff, 0x101010};
        for (int i = 0; i < 8; ++i) {
            XSetForeground(display, gc, colours[i]);
            XFillRectangle(display, bars, gc, i * 80, 0, 80, 360);
        }
        XSetWindowBackgroundPixmap(display, window, bars);
        XMapRaised(display, window);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; !m_stop; ++i) {
            const double phase = double(i) / framesPerSecond;
            XMoveWindow(display, window, int((width - 640) * (0.5 + 0.5 * std::sin(phase))),
                        int((height - 360) * (0.5 + 0.5 * std::cos(phase * 0.7))));
            XFlush(display);
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * (i + 1) / framesPerSecond));
        }
        XFreeGC(display, gc);
        XFreePixmap(display, bars);
        XCloseDisplay(display);
    }

    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

qint64 videoFrames(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    return probe.readAllStandardOutput().trimmed().toLongLong();
}

bool soundServer()
{
    static const bool answers = makeDesktopMediaCapture()->microphoneAccess();
    return answers;
}

void report(benchmark::State& state, qint64 delivered, qint64 frames, qint64 dropped, double cpu, double wall)
{
    const double expected = double(framesPerSecond) * seconds();
    state.counters["delivered_pct"] = 100.0 * double(delivered) / expected;
    state.counters["missed_pct"] = std::max(0.0, 100.0 - 100.0 * double(frames) / expected);
    state.counters["writer_dropped"] = double(dropped);
    state.counters["cpu_cores"] = cpu / wall;
    state.counters["sound"] = soundServer() ? 1 : 0;
}

void BM_VelmoDisplayTake(benchmark::State& state)
{
    const Cores pinned(int(state.range(0)));
    Screen screen;
    if (!screen.start()) {
        state.SkipWithError("Xvfb cannot be started");
        return;
    }
    LinuxMediaCaptureOptions options;
    options.display = screen.name();
    const auto capture = makeLinuxMediaCapture(options);
    const auto clock = RecordingClock::steady();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.capture.mov"));
    const bool sound = soundServer();
    for (auto _ : state) {
        MovingPattern pattern(screen.name());
        RecordingWriter writer({.path = path,
                                .width = width,
                                .height = height,
                                .systemAudio = sound,
                                .microphone = sound,
                                .cursorEmbedded = true},
                               {.clock = clock});
        std::atomic<qint64> delivered = 0;
        VideoStreamRequest video;
        video.size = QSize(width, height);
        video.framesPerSecond = framesPerSecond;
        video.clock = [clock] { return clock->now(); };
        video.onFrame = [&](CaptureFrame frame) {
            ++delivered;
            writer.setScreen(std::move(frame));
        };
        auto audio = [&](bool microphone) {
            AudioStreamRequest request;
            request.clock = video.clock;
            request.onAudio = [&writer, microphone](CaptureAudio piece) {
                writer.appendAudio(std::move(piece), microphone);
            };
            return request;
        };
        const double cpu0 = cpuSeconds(RUSAGE_SELF) + screen.cpu();
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<CaptureStream> microphone, system;
        if (sound) {
            microphone = capture->microphone(capture->defaultMicrophone()->id, audio(true));
            system = capture->systemAudio(audio(false));
        }
        auto display = capture->display(capture->displays().front().id, video);
        writer.startClock();
        std::this_thread::sleep_until(t0 + std::chrono::seconds(seconds()));
        display->stop();
        if (sound) {
            microphone->stop();
            system->stop();
        }
        writer.finish().get();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpuSeconds(RUSAGE_SELF) + screen.cpu() - cpu0;
        state.SetIterationTime(wall);
        report(state, delivered, videoFrames(path), writer.statistics().dropped, cpu, wall);
    }
}

void BM_FfmpegDisplayTake(benchmark::State& state)
{
    const int cores = int(state.range(0));
    const Cores pinned(cores);
    Screen screen;
    if (!screen.start()) {
        state.SkipWithError("Xvfb cannot be started");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cli.mov"));
    for (auto _ : state) {
        MovingPattern pattern(screen.name());
        QStringList args{QStringLiteral("-y"),
                         QStringLiteral("-loglevel"),
                         QStringLiteral("error"),
                         QStringLiteral("-f"),
                         QStringLiteral("x11grab"),
                         QStringLiteral("-framerate"),
                         QString::number(framesPerSecond),
                         QStringLiteral("-video_size"),
                         QStringLiteral("%1x%2").arg(width).arg(height),
                         QStringLiteral("-draw_mouse"),
                         QStringLiteral("1"),
                         QStringLiteral("-i"),
                         QString::fromUtf8(screen.name()) + ".0+0,0"};
        if (soundServer())
            args << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i") << QStringLiteral("default")
                 << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i")
                 << QStringLiteral("@DEFAULT_MONITOR@") << QStringLiteral("-map") << QStringLiteral("0:v")
                 << QStringLiteral("-map") << QStringLiteral("1:a") << QStringLiteral("-map") << QStringLiteral("2:a")
                 << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k")
                 << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-ac") << QStringLiteral("2");
        // The take writer's encoder settings (src/media's movie writer).
        // Only the pictures it grabbed, none repeated to fill the rate, so its misses show.
        args << QStringLiteral("-t") << QString::number(seconds()) << QStringLiteral("-fps_mode")
             << QStringLiteral("passthrough") << QStringLiteral("-vf")
             << QStringLiteral("scale=out_color_matrix=bt709:out_range=tv") << QStringLiteral("-c:v")
             << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
             << QStringLiteral("-profile:v") << QStringLiteral("high") << QStringLiteral("-bf") << QStringLiteral("0")
             << QStringLiteral("-g") << QStringLiteral("60") << QStringLiteral("-b:v") << QStringLiteral("6000000")
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-movflags")
             << QStringLiteral("+empty_moov+frag_keyframe+default_base_moof");
        if (cores > 0)
            args << QStringLiteral("-threads") << QString::number(cores);
        args << path;
        const double cpu0 = cpuSeconds(RUSAGE_CHILDREN) + screen.cpu();
        const auto t0 = std::chrono::steady_clock::now();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForFinished((seconds() + 120) * 1000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError(ffmpeg.readAllStandardError().constData());
            return;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpuSeconds(RUSAGE_CHILDREN) + screen.cpu() - cpu0;
        state.SetIterationTime(wall);
        const qint64 frames = videoFrames(path);
        report(state, frames, frames, 0, cpu, wall);
    }
}

} // namespace

// 0: every core of the machine; 2: the first two, as on a small CI machine.
void takeRuns(benchmark::internal::Benchmark* runs)
{
    runs->ArgName("cores")->Arg(0)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

BENCHMARK(BM_VelmoDisplayTake)->Apply(takeRuns);
BENCHMARK(BM_FfmpegDisplayTake)->Apply(takeRuns);
