// What a user sees when Velmo starts, at growing workspace sizes, against a yardstick: the
// least Qt widgets window that shows text (bench/MinimalWindow.cpp with one text field), both
// run in the same rounds, one after the other, five rounds by default (VELMO_BENCH_ROUNDS).
// Per launch:
//   - painted: the first frame that shows the page's rows is on screen, in wall time from
//     the process's start and in CPU time of all its threads at that moment, as the program
//     marks it (VELMO_LAUNCH_MARKER, common/LaunchMarker.h); one picture of the window taken
//     then must show content, or the case fails;
//   - black: how long the window was mapped on the display before that frame (the X server's
//     map notification against the mark);
//   - loaded: the whole workspace read (the rest of it is read after the first frame);
//   - peak: the largest resident size of the process (VmHWM), read last while it quits, so
//     that the deferred reading and the quit count;
//   - quit: from SIGTERM to the exit, sent 0.3 s after the workspace is loaded (the first
//     look of a user), or right after the first frame in the "early" case, while the rest of
//     the workspace is still being read; the state file is then checked to hold every open
//     and completed task, note and clip it held before.
// Each figure is printed as the median of the rounds with the range, and given as counters
// (medians). Workspaces: none, 60,000 open tasks with varied titles, and a realistic one of
// about 200 MB (bench/RealisticWorkspace.h: 60,000 open and 40,000 completed tasks with their
// history, 650 notes of different lengths, 700 clips of text and pictures), each run once
// unmeasured first, so that it holds what Velmo records of its interface. The "busy" cases run
// two busy loops beside the launches, on the same processors.
// The benchmark keeps the processors it was started with: `taskset -c 2,3 WorkspaceLaunchBench`
// measures on those two. Run it under a display and a window manager, for example
//   xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox & build/bench/WorkspaceLaunchBench'
// VELMO_BENCH_EXECUTABLE=<another velmo> measures that build instead; VELMO_BENCH_BASELINE=
// <another velmo> measures that one too, in the same rounds, as the "before" figures.
#include "RealisticWorkspace.h"

#include "common/JsonParser.h"
#include "store/SavedState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace velmo;

namespace {

constexpr double paintCapMs = 30000;
constexpr double loadCapMs = 60000;
constexpr double quitCapMs = 20000;
constexpr double firstLookMs = 300;
// The share of a window's pixels that must differ from its background for it to show content.
constexpr double contentThreshold = 0.002;

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int rounds()
{
    const int asked = qEnvironmentVariableIntValue("VELMO_BENCH_ROUNDS");
    return asked > 0 ? asked : 5;
}

// ---- The display

// One connection to the display for the whole run: keeping it open also keeps an X server
// started without -noreset from resetting between two launches.
Display* sharedDisplay()
{
    static Display* const display = [] {
        // A window may go between being announced and being asked about.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* opened = XOpenDisplay(nullptr);
        if (opened)
            XSelectInput(opened, DefaultRootWindow(opened), SubstructureNotifyMask);
        return opened;
    }();
    return display;
}

// Notices the mapping of a window with a given title from the X server's notifications:
// new windows are watched as they are created, so a window reparented by the window manager
// is seen too.
class MapWatch {
public:
    explicit MapWatch(Display* display, QByteArray title) : m_display(display), m_title(std::move(title))
    {
        drain(); // notifications of earlier launches
    }

    // Reads what the server sent; true once the window is viewable.
    bool update()
    {
        bool check = false;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify) {
                const Window created = event.xcreatewindow.window;
                XSelectInput(m_display, created, StructureNotifyMask | PropertyChangeMask);
                m_candidates.push_back(created);
            }
            check = check || event.type == MapNotify || event.type == CreateNotify || event.type == PropertyNotify
                    || event.type == ReparentNotify;
        }
        if (check && !m_window)
            m_window = findViewable();
        return m_window.has_value();
    }
    std::optional<Window> window() const { return m_window; }

