// A real take of the desktop beside the ffmpeg command line, alternating in one run: a private
// 1920 × 1080 Xvfb with a pattern window gliding across it, a 660 Hz tone playing into the
// sound server's sink, recorded for 60 s (VELMO_BENCH_SECONDS changes it) with the microphone
// and the system sound. In each of three rounds: Velmo (a take as the program records it, the
// Studio sources included: VelmoDesktopTake), then `ffmpeg -f x11grab … -f pulse …` with
// Velmo's encoder settings, then the same ffmpeg command without the sound inputs. Run it
// under scripts/with-pulse.sh, whose microphone is a 440 Hz sine that delivers in bursts.
//
// Everything runs on the CPUs the program was started on, as the user's take would; choose
// them with taskset. The busy case starts two processes that spin on those CPUs all along;
// the quiet one starts none:
//   taskset -c 6,7 scripts/with-pulse.sh build/bench/DesktopCaptureBench
//   taskset -c 6,7 scripts/with-pulse.sh build/bench/DesktopCaptureBench --benchmark_filter=busy:2
// A last Velmo take of each case with the synthetic camera shows the memory of a take with
// camera and both sound sources. VELMO_BENCH_KEEP=<folder> keeps every take's movie there.
//
// Figures of each take, read back from the movie it wrote:
//   new_pictures_per_s  consecutive frames that differ (the pattern moves all the time), a second
//   cpu_ms_per_picture  CPU of the recorder and of the X server (which composes for Velmo and
//                       copies for x11grab) per new picture; cpu_cores the same over the take
//   mic_nonzero_pct     microphone samples that are not digital silence; mic_hz_min/max the
//                       tone's frequency over each whole second of it (its cut ends aside), and
//                       mic_stray_s the seconds more than 5 Hz off 440 Hz (a second whose tone
//                       jumps, as at a splice or a stretch of silence, strays); sys_… the same
//                       of the system sound (660 Hz)
//   mic_end_ms, sys_end_ms  where each sound track ends against the video's end (video_end_s)
//   peak_rss_mib        the recorder's peak resident memory
#include "ProcessCpu.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int framesPerSecond = 30;
constexpr double systemTone = 660;
constexpr double microphoneTone = 440; // scripts/with-pulse.sh's sine source

int seconds()
{
    const int asked = qEnvironmentVariableIntValue("VELMO_BENCH_SECONDS");
    return asked > 0 ? asked : 60;
}

// A private Xvfb of the take's size.
class Screen {
public:
    bool start()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(20000))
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
// a client of its own, so that every picture differs from the one before.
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

