// Start-up and quit of the real `velmo` at growing workspace sizes, side by side in one run
// with a minimal Qt widgets window of the same size (bench/MinimalWindow.cpp), bare and with
// one text field (what the font system's start-up alone adds to a window that shows text):
//   - wall_ms and cpu_ms from the process's start to its first window mapped on the display
//     (the dashboard; for the yardstick its one window), CPU of every thread, from /proc;
//   - peak_MiB, the largest resident size up to that moment (VmHWM);
//   - quit_ms, from SIGTERM, sent once the window is shown, to the process's exit, the save
//     of the workspace and its backup included;
//   - file_MiB, the size of the state file.
// Workspaces: 0, 1,000, 8,000 and 60,000 open tasks with long titles, and a realistic one of
// about 200 MB (60,000 open tasks, 650 notes of about 250 KB, 700 clips; and its notes and
// clips without the tasks), all written by the store's own writer and then run once, unmeasured,
// by the program measured, so that they hold what Velmo records of its interface. A case whose window is not
// shown within 20 s is ended there and reported as skipped, with what it reached.
// Run it under a display: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/WorkspaceLaunchBench
// (VELMO_BENCH_EXECUTABLE=<another velmo> measures that build instead; VELMO_BENCH_BASELINE=
// <another velmo> measures that one too, in the same iterations, as "before_" figures).
#include "BenchNotes.h"
#include "ProcessCpu.h"

#include "common/JsonTextWriter.h"
#include "store/SavedState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/types.h>

using namespace velmo;