private:
    void drain()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }
    std::optional<Window> findViewable()
    {
        for (const Window window : m_candidates) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            const bool match = XFetchName(m_display, window, &name) && name && m_title == name;
            if (name)
                XFree(name);
            if (match)
                return window;
        }
        return std::nullopt;
    }

    Display* m_display;
    QByteArray m_title;
    std::vector<Window> m_candidates;
    std::optional<Window> m_window;
};

// Whether a picture of the window shows anything but its background: the share of pixels
// that differ from the commonest colour of a sample.
double contentShare(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 0;
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    std::map<unsigned long, int> sample;
    for (int y = 0; y < image->height; y += 7)
        for (int x = 0; x < image->width; x += 7)
            ++sample[XGetPixel(image, x, y)];
    const unsigned long background =
        std::max_element(sample.begin(), sample.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    long differing = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            differing += XGetPixel(image, x, y) != background;
    const double share = double(differing) / double(std::max(1, image->width * image->height));
    XDestroyImage(image);
    return share;
}

// ---- One launch

struct Launch {
    bool mapped = false;
    bool painted = false;
    bool loaded = false;
    double mappedMs = 0;
    double paintedMs = 0;
    double paintedCpuMs = 0;
    double loadedMs = 0;
    double loadedCpuMs = 0;
    double contentShare = 0;
    double peakMiB = 0;
    double quitMs = -1;
    bool exitedCleanly = false;
};

// The largest resident size the process has had so far (VmHWM), or 0 once it is gone. Not
// wait4's figure: a child started by fork or vfork counts the parent's memory there.
double peakMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The milestones a program wrote into its marker file: name → (monotonic ms, CPU ms).
std::map<std::string, std::pair<double, double>> readMarks(const QString& path)
{
    std::map<std::string, std::pair<double, double>> marks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return marks;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            marks[fields[0].toStdString()] = {fields[1].toDouble() / 1e6, fields[2].toDouble() / 1e6};
    }
    return marks;
}

struct LaunchOptions {
    QString program;
    QStringList arguments;
    QByteArray title;
    bool waitForLoaded = false; // quit 0.3 s after the "loaded" mark, else after "painted"
    bool quitRightAfterPaint = false;
    double lookMs = firstLookMs; // how long after that mark
};