// Processes that spin on the CPUs the program runs on, as other work on a busy machine does.
class BusyProcesses {
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// What a finished child process used.
struct Usage {
    int status = -1;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Runs a program to its end with `extra` added to the environment; its own CPU time and peak
// memory come from wait4, not mixed with any other child's.
Usage runToEnd(const QString& program, const QStringList& arguments, const QStringList& extra = {})
{
    // Null-ended arrays of the strings, as exec wants them.
    const auto pointers = [](std::vector<QByteArray>& strings) {
        std::vector<char*> array;
        for (QByteArray& string : strings)
            array.push_back(string.data());
        array.push_back(nullptr);
        return array;
    };
    std::vector<QByteArray> strings{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const QString& e : extra)
        environment.push_back(e.toLocal8Bit());
    std::vector<char*> argv = pointers(strings);
    std::vector<char*> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    Usage usage;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return usage;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The peak is read from the program's own high-water mark while it runs: wait4's maxrss
    // would count this process's memory, which a child takes over until its exec.
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    int ended = 0;
    rusage used{};
    for (;;) {
        const pid_t waited = wait4(pid, &ended, WNOHANG, &used);
        if (waited == pid)
            break;
        if (waited < 0)
            return usage;
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    usage.peakMiB =
                        std::max(usage.peakMiB, line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    usage.status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended);
    usage.cpuSeconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec)
                       + double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    return usage;
}

QByteArray ffmpegOutput(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    ffmpeg.waitForFinished(-1);
    return ffmpeg.readAllStandardOutput();
}

// Consecutive frames of the movie's video that differ, looked at as 480 × 270 grey pictures: a
// frame is new when enough of it changed by more than the encoder's noise. Read as they are
// decoded, two frames at a time.
qint64 newPictures(const QString& movie)
{
    constexpr int w = 480, h = 270;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-map"),
                  QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                  QStringLiteral("-vf"), QStringLiteral("scale=%1:%2,format=gray").arg(w).arg(h), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-")});
    QByteArray previous, pending;
    qint64 fresh = 0;
    const auto take = [&] {
        while (pending.size() >= w * h) {
            const QByteArray frame = pending.left(w * h);
            pending.remove(0, w * h);
            if (!previous.isEmpty()) {
                const auto* a = reinterpret_cast<const unsigned char*>(previous.constData());
                const auto* b = reinterpret_cast<const unsigned char*>(frame.constData());
                int changed = 0;
                for (int i = 0; i < w * h && changed <= 20; ++i)
                    changed += std::abs(int(a[i]) - int(b[i])) > 16 ? 1 : 0;
                fresh += changed > 20 ? 1 : 0;
            }
            previous = frame;
        }
    };
    while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
        ffmpeg.waitForReadyRead(1000);
        pending += ffmpeg.readAllStandardOutput();
        take();
    }
    pending += ffmpeg.readAllStandardOutput();
    take();
    return fresh;
}

struct Sound {
    double nonZeroPercent = 0;
    double lowestHz = 0; // of the whole seconds
    double highestHz = 0;
    int strayingSeconds = 0; // whole seconds more than 5 Hz off the tone
};

// One sound track's first channel: how much of it is not digital silence, and the tone's
// frequency in each whole second (rising zero crossings, interpolated).
Sound sound(const QString& movie, int track, double tone)
{
    const QByteArray raw =
        ffmpegOutput({QStringLiteral("-i"), movie, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(track),
                      QStringLiteral("-af"), QStringLiteral("pan=mono|c0=c0"), QStringLiteral("-ar"),
                      QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    const auto* samples = reinterpret_cast<const float*>(raw.constData());
    const qsizetype count = raw.size() / qsizetype(sizeof(float));
    Sound result;
    if (count == 0)
        return result;
    qsizetype nonZero = 0;
    for (qsizetype i = 0; i < count; ++i)
        nonZero += samples[i] != 0.0f ? 1 : 0;
    result.nonZeroPercent = 100.0 * double(nonZero) / double(count);
    // The seconds are counted between where the tone begins and where it ends: outside lie the
    // encoder's priming samples and the padding, or silence where the source started after the
    // take. Their first and last 50 ms are left out too: the take cuts the tone mid-wave, and
    // the AAC codec rings for a few milliseconds at such a cut, crossing zero as steeply as
    // the tone (a cut in the middle, a splice, counts all the same).
    qsizetype onset = 0;
    while (onset < count && std::abs(samples[onset]) < 0.02f)
        ++onset;
    qsizetype end = count;
    while (end > onset && std::abs(samples[end - 1]) < 0.02f)
        --end;
    constexpr qsizetype cut = 2400;
    result.lowestHz = 1e9;
    for (qsizetype from = onset + cut; from + 48000 <= end - cut; from += 48000) {
        std::optional<double> first, last;
        int rises = 0;
        for (qsizetype i = from + 1; i < from + 48000; ++i) {
            // The tone's crossings, steeper than the codec's noise where the track is quiet.
            if (samples[i - 1] < 0 && samples[i] >= 0 && samples[i] - samples[i - 1] > 0.004f) {
                const double at = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
                first = first.value_or(at);
                last = at;
                ++rises;
            }
        }
        const double hz = rises > 1 ? (rises - 1) * 48000.0 / (*last - *first) : 0;
        result.lowestHz = std::min(result.lowestHz, hz);
        result.highestHz = std::max(result.highestHz, hz);
        result.strayingSeconds += std::abs(hz - tone) > 5 ? 1 : 0;
    }
    if (result.lowestHz > result.highestHz)
        result.lowestHz = 0;
    return result;
}

// Where each stream of the movie ends (the end of its last packet), in seconds, by stream index.
std::vector<double> streamEnds(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=stream_index,pts_time,duration_time"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), movie});
    probe.waitForFinished(-1);
    std::vector<double> ends;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 3)
            continue;
        const auto index = size_t(fields[0].toInt());
        if (ends.size() <= index)
            ends.resize(index + 1, 0);
        ends[index] = std::max(ends[index], fields[1].toDouble() + fields[2].toDouble());
    }
    return ends;
}

// The take's sound: a tone playing into the sink (the system sound) for as long as it lives.
class PlayingTone {
public:
    PlayingTone()
    {
        m_ffmpeg.start(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                        QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(systemTone), QStringLiteral("-ac"),
                        QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("pulse"),
                        QStringLiteral("Velmo benchmark tone")});
        m_ffmpeg.waitForStarted(5000);
        // Started is not yet playing: ffmpeg takes a while (seconds on busy processors) to
        // connect to the server, and the server holds a new stream back until its buffer is
        // full (about two seconds fed in real time), so the first take would begin in
        // silence. Wait until the sink's monitor carries sound.
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !audible())
            QThread::msleep(100);
    }
    ~PlayingTone()
    {
        m_ffmpeg.kill();
        m_ffmpeg.waitForFinished(5000);
    }

