// Whole-process figures of the real `velmo` executable under the current X display:
// the time from process start to the first window shown (the quick start guide of a fresh
// workspace), and the CPU the process uses while it sits idle with all its timers running.
// Run it under a display, for example: xvfb-run -a build/bench/LaunchBench
#include "ProcessCpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace {

// True when a mapped window whose title contains `title` exists on the display.
bool windowShown(Display* display, Window window, const char* title)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
        XTextProperty name;
        if (XGetWMName(display, window, &name) && name.value) {
            const bool match = std::strstr(reinterpret_cast<const char*>(name.value), title) != nullptr;
            XFree(name.value);
            if (match)
                return true;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = windowShown(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

void BM_StartToFirstWindow(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir data;
        QProcess velmo;
        QElapsedTimer timer;
        timer.start();
        velmo.start(QStringLiteral(VELMO_EXECUTABLE), {QStringLiteral("--data-directory"), data.path()});
        bool shown = false;
        while (!shown && timer.elapsed() < 20000) {
            shown = windowShown(display, DefaultRootWindow(display), "Quick start");
            if (!shown)
                QThread::usleep(2000);
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        velmo.terminate();
        velmo.waitForFinished(5000);
        if (!shown)
            state.SkipWithError("the guide window never appeared");
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleCpu(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir data;
        // A finished guide, so the dashboard opens and every timer runs.
        const double used = restingCpuSeconds(
            QStringLiteral(VELMO_EXECUTABLE), data.path(),
            R"({"version":6,"tasks":[],"ideas":[],"completedTasks":[],"clips":[],"settings":{"onboardingVersion":1},"notes":[]})",
            {}, seconds);
        state.counters["cpu_percent"] = 100.0 * used / seconds;
        state.counters["cpu_seconds"] = used;
    }
}
BENCHMARK(BM_IdleCpu)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
