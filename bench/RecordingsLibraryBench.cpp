// Opening the Recordings page over a library of years: 210,791 takes left on this computer
// (a recordings.json of about 60 MB, all of them listed under "Needs attention"), beside an
// empty library and beside the task list with 60,000 open tasks, the yardstick of a long list
// that builds only the rows in view. Rounds interleave the three, on every core and on two.
// Each figure is the time from making the page to its first painted frame with its rows (the
// page's own work, after the controller has read the library), the library's reading apart, the
// resident memory the page added and the rows it built; then the time to reveal the last take.
#include "publishing/views/PublishingViews.h"
#include "recording/RecordingController.h"
#include "recording/VelmoRecording.h"
#include "recording/views/RecordingFeature.h"
#include "recording/views/RecordingLocalLibrary.h"
#include "recording/views/RecordingsPane.h"
#include "store/AppStore.h"
#include "ui/LazyRowList.h"
#include "workspace/views/TaskListPane.h"

#include "BenchCores.h"
#include "FakeCaptureDevices.h"
#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "FakeViewContext.h"
#include "ViewsFixture.h"
#include "ProcessStatus.h"
#include "UnscriptedCloudService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <map>

using namespace velmo;

namespace {

constexpr int largeLibrary = 210791;
constexpr int manyTasks = 60000;

// Writes recordings.json with `count` takes of varied titles, lengths and states.
void writeLibrary(const QString& folder, int count)
{
    static const QStringList words = {QStringLiteral("Onboarding walkthrough"), QStringLiteral("Bug repro"),
                                      QStringLiteral("Quarterly review with the design and sales teams"),
                                      QStringLiteral("Design critique"), QStringLiteral("Release notes demo"),
                                      QStringLiteral("Customer call")};
    std::vector<VelmoRecording> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = words[i % words.size()] + QStringLiteral(" #%1").arg(i);
        entry.createdAt = Date(1700000000.0 - i * 600.0);
        entry.duration = 5.0 + i % 900;
        entry.isRecoverable = i % 3 != 0;
        entry.filename = entry.id.toString(QUuid::WithoutBraces).toLower()
                         + (entry.isRecoverable ? QStringLiteral(".capture.mov") : QStringLiteral(".mp4"));
        entry.effectsAppliedAfterRecording = true;
        entries.push_back(std::move(entry));
    }
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/recordings.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(recordingsToJson(entries).dump()));
}

struct PageRound {
    double loadMs = 0;
    double openMs = 0;
    double rssAddedMiB = 0;
    double rowsBuilt = 0;
    double revealLastMs = 0;
};

class NoCloud : public test::UnscriptedCloudService {
public:
    QCoro::Task<std::vector<CloudRecording>> list(QString) override { co_return std::vector<CloudRecording>{}; }
};

PageRound recordingsRound(const QString& folder)
{
    PageRound round;
    test::FakeRecordingAccount account;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    RecordingController::Services services;
    services.clock = &clock;
    services.scheduler = &scheduler;
    services.capture = test::fakeCaptureWithDevices();
    services.cloudService = std::make_shared<NoCloud>();
    malloc_trim(0);
    QElapsedTimer timer;
    timer.start();
    auto controller = RecordingController::make(folder, account, true, std::move(services));
    round.loadMs = double(timer.nsecsElapsed()) / 1e6;
    RecordingsPaneSlots slots;
    RecordingFeature::addRecordingViews(slots);
    addPublishingViews(slots);
    test::FakeUrlOpener opener;
    malloc_trim(0);
    const double before = statusKiB("VmRSS:");

    timer.restart();
    auto window = std::make_unique<QWidget>();
    window->resize(960, 640);
    auto* pane = new RecordingsPane(
        {.controller = [&]() -> RecordingController& { return *controller; }, .slots = &slots, .opener = &opener},
        window.get());
    pane->resize(960, 640);
    window->show();
    QApplication::processEvents();
    // Until the list under "Needs attention" has its rows (a turn or two after the page).
    auto* local = qobject_cast<RecordingLocalLibrary*>(pane->slotView(RecordingsPaneSlots::localLibrary));
    for (int i = 0; i < 50 && controller->review().hasPendingRecordings()
                    && (!local || local->list()->built().empty());
         ++i) {
        QApplication::processEvents();
        local = qobject_cast<RecordingLocalLibrary*>(pane->slotView(RecordingsPaneSlots::localLibrary));
    }
    const QPixmap painted = window->grab();
    round.openMs = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(painted.cacheKey());
    malloc_trim(0);
    round.rssAddedMiB = (statusKiB("VmRSS:") - before) / 1024;
    if (local) {
        round.rowsBuilt = double(local->list()->built().size());
        timer.restart();
        if (local->list()->count() > 0)
            local->list()->reveal(local->list()->count() - 1);
        QApplication::processEvents();
        round.revealLastMs = double(timer.nsecsElapsed()) / 1e6;
    }
    window.reset();
    return round;
}

