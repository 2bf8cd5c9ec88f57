// Opening the Tasks section with 0 to 60,000 open tasks with long titles: the time from making
// the pane to its first paint, and what the open list costs in resident memory, the store's
// tasks and the pane apart. The pane builds only the rows in view, so its time and memory
// should hardly move with the length of the list; the store's grow by what a task holds.
#include "store/AppStore.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskListPane.h"

#include "FakeViewContext.h"
#include "ViewsFixture.h"
#include "ProcessCpu.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace velmo;

namespace {

// A title of about 200 characters, unique per task, wrapping to three lines or so.
QString longTitle(int index)
{
    QString title = QStringLiteral("Task %1: ").arg(index);
    while (title.size() < 200)
        title += QStringLiteral("follow up on the quarterly review notes and the open questions ");
    return title;
}

// Opens the pane over `count` tasks and reports what its first paint cost.
void openTaskList(benchmark::State& state)
{
    const int count = int(state.range(0));
    // The first pane of the process also loads fonts, styles and the accessibility bridge:
    // one is opened and dropped first so that every figure is the list's own.
    static const bool warmedUp = [] {
        bench::ViewsFixture fixture;
        fixture.onboard();
        fixture.makeViews();
        QWidget window;
        window.resize(960, 640);
        new TaskListPane(fixture.appStore(), fixture.views().views, &window);
        window.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab().cacheKey());
        fixture.tearDown();
        return true;
    }();
    benchmark::DoNotOptimize(warmedUp);
    for (auto _ : state) {
        bench::ViewsFixture fixture;
        malloc_trim(0);
        const double start = statusKiB("VmRSS:");
        fixture.onboard();
        QStringList titles;
        titles.reserve(count);
        for (int i = 0; i < count; ++i)
            titles.append(longTitle(i));
        fixture.appStore().tasks().add(titles);
        titles.clear();
        fixture.makeViews();
        malloc_trim(0);
        const double withTasks = statusKiB("VmRSS:");

        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds(QCoreApplication::applicationPid());
        auto window = std::make_unique<QWidget>();
        window->resize(960, 640);
        auto* pane = new TaskListPane(fixture.appStore(), fixture.views().views, window.get());
        pane->resize(960, 640);
        window->show();
        QApplication::processEvents();
        const QPixmap painted = window->grab();
        const double firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
        const double firstPaintCpuMs = (processCpuSeconds(QCoreApplication::applicationPid()) - cpuBefore) * 1000;
        benchmark::DoNotOptimize(painted.cacheKey());
        malloc_trim(0);
        const double withPane = statusKiB("VmRSS:");

        // Scrolling to the end builds the rows there and drops those at the top.
        timer.restart();
        pane->revealTask(fixture.appStore().tasks().list().empty() ? QUuid()
                                                                   : fixture.appStore().tasks().list().back().id);
        QApplication::processEvents();
        const double scrollMs = double(timer.nsecsElapsed()) / 1e6;

        state.counters["first_paint_ms"] = firstPaintMs;
        state.counters["first_paint_cpu_ms"] = firstPaintCpuMs;
        state.counters["scroll_to_end_ms"] = scrollMs;
        state.counters["rows_built"] = double(pane->rows().size());
        state.counters["store_mib"] = (withTasks - start) / 1024;
        state.counters["pane_mib"] = (withPane - withTasks) / 1024;
        if (count > 0) {
            state.counters["store_kib_per_task"] = (withTasks - start) / count;
            state.counters["pane_bytes_per_task"] = (withPane - withTasks) * 1024 / count;
            state.counters["total_kib_per_task"] = (withPane - start) / count;
        }
        // What each task added since the previous, shorter list: the first screenful of rows
        // is paid once, and what stays is the growth per task, which should hold steady.
        static int previousCount = -1;
        static double previousKiB = 0;
        if (previousCount >= 0 && count > previousCount)
            state.counters["growth_kib_per_task"] = (withPane - start - previousKiB) / (count - previousCount);
        previousCount = count;
        previousKiB = withPane - start;
        window.reset();
        fixture.tearDown();
    }
}

} // namespace

BENCHMARK(openTaskList)->Arg(0)->Arg(1000)->Arg(8000)->Arg(60000)->Iterations(1)->Unit(benchmark::kMillisecond);
