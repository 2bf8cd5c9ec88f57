// Switching between a thousand notes as the notes pane does it: the sessions object serves the
// next note, the two hosts swap in that note's title and body editors (made on first use, kept
// for ever after), one key is typed into the body and published, and the pane's layout pass
// runs. Sessions are never dropped, so what every note opened costs stays: the memory figure
// is the resident size after all thousand have been opened once, against before.
#include "notes/views/NoteEditorSessions.h"
#include "notes/views/WritingTextView.h"
#include "store/AppStore.h"

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

QString body(int index)
{
    QString text = QStringLiteral("Note %1\n").arg(index);
    while (text.size() < 1500)
        text += QStringLiteral("A line of an ordinary note, with a few words on it.\n");
    return text;
}

void switchBetweenNotes(benchmark::State& state)
{
    constexpr int count = 1000;
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    AppStore store(
        folder.path(), [&] { return clock.now(); }, 0, scheduler);
    std::vector<QUuid> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(store.notes().create(QStringLiteral("Note %1").arg(i), body(i)));

    NoteEditorSessions sessions(&store);
    QWidget window;
    window.resize(700, 600);
    auto* title = new NoteEditorHostView(store, sessions, &window);
    auto* bodyHost = new NoteEditorHostView(store, sessions, &window);
    title->setGeometry(0, 0, 640, 38);
    bodyHost->setGeometry(0, 40, 640, 500);
    window.show();
    QApplication::processEvents();

    const double before = statusKiB("VmRSS:");
    double afterAll = 0;
    size_t next = 0;
    QElapsedTimer clockTime;
    clockTime.start();
    double firstPassMs = 0;
    for (auto _ : state) {
        const QUuid id = ids[next % ids.size()];
        sessions.select(id, std::nullopt);
        title->update(NoteNativeEditor{id, NoteEditorField::title, false, 20, 2, ColorScheme::dark});
        bodyHost->update(NoteNativeEditor{id, NoteEditorField::body, true, 15, 4, ColorScheme::dark});
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(bodyHost->session()->editor(), &press);
        QApplication::processEvents();
        if (++next == ids.size()) {
            afterAll = statusKiB("VmRSS:");
            firstPassMs = double(clockTime.nsecsElapsed()) / 1e6;
            clockTime.restart();
        }
    }
    const double laterMs = double(clockTime.nsecsElapsed()) / 1e6;
    // Opening a note the first time builds its editors and decodes its RTF; coming back only
    // swaps the kept views in.
    if (firstPassMs > 0)
        state.counters["first_open_ms"] = firstPassMs / count;
    if (next > ids.size())
        state.counters["reopen_ms"] = laterMs / double(next - ids.size());
    state.counters["sessions"] = double(sessions.sessionCount());
    if (afterAll > 0) {
        state.counters["rss_growth_mib"] = (afterAll - before) / 1024;
        state.counters["kib_per_note"] = (afterAll - before) / count;
    }
}

} // namespace

// Two passes over the thousand notes: the first makes every note's editors, the second reuses them.
BENCHMARK(switchBetweenNotes)->Iterations(2000)->Unit(benchmark::kMillisecond);