private:
    // Whether a tenth of a second recorded from the default sink's monitor holds anything but
    // digital silence.
    static bool audible()
    {
        QProcess parec;
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                     QStringLiteral("--rate=48000")});
        QByteArray samples;
        const QDeadlineTimer enough(3000);
        while (samples.size() < 9600 && !enough.hasExpired() && parec.waitForReadyRead(500))
            samples += parec.readAllStandardOutput();
        parec.kill();
        parec.waitForFinished(5000);
        return std::any_of(samples.cbegin(), samples.cend(), [](char byte) { return byte != 0; });
    }

    QProcess m_ffmpeg;
};

// ffmpegPictures is the same command without the sound inputs: ffmpeg reads its inputs from
// one loop, and a microphone that delivers in bursts holds up the screen's input (its queue
// of eight pictures fills while the loop waits for sound), so x11grab alone shows what its
// capture and encoder cost per picture.
enum class Recorder { velmo, velmoWithCamera, ffmpeg, ffmpegPictures };

QStringList ffmpegArguments(const QByteArray& display, const QString& path, bool sound)
{
    QStringList arguments{QStringLiteral("-y"),          QStringLiteral("-nostdin"),
                          QStringLiteral("-loglevel"),   QStringLiteral("error"),
                          QStringLiteral("-f"),          QStringLiteral("x11grab"),
                          QStringLiteral("-framerate"),  QString::number(framesPerSecond),
                          QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(width).arg(height),
                          QStringLiteral("-draw_mouse"), QStringLiteral("1"),
                          QStringLiteral("-i"),          QString::fromUtf8(display) + QStringLiteral(".0+0,0")};
    // The system sound first, then the microphone, as in Velmo's capture movie.
    if (sound)
        arguments << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i")
                  << QStringLiteral("@DEFAULT_MONITOR@") << QStringLiteral("-f") << QStringLiteral("pulse")
                  << QStringLiteral("-i") << QStringLiteral("default") << QStringLiteral("-map")
                  << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("1:a") << QStringLiteral("-map")
                  << QStringLiteral("2:a") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                  << QStringLiteral("128k") << QStringLiteral("-ar") << QStringLiteral("48000") << QStringLiteral("-ac")
                  << QStringLiteral("2");
    // Velmo's encoder settings; only the pictures it grabbed, none repeated to fill the rate.
    arguments << QStringLiteral("-t") << QString::number(seconds()) << QStringLiteral("-fps_mode")
              << QStringLiteral("passthrough") << QStringLiteral("-vf")
              << QStringLiteral("scale=out_color_matrix=bt709:out_range=tv") << QStringLiteral("-c:v")
              << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
              << QStringLiteral("-profile:v") << QStringLiteral("high") << QStringLiteral("-bf") << QStringLiteral("0")
              << QStringLiteral("-g") << QStringLiteral("60") << QStringLiteral("-b:v") << QStringLiteral("6000000")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-movflags")
              << QStringLiteral("+empty_moov+frag_keyframe+default_base_moof") << path;
    return arguments;
}

// The desktop every take records: its X server, the moving pattern and the tone, made once.
struct Desktop {
    Screen screen;
    std::unique_ptr<MovingPattern> pattern;
    std::unique_ptr<PlayingTone> tone;
    bool ready = false;

    static Desktop& shared()
    {
        static Desktop desktop;
        if (!desktop.ready && desktop.screen.start()) {
            desktop.pattern = std::make_unique<MovingPattern>(desktop.screen.name());
            desktop.tone = std::make_unique<PlayingTone>();
            desktop.ready = true;
        }
        return desktop;
    }
};