PageRound taskListRound(bench::ViewsFixture& fixture)
{
    PageRound round;
    malloc_trim(0);
    const double before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<QWidget>();
    window->resize(960, 640);
    auto* pane = new TaskListPane(fixture.appStore(), fixture.views().views, window.get());
    pane->resize(960, 640);
    window->show();
    QApplication::processEvents();
    const QPixmap painted = window->grab();
    round.openMs = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(painted.cacheKey());
    malloc_trim(0);
    round.rssAddedMiB = (statusKiB("VmRSS:") - before) / 1024;
    round.rowsBuilt = double(pane->rows().size());
    timer.restart();
    pane->revealTask(fixture.appStore().tasks().list().back().id);
    QApplication::processEvents();
    round.revealLastMs = double(timer.nsecsElapsed()) / 1e6;
    window.reset();
    return round;
}

void recordingsPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString empty = dir.path() + QStringLiteral("/empty");
    const QString large = dir.path() + QStringLiteral("/large");
    writeLibrary(empty, 0);
    writeLibrary(large, largeLibrary);
    state.counters["library_file_mib"] = double(QFileInfo(large + QStringLiteral("/recordings.json")).size()) / 1048576;

    bench::ViewsFixture tasks;
    tasks.onboard();
    QStringList titles;
    for (int i = 0; i < manyTasks; ++i)
        titles.append(QStringLiteral("Task %1: follow up on the quarterly review notes").arg(i));
    tasks.appStore().tasks().add(titles);
    tasks.makeViews();
    // The first page of the process also loads fonts and styles: opened once, not counted.
    taskListRound(tasks);
    recordingsRound(empty);

    const Cores cores(int(state.range(0)));
    constexpr int rounds = 3;
    std::map<std::string, std::vector<PageRound>> results;
    for (auto _ : state)
        for (int i = 0; i < rounds; ++i) {
            results["tasks"].push_back(taskListRound(tasks));
            results["recordings_empty"].push_back(recordingsRound(empty));
            results["recordings_large"].push_back(recordingsRound(large));
        }
    const auto figure = [&](const std::string& name, double PageRound::*field) {
        for (const auto& [which, list] : results) {
            std::vector<double> values;
            for (const PageRound& round : list)
                values.push_back(round.*field);
            std::sort(values.begin(), values.end());
            state.counters[which + "_" + name + "_median"] = values[values.size() / 2];
            state.counters[which + "_" + name + "_max"] = values.back();
        }
    };
    figure("open_ms", &PageRound::openMs);
    figure("load_ms", &PageRound::loadMs);
    figure("rss_added_mib", &PageRound::rssAddedMiB);
    figure("rows_built", &PageRound::rowsBuilt);
    figure("reveal_last_ms", &PageRound::revealLastMs);
    tasks.tearDown();
}

} // namespace

BENCHMARK(recordingsPage)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