Launch launch(const LaunchOptions& options)
{
    Launch result;
    Display* const display = sharedDisplay();
    QTemporaryDir home;
    const QString markerPath = home.filePath(QStringLiteral("marks"));

    // The environment of a user's session, with a home of its own.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("XDG_CONFIG_HOME=")
            || text.starts_with("XDG_CACHE_HOME=") || text.starts_with("XDG_DATA_HOME=")
            || text.starts_with("VELMO_LAUNCH_MARKER="))
            continue;
        environment.emplace_back(text);
    }
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.push_back(std::string(variable) + "=" + home.path().toStdString());
    environment.push_back("VELMO_LAUNCH_MARKER=" + markerPath.toStdString());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentTexts{options.program.toStdString()};
    for (const QString& argument : options.arguments)
        argumentTexts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(inotify, QFile::encodeName(home.path()).constData(), IN_CLOSE_WRITE | IN_MODIFY);
    MapWatch watch(display, options.title);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = monotonicMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(inotify);
        return result;
    }
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));

    std::map<std::string, std::pair<double, double>> marks;
    std::optional<double> quitAt;
    bool ended = false;
    while (!ended) {
        const double now = monotonicMs();
        if (!quitAt) {
            if (!result.painted && now - start > paintCapMs)
                quitAt = now;
            else if (result.painted && options.quitRightAfterPaint)
                quitAt = now;
            else if (result.painted && !options.waitForLoaded)
                quitAt = start + result.paintedMs + options.lookMs;
            else if (result.painted && result.loaded)
                quitAt = start + std::max(result.paintedMs, result.loadedMs) + options.lookMs;
            else if (now - start > loadCapMs)
                quitAt = now;
        }
        if (quitAt && now >= *quitAt)
            break;
        pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0}, {inotify, POLLIN, 0}, {exited, POLLIN, 0}};
        const double wait = quitAt ? std::max(0.0, *quitAt - now) : 50.0;
        poll(fds, exited >= 0 ? 3 : 2, int(std::min(50.0, std::ceil(wait))));
        if (!result.mapped && watch.update()) {
            result.mapped = true;
            result.mappedMs = monotonicMs() - start;
        }
        if (fds[1].revents & POLLIN) {
            char buffer[4096];
            while (read(inotify, buffer, sizeof buffer) > 0) {}
            marks = readMarks(markerPath);
            if (!result.painted && marks.count("painted")) {
                result.painted = true;
                result.paintedMs = marks["painted"].first - start;
                result.paintedCpuMs = marks["painted"].second;
                // The frame was flushed before the mark, but the server may read the program's
                // requests after this one's: a picture still without content is taken again.
                if (const std::optional<Window> window = watch.window())
                    for (int attempt = 0; attempt < 5 && result.contentShare <= contentThreshold; ++attempt) {
                        if (attempt)
                            usleep(10000);
                        result.contentShare = contentShare(display, *window);
                    }
            }
            if (!result.loaded && marks.count("loaded")) {
                result.loaded = true;
                result.loadedMs = marks["loaded"].first - start;
                result.loadedCpuMs = marks["loaded"].second;
            }
        }
        ended = exited >= 0 ? (fds[2].revents & POLLIN) != 0 : waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid;
    }
    // A program whose window was only mapped (a build without marks) is still measured there.
    if (!result.painted && result.mapped && !ended)
        result.contentShare = contentShare(display, *watch.window());

    result.peakMiB = peakMiB(pid);
    const double term = monotonicMs();
    ::kill(pid, SIGTERM);
    bool gone = false;
    while (!gone && monotonicMs() - term < quitCapMs) {
        pollfd fd{exited, POLLIN, 0};
        if (exited >= 0)
            poll(&fd, 1, 10);
        else
            usleep(1000);
        gone = exited >= 0 ? (fd.revents & POLLIN) != 0 : waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid;
        if (!gone)
            result.peakMiB = std::max(result.peakMiB, peakMiB(pid));
    }
    if (gone)
        result.quitMs = monotonicMs() - term;
    else
        ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitedCleanly = gone && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited >= 0)
        close(exited);
    close(inotify);
    return result;
}

// ---- Workspaces

enum class Kind { empty, tasks, realistic, realisticOlderOrder };

// The order of the state file's members an older Velmo wrote: the long lists before the
// settings, so that no first part can be read without them.
constexpr const char* olderOrder[] = {"version",  "tasks",          "ideas",        "completedTasks",     "clips",
                                      "settings", "activeTaskID",   "pinnedTaskID", "secondPinnedTaskID", "writingText",
                                      "notes",    "selectedNoteID", "workspace",    "deletedItems"};

// Where each member of the file's object begins: its name's first byte.
class TopLevelMembers final : public json::JsonEvents {
public:
    std::vector<std::pair<std::string, qint64>> members;

    void beginObject() override { ++m_depth; }
    void endObject() override { --m_depth; }
    void beginArray() override { ++m_depth; }
    void endArray() override { --m_depth; }
    void key(std::string&& name) override
    {
        // The name's closing quote is just before position(); the writer escapes none of these.
        if (m_depth == 1)
            members.emplace_back(name, position() - qint64(name.size()) - 2);
    }
    void null() override {}
    void boolean(bool) override {}
    void integer(std::int64_t) override {}
    void unsignedInteger(std::uint64_t) override {}
    void number(double) override {}
    void utf8(std::string&&) override {}

private:
    int m_depth = 0;
};

// The state file at `path` with its members in the older order.
bool rewriteInOlderOrder(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    TopLevelMembers found;
    if (!json::parseEvents(QByteArrayView(bytes), found).isEmpty())
        return false;
    // Each member's text runs to the next one's name (or the object's end), less the comma.
    std::map<std::string, QByteArray> texts;
    for (size_t i = 0; i < found.members.size(); ++i) {
        const qint64 begin = found.members[i].second;
        const qint64 end = i + 1 < found.members.size() ? found.members[i + 1].second : bytes.lastIndexOf('}');
        QByteArray text = bytes.mid(begin, end - begin).trimmed();
        if (text.endsWith(','))
            text.chop(1);
        texts[found.members[i].first] = text;
    }
    QByteArray reordered("{");
    for (const char* name : olderOrder)
        if (const auto it = texts.find(name); it != texts.end()) {
            if (reordered.size() > 1)
                reordered += ',';
            reordered += it->second;
        }
    reordered += '}';
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(reordered);
    return true;
}

