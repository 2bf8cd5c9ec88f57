// Save and load of large workspaces beside a plain nlohmann dump and parse of the same state
// file, in the same run. Three sizes: about 30 MB (10,000 completed tasks with three completions
// each, 5,000 notes with 2,000-character bodies and rich text, 500 clips of which 100 carry
// 64 KB images), about 200 MB (the same with 20,000 tasks and 41,000 notes) and about 180 MB
// in long notes (20,000 tasks, 650 notes of about 250 KB).
//
// Figures per benchmark: the time, the state file's size, and peak_MiB, the largest resident
// size of the process while the benchmark ran (the peak is reset before each one, so each
// figure holds what that operation needed, its inputs included).
#include "BenchNotes.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FaultyFileSystem.h"

#include "common/JsonTextWriter.h"
#include "store/AppStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>

using namespace velmo;
using namespace velmo::test;

namespace {

// The process's peak resident size since the last reset, in MiB.
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Hands freed memory back to the system first, so the peak starts from what is in use.
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Shape {
    int tasks;
    int notes;
    int noteCharacters = 2000; // of the body, and as many bytes of rich text
};

// 180: the same size as 200 in fewer, long notes (650 of about 250 KB), the strings a parser
// must grow far beyond its first buffer.
const std::map<int, Shape> shapes = {{30, {10000, 5000}}, {200, {20000, 41000}}, {180, {20000, 650, 120000}}};

// One workspace on disk per size; records are built once, written with the store's own
// writer, and dropped again so that no benchmark carries them.
class LargeWorkspace {
public:
    explicit LargeWorkspace(const Shape& shape)
    {
        QDir().mkpath(dir());
        std::vector<FocusTask> tasks;
        tasks.reserve(size_t(shape.tasks));
        for (int i = 0; i < shape.tasks; ++i) {
            FocusTask t =
                FocusTask::make(QStringLiteral("Task number %1 with a realistic title").arg(i), Date(1.7e9 + i));
            for (int c = 0; c < 3; ++c)
                t.completions.push_back(
                    CompletionRecord{QUuid::createUuid(), Date(1.7e9), Date(1.7e9 + 5), Date(1.7e9 + 60), 55.5});
            t.accumulatedTime = 166.5;
            tasks.push_back(std::move(t));
        }
        std::vector<Clip> clips;
        std::vector<std::optional<QString>> imageFilenames;
        for (int i = 0; i < 500; ++i) {
            Clip c;
            c.kind = i < 100 ? ClipKind::image : ClipKind::text;
            c.text = QStringLiteral("Copied text %1").arg(i);
            c.copiedAt = Date(1.7e9 - i);
            if (i < 100)
                c.imageData = QByteArray(64 * 1024, char(i)); // inline, as an older file has them
            clips.push_back(std::move(c));
            imageFilenames.emplace_back();
        }
        const int half = shape.noteCharacters / 2;
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi ") + QByteArray(shape.noteCharacters, 'w') + "}";
        const QString body = QString(half, QLatin1Char('w')) + QStringLiteral("\n\"quoted\" and\ttabbed ")
                             + QString(half - 30, QLatin1Char('x'));
        const std::vector<Note> notes = benchNotes(shape.notes, body, rtf);
        const std::vector<FocusTask> none;
        const std::vector<Idea> ideas;
        const std::vector<RecoveredItem> deleted;
        const Settings settings;
        const SavedWorkspace workspace;
        const QString writingText;
        const SavedStateContent content{none,     ideas,        tasks,        clips,        imageFilenames,
                                        settings, std::nullopt, std::nullopt, std::nullopt, writingText,
                                        notes,    std::nullopt, workspace,    deleted};
        QFile f(dir() + QStringLiteral("/state.json"));
        f.open(QIODevice::WriteOnly);
        JsonTextWriter writer([&](const char* data, size_t size) { f.write(data, qint64(size)); });
        write(writer, content);
        writer.finish();
        f.close();
        // The images into their files, as a normal launch finds them.
        open()->save();
    }

    QString dir() const { return m_temp.path() + QStringLiteral("/Velmo"); }
    QString stateFile() const { return dir() + QStringLiteral("/state.json"); }
    double stateMiB() const { return double(QFileInfo(stateFile()).size()) / (1024.0 * 1024.0); }

    std::unique_ptr<AppStore> open()
    {
        return std::make_unique<AppStore>(
            dir(), [this] { return clock.now(); }, 0, scheduler, files);
    }

    FakeClock clock{Date(1.7e9 + 1e6)};
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;

private:
    QTemporaryDir m_temp;
};

LargeWorkspace& workspace(int megabytes)
{
    static std::map<int, std::unique_ptr<LargeWorkspace>> made;
    auto& w = made[megabytes];
    if (!w)
        w = std::make_unique<LargeWorkspace>(shapes.at(megabytes));
    return *w;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void finish(benchmark::State& state, LargeWorkspace& w)
{
    state.counters["state_MiB"] = w.stateMiB();
    state.counters["peak_MiB"] = peakMiB();
}

// Creation of the store: reading, parsing and turning the file into records.
void BM_Load(benchmark::State& state)
{
    LargeWorkspace& w = workspace(int(state.range(0)));
    resetPeak();
    for (auto _ : state) {
        auto store = w.open();
        benchmark::DoNotOptimize(store->notes().list().size());
        if (store->recoveryRequired())
            state.SkipWithError(
                ("the workspace did not load: " + store->lastError().value_or(QString()).toStdString()).c_str());
    }
    finish(state, w);
}

// An ordinary save: the state file only (the day's backup is not due again within a minute).
void BM_Save(benchmark::State& state)
{
    LargeWorkspace& w = workspace(int(state.range(0)));
    auto store = w.open();
    store->save();
    w.files.clearLog();
    resetPeak();
    for (auto _ : state)
        store->save();
    if (store->lastError())
        state.SkipWithError("the save failed");
    // Unchanged images must not be written again.
    state.counters["image_writes"] = w.files.writeCount(QStringLiteral("clipboard-images"));
    finish(state, w);
}

// The save at shutdown, which also rewrites the day's backup at once.
void BM_ShutdownSave(benchmark::State& state)
{
    LargeWorkspace& w = workspace(int(state.range(0)));
    auto store = w.open();
    resetPeak();
    for (auto _ : state) {
        store->files().clearLastBackupAt();
        store->save();
    }
    if (store->lastError() || !store->files().lastBackupAt())
        state.SkipWithError("the save or the backup failed");
    finish(state, w);
}

// The same state file through nlohmann alone: parsing its bytes into a tree.
void BM_PlainParse(benchmark::State& state)
{
    LargeWorkspace& w = workspace(int(state.range(0)));
    resetPeak();
    for (auto _ : state) {
        const QByteArray bytes = readAll(w.stateFile());
        auto tree = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        benchmark::DoNotOptimize(tree.size());
    }
    finish(state, w);
}

// ... and dumping that tree to text, without writing it anywhere.
void BM_PlainDump(benchmark::State& state)
{
    LargeWorkspace& w = workspace(int(state.range(0)));
    resetPeak();
    nlohmann::ordered_json tree;
    {
        const QByteArray bytes = readAll(w.stateFile());
        tree = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    }
    for (auto _ : state) {
        const std::string text = tree.dump();
        benchmark::DoNotOptimize(text.data());
    }
    finish(state, w);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(30)->Arg(200)->Arg(180)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_PlainParse)->Apply(sizes);
BENCHMARK(BM_PlainDump)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_ShutdownSave)->Apply(sizes);

} // namespace