namespace {

constexpr int windowCapMs = 20000;
constexpr int quitCapMs = 20000;

// The dashboard's size as the first velmo run showed it; the yardstick takes the same.
QSize s_windowSize(900, 640);

// The first mapped window whose title is exactly `title`, searched from `window` down.
std::optional<QSize> mappedWindow(Display* display, Window window, const char* title)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        XTextProperty name;
        if (XGetWMName(display, window, &name) && name.value) {
            const bool match = std::strcmp(reinterpret_cast<const char*>(name.value), title) == 0;
            XFree(name.value);
            if (match)
                return QSize(attributes.width, attributes.height);
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<QSize> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = mappedWindow(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// A field of /proc/<pid>/status in KiB.
double processStatusKiB(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// A data folder with a state file of the given shape, written once per run.
class GeneratedWorkspace {
public:
    GeneratedWorkspace(int openTasks, bool realistic)
    {
        std::vector<FocusTask> tasks;
        tasks.reserve(size_t(openTasks));
        const QString words = QStringLiteral("Follow up with the design review about the quarterly planning document, "
                                             "collect the open questions and draft the next steps for the team ");
        for (int i = 0; i < openTasks; ++i)
            tasks.push_back(FocusTask::make(words + QString::number(i), Date(1.7e9 + i)));
        std::vector<Note> notes;
        std::vector<Clip> clips;
        std::vector<std::optional<QString>> imageFilenames;
        if (realistic) {
            // About 250 KB a note: a long body and its rich text.
            QString body;
            while (body.size() < 120000)
                body += QStringLiteral("A paragraph of meeting notes with a few details worth keeping. ");
            const QByteArray rtf = "{\\rtf1\\ansi " + body.toUtf8() + "}";
            notes = benchNotes(650, body, rtf);
            const QString text = QString(8000, QLatin1Char('c'));
            const double now = double(QDateTime::currentSecsSinceEpoch());
            for (int i = 0; i < 700; ++i) {
                Clip clip;
                clip.text = text + QString::number(i);
                clip.source = QStringLiteral("Terminal");
                clip.copiedAt = Date(now - 60.0 * i);
                clip.pinned = i < 200; // 500 unpinned at most are kept
                clips.push_back(std::move(clip));
                imageFilenames.emplace_back();
            }
        }
        Settings settings;
        settings.onboardingVersion = 1; // the dashboard opens, not the guide
        const std::vector<Idea> ideas;
        const std::vector<FocusTask> completed;
        const std::vector<RecoveredItem> deleted;
        const SavedWorkspace workspace;
        const QString writingText;
        const SavedStateContent content{tasks,    ideas,        completed,    clips,        imageFilenames,
                                        settings, std::nullopt, std::nullopt, std::nullopt, writingText,
                                        notes,    std::nullopt, workspace,    deleted};
        QFile file(stateFile());
        file.open(QIODevice::WriteOnly);
        JsonTextWriter writer([&](const char* data, size_t size) { file.write(data, qint64(size)); });
        write(writer, content);
        writer.finish();
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QFile original(stateFile());
        original.open(QIODevice::ReadOnly);
        m_bytes = original.readAll();
    }

    // Takes the state file as it is now as the one every launch starts from.
    void keepStateFile()
    {
        QFile file(stateFile());
        file.open(QIODevice::ReadOnly);
        m_bytes = file.readAll();
    }
    bool settled = false;

    QString folder() const { return m_temp.path(); }
    QString stateFile() const { return m_temp.filePath(QStringLiteral("state.json")); }
    double fileMiB() const { return double(m_bytes.size()) / (1024.0 * 1024.0); }

    // Puts the state file back as generated, alone in its folder, so that every launch reads
    // the same workspace and writes the same files (the day's backup among them).
    void reset() const
    {
        QDir folder(m_temp.path());
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.fileName() == QStringLiteral("state.json"))
                continue;
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        QFile file(stateFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(m_bytes);
    }

private:
    QTemporaryDir m_temp;
    QByteArray m_bytes;
};

GeneratedWorkspace& workspace(int openTasks, bool realistic)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<GeneratedWorkspace>> made;
    auto& slot = made[{openTasks, realistic}];
    if (!slot)
        slot = std::make_unique<GeneratedWorkspace>(openTasks, realistic);
    return *slot;
}

struct Launch {
    bool shown = false;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    double quitMs = -1;
    bool exitedCleanly = false;
};

// Starts `program`, waits for its window titled `title`, reads its figures, then ends it
// with SIGTERM and times the exit.
Launch launch(Display* display, const QString& program, const QStringList& arguments, const char* title,
              bool rememberSize)
{
    Launch result;
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(variable), home.path());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted())
        return result;
    const qint64 pid = process.processId();
    while (timer.elapsed() < windowCapMs && process.state() == QProcess::Running) {
        if (const std::optional<QSize> size = mappedWindow(display, DefaultRootWindow(display), title)) {
            result.shown = true;
            result.wallMs = double(timer.nsecsElapsed()) / 1e6;
            result.cpuMs = processCpuSeconds(pid) * 1000;
            result.peakMiB = processStatusKiB(pid, "VmHWM:") / 1024.0;
            if (rememberSize)
                s_windowSize = *size;
            break;
        }
        QThread::usleep(1000);
    }
    if (!result.shown) {
        result.wallMs = double(timer.nsecsElapsed()) / 1e6;
        result.cpuMs = processCpuSeconds(pid) * 1000;
        result.peakMiB = processStatusKiB(pid, "VmHWM:") / 1024.0;
    } else {
        QThread::msleep(300); // the first turns of the event loop, as a user's first look
    }
    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(pid), SIGTERM);
    if (process.waitForFinished(quitCapMs)) {
        result.quitMs = double(quit.nsecsElapsed()) / 1e6;
        result.exitedCleanly = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    } else {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

// One connection to the display for the whole run, opened at first use and kept to the end.
// Keeping it open also keeps an X server started without -noreset (xvfb-run's default) from
// resetting between two cases, when its last client has gone: a connection tried during the
// reset is refused, which ended a case with "no X display". A display that is still starting
// is waited for a few seconds.
Display* sharedDisplay()
{
    static Display* const display = [] {
        // A window may go between listing it and asking for its attributes (a program that is
        // ending, a tool tip); Xlib's default handler would end the benchmark on that error.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        QElapsedTimer waited;
        waited.start();
        Display* opened = XOpenDisplay(nullptr);
        while (!opened && qgetenv("DISPLAY").size() > 0 && waited.elapsed() < 10000) {
            QThread::msleep(100);
            opened = XOpenDisplay(nullptr);
        }
        return opened;
    }();
    return display;
}

// The sums over a benchmark's iterations, reported as averages.
struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    double quitMs = 0;

    void add(const Launch& launch)
    {
        wallMs += launch.wallMs;
        cpuMs += launch.cpuMs;
        peakMiB += launch.peakMiB;
        quitMs += launch.quitMs;
    }
    void report(benchmark::State& state, const std::string& prefix = {}) const
    {
        const auto average = [](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
        state.counters[prefix + "wall_ms"] = average(wallMs);
        state.counters[prefix + "cpu_ms"] = average(cpuMs);
        state.counters[prefix + "peak_MiB"] = average(peakMiB);
        state.counters[prefix + "quit_ms"] = average(quitMs);
    }
};

// The program measured: the build's own, or another build's named by VELMO_BENCH_EXECUTABLE,
// so that two builds can be compared in one run of the same workspaces.
QString velmoExecutable()
{
    const QString other = qEnvironmentVariable("VELMO_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(VELMO_EXECUTABLE) : other;
}

// A second build measured in the same iterations, right after the first on the same
// workspace (VELMO_BENCH_BASELINE=<velmo of the build before a change>): its figures are the
// counters named "before_...", taken under the same load as the others.
QString baselineExecutable()
{
    return qEnvironmentVariable("VELMO_BENCH_BASELINE");
}

void runVelmo(benchmark::State& state, int openTasks, bool realistic)
{
    Display* const display = sharedDisplay();
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    GeneratedWorkspace& data = workspace(openTasks, realistic);
    if (!data.settled) {
        // One launch first, unmeasured: a workspace Velmo has run with holds what Velmo records
        // of its interface (the dashboard's size, the page and scroll positions), so that a
        // measured quit writes only what a user's quit would write, the day's backup.
        data.settled = true;
        data.reset();
        launch(display, velmoExecutable(), {QStringLiteral("--data-directory"), data.folder()}, "Velmo", false);
        data.keepStateFile();
    }
    state.counters["file_MiB"] = data.fileMiB();
    Figures figures;
    Figures before;
    const QString baseline = baselineExecutable();
    for (auto _ : state) {
        data.reset();
        const Launch result = launch(display, velmoExecutable(), {QStringLiteral("--data-directory"), data.folder()},
                                     "Velmo", openTasks == 0 && !realistic);
        state.SetIterationTime(result.wallMs / 1000);
        figures.add(result);
        figures.report(state);
        if (!baseline.isEmpty()) {
            data.reset();
            before.add(launch(display, baseline, {QStringLiteral("--data-directory"), data.folder()}, "Velmo", false));
            before.report(state, "before_");
        }
        if (!result.shown) {
            const std::string reason = QStringLiteral("no window within %1 s (%2 ms CPU, %3 MiB so far; quit in %4 ms)")
                                           .arg(windowCapMs / 1000)
                                           .arg(result.cpuMs)
                                           .arg(result.peakMiB, 0, 'f', 0)
                                           .arg(result.quitMs, 0, 'f', 0)
                                           .toStdString();
            state.SkipWithError(reason.c_str());
            return;
        }
        if (!result.exitedCleanly) {
            state.SkipWithError("velmo did not end cleanly on SIGTERM");
            return;
        }
    }
}

void BM_VelmoFirstWindow(benchmark::State& state)
{
    runVelmo(state, int(state.range(0)), false);
}
// 0 first: the yardstick takes the dashboard's size from it.
BENCHMARK(BM_VelmoFirstWindow)->Arg(0)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The yardstick; with the argument 1, the same window holding one text field.
void BM_MinimalWindow(benchmark::State& state)
{
    Display* const display = sharedDisplay();
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/MinimalWindow");
    Figures figures;
    for (auto _ : state) {
        QStringList arguments{QStringLiteral("Minimal window"), QString::number(s_windowSize.width()),
                              QString::number(s_windowSize.height())};
        if (state.range(0) == 1)
            arguments << QStringLiteral("text");
        const Launch result = launch(display, program, arguments, "Minimal window", false);
        state.SetIterationTime(result.wallMs / 1000);
        figures.add(result);
        figures.report(state);
        if (!result.shown) {
            state.SkipWithError("the minimal window never appeared");
            return;
        }
    }
}
BENCHMARK(BM_MinimalWindow)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_VelmoFirstWindow)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(60000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The realistic 200 MB workspace: 60,000 open tasks, 650 notes of about 250 KB, 700 clips.
// Its notes and clips alone (0 open tasks) show what reading the file costs apart from the
// task list.
void BM_VelmoFirstWindowLargeWorkspace(benchmark::State& state)
{
    runVelmo(state, int(state.range(0)), true);
}
BENCHMARK(BM_VelmoFirstWindowLargeWorkspace)
    ->Arg(0)
    ->Arg(60000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