// A data folder and the state file every launch starts from.
class BenchWorkspace {
public:
    explicit BenchWorkspace(Kind kind)
    {
        bench::WorkspaceShape shape;
        if (kind != Kind::realistic && kind != Kind::realisticOlderOrder) {
            shape = {kind == Kind::tasks ? 60000 : 0, 0, 0, 0};
        }
        bench::RealisticWorkspaceWriter(shape).write(folder());
        keepStateFile();
    }

    QString folder() const { return m_temp.filePath(QStringLiteral("data")); }
    QString stateFile() const { return folder() + QStringLiteral("/state.json"); }
    double fileMiB() const { return double(QFileInfo(kept()).size()) / (1024.0 * 1024.0); }

    // Takes the state file as it is now as the one every launch starts from, and what it holds.
    void keepStateFile()
    {
        QFile::remove(kept());
        QFile::copy(stateFile(), kept());
        QFile file(kept());
        file.open(QIODevice::ReadOnly);
        m_expected = contentOf(readSavedState(QByteArrayView(file.readAll())));
        remember();
    }

    // Puts the state file back as kept, alone with its pictures, so that every launch reads the
    // same workspace and writes the same files (the day's backup among them).
    void reset()
    {
        QDir data(folder());
        for (const QFileInfo& entry : data.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.fileName() == QStringLiteral("state.json")
                || entry.fileName() == QStringLiteral("clipboard-images"))
                continue;
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        if (!unchanged()) {
            QFile::remove(stateFile());
            QFile::copy(kept(), stateFile());
            QFile(stateFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            remember();
        }
    }

    // Whether the state file still holds every open and completed task, note and clip.
    bool holdsEverything()
    {
        if (unchanged())
            return true;
        QFile file(stateFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        try {
            return contentOf(readSavedState(QByteArrayView(file.readAll()))) == m_expected;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    QString kept() const { return m_temp.filePath(QStringLiteral("kept-state.json")); }
    bool unchanged() const
    {
        const QFileInfo info(stateFile());
        return info.exists() && info.size() == m_size && info.lastModified() == m_modified;
    }
    void remember()
    {
        const QFileInfo info(stateFile());
        m_size = info.size();
        m_modified = info.lastModified();
    }
    // Identifiers and titles of the records a quit must keep.
    static std::vector<QString> contentOf(const SavedState& state)
    {
        std::vector<QString> content;
        for (const auto* list : {&state.tasks, &state.completedTasks})
            for (const FocusTask& task : *list)
                content.push_back(task.id.toString() + task.title);
        for (const Note& note : state.notes.value_or(std::vector<Note>()))
            content.push_back(note.id.toString() + QString::number(note.body.size()));
        for (const SavedClip& clip : state.clips)
            content.push_back(clip.clip.id.toString());
        return content;
    }

    QTemporaryDir m_temp;
    std::vector<QString> m_expected;
    qint64 m_size = -1;
    QDateTime m_modified;
};

QString velmoExecutable()
{
    const QString other = qEnvironmentVariable("VELMO_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(VELMO_EXECUTABLE) : other;
}

// ---- Figures

struct Series {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    double median() const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    std::string text(int decimals = 0) const
    {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.*f (%.*f–%.*f)", decimals, median(), decimals, low(), decimals, high());
        return buffer;
    }
};

struct Figures {
    Series paintedMs, paintedCpuMs, mappedMs, blackMs, loadedMs, loadedCpuMs, peakMiB, quitMs, contentShare;
    int rounds = 0;
    int kept = 0;
    int clean = 0;
    int withContent = 0;

    void add(const Launch& launch, bool holdsEverything)
    {
        ++rounds;
        if (launch.painted) {
            paintedMs.add(launch.paintedMs);
            paintedCpuMs.add(launch.paintedCpuMs);
        }
        if (launch.mapped) {
            mappedMs.add(launch.mappedMs);
            if (launch.painted)
                blackMs.add(std::max(0.0, launch.paintedMs - launch.mappedMs));
        }
        if (launch.loaded) {
            loadedMs.add(launch.loadedMs);
            loadedCpuMs.add(launch.loadedCpuMs);
        }
        peakMiB.add(launch.peakMiB);
        if (launch.quitMs >= 0)
            quitMs.add(launch.quitMs);
        contentShare.add(launch.contentShare * 100);
        kept += holdsEverything;
        clean += launch.exitedCleanly;
        withContent += launch.contentShare > contentThreshold;
    }

    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "painted_ms"] = paintedMs.median();
        state.counters[prefix + "cpu_ms"] = paintedCpuMs.median();
        state.counters[prefix + "black_ms"] = blackMs.median();
        state.counters[prefix + "peak_MiB"] = peakMiB.median();
        state.counters[prefix + "quit_ms"] = quitMs.median();
        if (!loadedMs.values.empty()) {
            state.counters[prefix + "loaded_ms"] = loadedMs.median();
            state.counters[prefix + "loaded_cpu_ms"] = loadedCpuMs.median();
        }
    }

    void print(const char* name) const
    {
        std::printf("  %-10s painted %s ms, CPU %s ms; mapped %s ms, black %s ms", name, paintedMs.text().c_str(),
                    paintedCpuMs.text().c_str(), mappedMs.text().c_str(), blackMs.text().c_str());
        if (!loadedMs.values.empty())
            std::printf("; loaded %s ms, CPU %s ms", loadedMs.text().c_str(), loadedCpuMs.text().c_str());
        std::printf("; peak %s MiB; quit %s ms; content %d/%d (%s %% of the pixels), clean exit %d/%d, kept %d/%d\n",
                    peakMiB.text(1).c_str(), quitMs.text().c_str(), withContent, rounds, contentShare.text(2).c_str(),
                    clean, rounds, kept, rounds);
    }
};

// Two busy loops on the benchmark's processors while they live.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                while (true)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

struct Case {
    Kind kind;
    bool busy = false;
    bool quitEarly = false;
    // Each measured launch follows one that lived long enough for what it writes after its
    // first window (a file of the older order is rewritten then).
    bool afterALaunch = false;
};

void settle(BenchWorkspace& data)
{
    static std::map<BenchWorkspace*, bool> settled;
    if (settled[&data])
        return;
    settled[&data] = true;
    data.reset();
    launch({velmoExecutable(), {QStringLiteral("--data-directory"), data.folder()}, "Velmo", true, false});
    data.keepStateFile();
}

void runCase(benchmark::State& state, const char* name, const Case& c)
{
    if (!sharedDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    static std::map<Kind, std::unique_ptr<BenchWorkspace>> made;
    auto& slot = made[c.kind];
    if (!slot)
        slot = std::make_unique<BenchWorkspace>(c.kind);
    BenchWorkspace& data = *slot;
    settle(data);
    static bool reordered = false;
    if (c.kind == Kind::realisticOlderOrder && !reordered) {
        reordered = true;
        data.reset();
        if (!rewriteInOlderOrder(data.stateFile())) {
            state.SkipWithError("the state file could not be put in the older order");
            return;
        }
        data.keepStateFile();
    }

    const QString baseline = qEnvironmentVariable("VELMO_BENCH_BASELINE");
    const LaunchOptions yardstick{
        QCoreApplication::applicationDirPath() + QStringLiteral("/MinimalWindow"),
        {QStringLiteral("Minimal window"), QStringLiteral("900"), QStringLiteral("640"), QStringLiteral("text")},
        "Minimal window",
        false,
        false};
    const auto velmo = [&](const QString& program) {
        return LaunchOptions{program,
                             {QStringLiteral("--data-directory"), data.folder()},
                             "Velmo",
                             !c.quitEarly,
                             c.quitEarly};
    };
    // Ten seconds of a user's look after the whole workspace is read.
    const auto lingering = [&](const QString& program) {
        LaunchOptions options = velmo(program);
        options.waitForLoaded = true;
        options.quitRightAfterPaint = false;
        options.lookMs = 10000;
        return options;
    };
    Figures minimal, after, before;
    for (auto _ : state) {
        const BusyLoops busy(c.busy ? 2 : 0);
        for (int round = 0; round < rounds(); ++round) {
            minimal.add(launch(yardstick), true);
            data.reset();
            if (c.afterALaunch)
                launch(lingering(velmoExecutable()));
            const Launch measured = launch(velmo(velmoExecutable()));
            after.add(measured, data.holdsEverything());
            if (!baseline.isEmpty()) {
                data.reset();
                if (c.afterALaunch)
                    launch(lingering(baseline));
                const Launch old = launch(velmo(baseline));
                before.add(old, data.holdsEverything());
            }
        }
    }
    state.counters["file_MiB"] = data.fileMiB();
    minimal.report(state, "minimal_");
    after.report(state, "");
    if (!baseline.isEmpty())
        before.report(state, "before_");
    const double ratio =
        minimal.paintedCpuMs.median() > 0 ? after.paintedCpuMs.median() / minimal.paintedCpuMs.median() : 0;
    state.counters["cpu_x_minimal"] = ratio;
    state.counters["peak_x_file"] = data.fileMiB() > 0 ? after.peakMiB.median() / data.fileMiB() : 0;

    std::printf("%s: state file %.1f MiB, %d rounds%s\n", name, data.fileMiB(), after.rounds,
                c.busy ? ", two busy loops beside" : "");
    minimal.print("minimal");
    after.print("velmo");
    if (!baseline.isEmpty())
        before.print("before");
    std::printf("  CPU to the painted list %.2f× the minimal window's; peak %.2f× the file\n", ratio,
                data.fileMiB() > 0 ? after.peakMiB.median() / data.fileMiB() : 0);
    std::fflush(stdout);
    if (after.withContent < after.rounds)
        state.SkipWithError("a first frame without content");
    else if (after.clean < after.rounds)
        state.SkipWithError("velmo did not end cleanly on SIGTERM");
    else if (after.kept < after.rounds)
        state.SkipWithError("the state file lost records");
}

void BM_EmptyWorkspace(benchmark::State& state)
{
    runCase(state, "EmptyWorkspace", {Kind::empty});
}
void BM_SixtyThousandTasks(benchmark::State& state)
{
    runCase(state, "SixtyThousandTasks", {Kind::tasks});
}
void BM_RealisticWorkspace(benchmark::State& state)
{
    runCase(state, "RealisticWorkspace", {Kind::realistic});
}
void BM_RealisticWorkspaceBusy(benchmark::State& state)
{
    runCase(state, "RealisticWorkspaceBusy", {Kind::realistic, true});
}
// SIGTERM as soon as the first frame is painted: the rest of the workspace is still being
// read, and the quit must keep all of it.
void BM_RealisticWorkspaceQuitEarly(benchmark::State& state)
{
    runCase(state, "RealisticWorkspaceQuitEarly", {Kind::realistic, false, true});
}

// A file in the order an older Velmo wrote, as upgraded users have it: the launch that reads
// it, and the launch after one that lived ten seconds past reading it.
void BM_RealisticWorkspaceOlderOrder(benchmark::State& state)
{
    runCase(state, "RealisticWorkspaceOlderOrder", {Kind::realisticOlderOrder});
}
void BM_RealisticWorkspaceOlderOrderNextLaunch(benchmark::State& state)
{
    runCase(state, "RealisticWorkspaceOlderOrderNextLaunch", {Kind::realisticOlderOrder, false, false, true});
}

BENCHMARK(BM_EmptyWorkspace)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixtyThousandTasks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorkspace)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorkspaceBusy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorkspaceQuitEarly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorkspaceOlderOrder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealisticWorkspaceOlderOrderNextLaunch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
