// A keystroke in a note's body, up to its publication: the view takes the character, the
// coordinator encodes the whole body as RTF and hands it to the store, and the store's echo comes
// back to the coordinator, which must recognise it instead of applying it again.
#include "notes/NoteRichText.h"
#include "notes/views/PlainWritingEditor.h"
#include "notes/views/WritingScrollView.h"
#include "notes/views/WritingTextView.h"
#include "store/AppStore.h"

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "NoteBodyEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// Paragraphs of ordinary prose with a heading now and then, `characters` long.
QString body(int characters)
{
    QString text;
    int paragraph = 0;
    while (text.size() < characters) {
        text += paragraph % 8 == 0 ? QStringLiteral("A heading\n")
                                   : QStringLiteral("Some ordinary words of a note, written one "
                                                    "after the other. ");
        if (++paragraph % 3 == 0)
            text += QLatin1Char('\n');
    }
    text.truncate(characters);
    return text;
}

void keystrokeToPublication(benchmark::State& state)
{
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    AppStore store(
        folder.path(), [&] { return clock.now(); }, 0, scheduler);
    const QUuid id = store.notes().create(QStringLiteral("Bench"), body(int(state.range(0))));
    test::NoteBodyEditor editor(store, id);
    WritingTextView* view = editor.view;
    const auto note = [&] { return editor.note(); };
    editor.scroll.resize(600, 800);
    editor.scroll.show();
    QTextCursor middle(view->document());
    middle.setPosition(view->document()->characterCount() / 2);
    view->setTextCursor(middle);

    int published = 0;
    for (auto _ : state) {
        const qsizetype before = note().body.size();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(view, &press);
        published += note().body.size() == before + 1 ? 1 : 0;
    }
    state.counters["rtf_kib"] = double(note().richBody ? note().richBody->size() : 0) / 1024;
    state.counters["echoes_applied"] = editor.echoesApplied;
    state.counters["published"] = double(published) / double(state.iterations());
}

} // namespace

BENCHMARK(keystrokeToPublication)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
