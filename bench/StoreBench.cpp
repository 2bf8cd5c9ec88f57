// Save and load of a large workspace: 10,000 tasks with completions, 5,000 notes with rich
// text bodies, 500 clips of which 100 carry images.
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"

#include "common/UuidText.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;
using namespace velmo::test;

namespace {

struct LargeWorkspace {
    QTemporaryDir temp;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;

    QString dir() const { return temp.path() + QStringLiteral("/Velmo"); }

    LargeWorkspace()
    {
        QDir().mkpath(dir());
        Json state = Json::object();
        state["version"] = 6;
        Json tasks = Json::array();
        for (int i = 0; i < 10000; ++i) {
            FocusTask t = FocusTask::make(QStringLiteral("Task number %1 with a realistic title").arg(i), Date(1.7e9 + i));
            for (int c = 0; c < 3; ++c)
                t.completions.push_back(CompletionRecord{QUuid::createUuid(), Date(1.7e9), Date(1.7e9 + 5), Date(1.7e9 + 60), 55.5});
            t.accumulatedTime = 166.5;
            tasks.push_back(toJson(t));
        }
        state["tasks"] = Json::array();
        state["ideas"] = Json::array();
        state["completedTasks"] = std::move(tasks);
        Json clips = Json::array();
        for (int i = 0; i < 500; ++i) {
            Clip c;
            c.kind = i < 100 ? ClipKind::image : ClipKind::text;
            c.text = QStringLiteral("Copied text %1").arg(i);
            c.copiedAt = Date(1.7e9 - i);
            if (i < 100) {
                QByteArray image(64 * 1024, char(i));
                c.imageData = image;
            }
            clips.push_back(toJson(c));
        }
        state["clips"] = std::move(clips);
        state["settings"] = toJson(Settings());
        Json notes = Json::array();
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi ") + QByteArray(2000, 'w') + "}";
        for (int i = 0; i < 5000; ++i) {
            Note n;
            n.title = QStringLiteral("Note %1").arg(i);
            n.body = QString(2000, QLatin1Char('w'));
            n.richBody = rtf;
            n.createdAt = n.modifiedAt = Date(1.7e9 + i);
            notes.push_back(toJson(n));
        }
        state["notes"] = std::move(notes);
        state["writingText"] = "";
        QFile f(dir() + QStringLiteral("/state.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(state.dump()));
    }

    std::unique_ptr<AppStore> open()
    {
        return std::make_unique<AppStore>(dir(), [this] { return clock.now(); }, 0, scheduler, files);
    }
};

LargeWorkspace& workspace()
{
    static LargeWorkspace w;
    return w;
}

void BM_Load(benchmark::State& state)
{
    LargeWorkspace& w = workspace();
    w.open()->save(); // images into their files, as a normal launch finds them
    for (auto _ : state) {
        auto store = w.open();
        benchmark::DoNotOptimize(store->clips().size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    LargeWorkspace& w = workspace();
    auto store = w.open();
    store->save();
    w.files.clearLog();
    for (auto _ : state)
        store->save();
    state.counters["state_file_bytes"] = double(QFileInfo(store->stateFilePath()).size());
    // Unchanged images must not be written again.
    state.counters["image_writes"] = w.files.writeCount(QStringLiteral("clipboard-images"));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

} // namespace
