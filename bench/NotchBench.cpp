// The notch strip's figures: one refreshWindows() with two pinned tasks (the controller's own
// work, and with the real strip window drawn offscreen), and the whole `velmo` process's CPU
// over 60 s at rest (pointer still, no task running, one pinned task), with the strip shown
// and with it put away by the open dashboard. The CPU figures start the real executable on
// the current X display: run them under one, for example
//   xvfb-run -a -s "-screen 0 1512x982x24" build/bench/NotchBench
#include "FakeScreenGeometry.h"
#include "ProcessCpu.h"

#include "notch/NotchController.h"
#include "notch/views/NotchPanel.h"
#include "store/AppStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// The offscreen platform warns about every raise of a window; the figures need no such text.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct TwoPins {
    QTemporaryDir data;
    test::FakeScreenGeometry screens;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<NotchController> notch;

    explicit TwoPins(bool drawn)
    {
        screens.screenList = {test::FakeScreenGeometry::notchScreen()};
        store = std::make_unique<AppStore>(
            data.path(), [] { return Date(1'700'000'000); }, 0);
        store->tasks().add({QStringLiteral("Write the quarterly plan"), QStringLiteral("Review the budget")});
        store->tasks().togglePin(store->tasks().list()[1].id);
        store->tasks().setEstimate(store->tasks().list()[0].id, 25);
        NotchEnvironment environment;
        environment.screens = &screens;
        notch = std::make_unique<NotchController>(*store, environment,
                                                  drawn ? NotchPanel::factory() : NotchController::WindowFactory());
        notch->presentation().setInterfaceHidden(false);
        notch->setShown(true);
        notch->refreshWindows();
    }
};

void BM_NotchRefreshWindows(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    TwoPins strip(state.range(0) != 0);
    const bool changing = state.range(1) != 0;
    bool hidden = false;
    for (auto _ : state) {
        if (changing) {
            // Every other refresh hides the pins, so the strip's layout changes each time.
            hidden = !hidden;
            strip.notch->presentation().setInterfaceHidden(hidden);
        }
        strip.notch->refreshWindows();
    }
    qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_NotchRefreshWindows)
    ->ArgNames({"window", "changing"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_NotchIdleCpu(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    const bool dashboardOpen = state.range(0) != 0;
    const int seconds = 60;
    for (auto _ : state) {
        QTemporaryDir data;
        // Started at login the dashboard stays closed and the strip shows; otherwise the
        // dashboard opens and the strip steps aside.
        const double used = restingCpuSeconds(
            QStringLiteral(VELMO_EXECUTABLE), data.path(),
            R"({"version":6,"tasks":[{"id":"6F1D3C9A-2B7E-4C1A-9F0E-1A2B3C4D5E6F","title":"Write the plan",)"
            R"("createdAt":1700000000,"queuedAt":1700000000,"accumulatedTime":0,"completions":[]}],)"
            R"("ideas":[],"completedTasks":[],"clips":[],"settings":{"onboardingVersion":1},"notes":[]})",
            dashboardOpen ? QStringList() : QStringList{QStringLiteral("--autostart")}, seconds);
        state.counters["cpu_percent"] = 100.0 * used / seconds;
        state.counters["cpu_seconds"] = used;
    }
}
BENCHMARK(BM_NotchIdleCpu)->ArgName("dashboard_open")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