// With VELMO_BENCH_KEEP naming a folder, each take's movie is copied there to be looked at
// afterwards, named by its recorder, its load and its place in the run.
void keep(const QString& movie, Recorder recorder, int busy)
{
    static int taken = 0;
    const QString folder = qEnvironmentVariable("VELMO_BENCH_KEEP");
    if (folder.isEmpty())
        return;
    const char* names[] = {"velmo", "velmo+camera", "ffmpeg", "ffmpeg-pictures"};
    QDir().mkpath(folder);
    QFile::copy(movie, QStringLiteral("%1/%2-%3-busy%4.mov")
                           .arg(folder)
                           .arg(++taken, 2, 10, QLatin1Char('0'))
                           .arg(QLatin1String(names[int(recorder)]))
                           .arg(busy));
}

void BM_Take(benchmark::State& state, Recorder recorder, int busy)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("run it under scripts/with-pulse.sh");
        return;
    }
    Desktop& desktop = Desktop::shared();
    if (!desktop.ready) {
        state.SkipWithError("Xvfb cannot be started");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.capture.mov"));
    const QString display = QStringLiteral("DISPLAY=") + QString::fromUtf8(desktop.screen.name());
    for (auto _ : state) {
        Usage usage;
        double serverCpu = 0;
        const auto t0 = std::chrono::steady_clock::now();
        {
            const BusyProcesses others(busy);
            const double server0 = desktop.screen.cpu();
            if (recorder == Recorder::ffmpeg || recorder == Recorder::ffmpegPictures) {
                usage = runToEnd(QStringLiteral("ffmpeg"),
                                 ffmpegArguments(desktop.screen.name(), path, recorder == Recorder::ffmpeg));
            } else {
                QStringList arguments{path, QString::number(seconds())};
                if (recorder == Recorder::velmoWithCamera)
                    arguments << QStringLiteral("--camera");
                usage = runToEnd(QStringLiteral(VELMO_DESKTOP_TAKE), arguments,
                                 {display, QStringLiteral("VELMO_SYNTHETIC_CAMERA=1")});
            }
            serverCpu = desktop.screen.cpu() - server0;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (usage.status != 0) {
            state.SkipWithError("the recorder failed");
            return;
        }
        keep(path, recorder, busy);
        const double pictures = double(newPictures(path));
        state.counters["new_pictures_per_s"] = pictures / seconds();
        state.counters["cpu_ms_per_picture"] = pictures > 0 ? 1000 * (usage.cpuSeconds + serverCpu) / pictures : 0;
        state.counters["cpu_cores"] = (usage.cpuSeconds + serverCpu) / seconds();
        state.counters["peak_rss_mib"] = usage.peakMiB;
        if (recorder == Recorder::ffmpegPictures)
            continue;
        const Sound system = sound(path, 0, systemTone);
        const Sound microphone = sound(path, 1, microphoneTone);
        const std::vector<double> ends = streamEnds(path);
        state.counters["mic_nonzero_pct"] = microphone.nonZeroPercent;
        state.counters["mic_hz_min"] = microphone.lowestHz;
        state.counters["mic_hz_max"] = microphone.highestHz;
        state.counters["mic_stray_s"] = microphone.strayingSeconds;
        state.counters["sys_nonzero_pct"] = system.nonZeroPercent;
        state.counters["sys_hz_min"] = system.lowestHz;
        state.counters["sys_hz_max"] = system.highestHz;
        state.counters["sys_stray_s"] = system.strayingSeconds;
        if (ends.size() >= 3) {
            state.counters["video_end_s"] = ends[0];
            state.counters["sys_end_ms"] = 1000 * (ends[1] - ends[0]);
            state.counters["mic_end_ms"] = 1000 * (ends[2] - ends[0]);
        }
    }
}

// Three rounds of Velmo, ffmpeg and ffmpeg without sound, busy and quiet, and the take with
// the camera.
const bool registered = [] {
    const auto add = [](const std::string& name, Recorder recorder, int busy) {
        benchmark::RegisterBenchmark(name.c_str(), BM_Take, recorder, busy)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    };
    for (const int busy : {2, 0}) {
        const std::string load = "/busy:" + std::to_string(busy);
        for (int round = 1; round <= 3; ++round) {
            add("Take/velmo" + load + "/round:" + std::to_string(round), Recorder::velmo, busy);
            add("Take/ffmpeg" + load + "/round:" + std::to_string(round), Recorder::ffmpeg, busy);
            add("Take/ffmpeg-pictures" + load + "/round:" + std::to_string(round), Recorder::ffmpegPictures, busy);
        }
        add("Take/velmo+camera" + load, Recorder::velmoWithCamera, busy);
    }
    return true;
}();

} // namespace
