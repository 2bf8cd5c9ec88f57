// A Studio project at its largest: loading an interrupted take whose journal holds the most
// events read (120,000, an hour of pointer samples with clicks and selections), which rebuilds
// the events and plans the zooms again, and the plan alone.
#include "platform/FileSystem.h"
#include "studio/RecordingStudioProject.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

using namespace velmo;

namespace {

std::vector<RecordingStudioEvent> hourOfEvents()
{
    std::vector<RecordingStudioEvent> events;
    for (int i = 0; i < int(RecordingStudioLimits::journalLines); ++i) {
        RecordingStudioEvent e;
        e.time = i * 0.03;
        e.point = StudioPoint{0.5 + 0.4 * std::sin(i * 0.01), 0.5 + 0.4 * std::cos(i * 0.013)};
        if (i % 90 == 0)
            e.kind = RecordingStudioEvent::Kind::click;
        if (i % 900 == 450) {
            e.kind = RecordingStudioEvent::Kind::selection;
            e.point.reset();
            e.regions = std::vector<StudioRect>{{{0.1, 0.4}, {0.5, 0.03}}, {{0.1, 0.36}, {0.3, 0.03}}};
        }
        events.push_back(e);
    }
    return events;
}

RecordingStudioProject hourProject(const QString& folder)
{
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    p.duration = 3601;
    p.width = 1920;
    p.height = 1080;
    p.effectsAppliedAfterRecording = true;
    return p;
}

void BM_LoadInterruptedHourLongTake(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("take.studio"));
    FileSystem& files = FileSystem::real();
    hourProject(folder).save(files);
    QByteArray journal;
    for (const auto& e : hourOfEvents())
        journal += json::dump(studioEventToJson(e)) + '\n';
    files.writeAtomically(QDir(folder).filePath(QStringLiteral("events.jsonl")), journal);
    for (auto _ : state) {
        const auto project = RecordingStudioProject::load(dir.filePath(QStringLiteral("take.capture.mov")), files);
        benchmark::DoNotOptimize(project.zooms.size());
    }
    state.counters["journal_MB"] = double(journal.size()) / 1e6;
}

void BM_PlanHourLongTake(benchmark::State& state)
{
    RecordingStudioProject p = hourProject(QStringLiteral("/tmp/plan.studio"));
    p.events = hourOfEvents();
    for (auto _ : state) {
        p.generateZooms();
        benchmark::DoNotOptimize(p.zooms.size());
    }
    state.counters["zooms"] = double(p.zooms.size());
}

} // namespace

BENCHMARK(BM_LoadInterruptedHourLongTake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanHourLongTake)->Unit(benchmark::kMillisecond);
