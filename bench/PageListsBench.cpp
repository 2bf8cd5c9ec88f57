// Opening the long lists of a years-old workspace: the Clipboard page with 700 clips (a hundred
// of them pictures) and the notes list with 650 notes of about 250 KB each. Each figure is the
// time from making the page to its first paint with the pictures in view made, the resident
// memory it added, and how many rows were built; then the time to scroll from the top to the
// end of the list a viewport at a time. Over the same notes, a review of the most tasks a
// service may draft (100 of 500 characters): restoring it at launch, opening the pane that shows
// it, and confirming it into tasks.
#include "ai/NoteTaskReview.h"
#include "ai/OpenAIKeychain.h"
#include "ai/views/NoteTaskReviewView.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipCopier.h"
#include "clipboard/views/ClipboardRow.h"
#include "clipboard/views/ClipboardView.h"
#include "notes/views/NoteEditorSessions.h"
#include "notes/views/NotesPane.h"
#include "store/AppStore.h"

#include "ClipboardImageSamples.h"
#include "FakeNoteTaskGenerator.h"
#include "FakeSecretStore.h"
#include "FakeViewContext.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmo;

namespace {

// A picture of its own for each clip: digests differ, so each has its file.
QByteArray picture(int index)
{
    QImage image(640, 400, QImage::Format_RGB32);
    quint32 seed = quint32(index) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (x < 64 ? (seed = seed * 1664525u + 1013904223u) : quint32(x * y + index)) | 0xff000000u;
    }
    return test::encoded(image, "png", 6);
}

QString longText(int index, int size)
{
    QString text = QStringLiteral("Note %1: ").arg(index);
    text.reserve(size);
    while (text.size() < size)
        text += QStringLiteral("A line of a long meeting record, with names, figures and decisions in it.\n");
    return text;
}

struct Workspace {
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    AppStore store{folder.path(), [this] { return clock.now(); }, 0, scheduler};
    test::FakeViewContext views{store, scheduler};
};

void scrollToTheEnd(QScrollArea& area)
{
    QScrollBar* bar = area.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + area.viewport()->height());
        QApplication::processEvents();
    }
}

void clipboardPage(benchmark::State& state)
{
    Workspace w;
    std::vector<Clip> clips;
    for (int i = 0; i < 700; ++i) {
        Clip clip;
        clip.copiedAt = Date(1700000000.0 - i * 60);
        if (i % 7 == 3) {
            clip.kind = ClipKind::image;
            clip.text = QStringLiteral("Image");
            clip.imageData = picture(i);
        } else {
            clip.text = longText(i, 400 + (i % 5) * 300);
        }
        clips.push_back(std::move(clip));
    }
    w.store.restoreClips(clips);
    clips.clear();
    ClipboardService service(w.store, true);
    ClipCopier copier(service, w.store, w.views.views);

    for (auto _ : state) {
        const double before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        window.resize(410, 490);
        auto* view = new ClipboardView(w.store, w.views.views, copier, &window);
        view->resize(410, 490);
        window.show();
        QApplication::processEvents();
        // Until the pictures in view are made.
        const auto pending = [&] {
            return std::any_of(view->rows().begin(), view->rows().end(),
                               [](const ClipboardRow* row) { return row->thumbnailPending(); });
        };
        while (pending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["rss_added_mib"] = (statusKiB("VmRSS:") - before) / 1024;
        state.counters["rows_built"] = double(view->rows().size());
        timer.restart();
        scrollToTheEnd(*view->scrollArea());
        state.counters["scroll_to_end_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["rows_built_at_end"] = double(view->rows().size());
    }
}

// The notes section over 650 notes of about 250 KB each, with the review its pane hosts.
struct NotesWorkspace {
    NotesWorkspace()
    {
        VelmoArchive archive;
        for (int i = 0; i < 650; ++i) {
            Note note;
            note.title = QStringLiteral("Meeting %1").arg(i);
            note.body = longText(i, 250 * 1024);
            note.createdAt = note.modifiedAt = Date(1700000000.0 - i * 3600);
            archive.notes.push_back(std::move(note));
        }
        w.store.importArchive(archive);
        w.views.navigation.setPage(AppPage::tasks);
        w.views.navigation.activateSection(WorkspaceSection::notes);
    }

    // The pane in `window`, shown and painted once.
    NotesPane* open(NoteTaskReview& review, QWidget& window)
    {
        window.resize(960, 640);
        auto* pane = new NotesPane(w.store, w.views.views, sessions, review, NotesShell{true, {}}, &window);
        pane->resize(960, 640);
        window.show();
        QApplication::processEvents();
        return pane;
    }

    Workspace w;
    NoteEditorSessions sessions{&w.store};
    test::FakeSecretStore secrets;
    OpenAIKeychain keys{secrets};
};

void notesList(benchmark::State& state)
{
    NotesWorkspace notes;
    NoteTaskReview review(notes.w.store, std::make_unique<test::FakeNoteTaskGenerator>(), notes.keys);

    for (auto _ : state) {
        const double before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        QWidget window;
        NotesPane* pane = notes.open(review, window);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["rss_added_mib"] = (statusKiB("VmRSS:") - before) / 1024;
        state.counters["rows_built"] = double(pane->rows().size());
        QScrollArea* area = pane->listColumn()->findChild<QScrollArea*>();
        timer.restart();
        if (area)
            scrollToTheEnd(*area);
        state.counters["scroll_to_end_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

void noteReview(benchmark::State& state)
{
    NotesWorkspace notes;
    AppStore& store = notes.w.store;
    {
        auto generator = std::make_unique<test::FakeNoteTaskGenerator>();
        test::FakeNoteTaskGenerator& answers = *generator;
        NoteTaskReview drafting(store, std::move(generator), notes.keys);
        drafting.begin(store.notes().front());
        QStringList titles;
        for (int i = 0; i < 100; ++i)
            titles.append(QStringLiteral("%1 ").arg(i).leftJustified(500, QLatin1Char('x')));
        answers.answer(0, titles);
        QApplication::processEvents();
    }

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        NoteTaskReview review(store, std::make_unique<test::FakeNoteTaskGenerator>(), notes.keys);
        state.counters["restore_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["drafts"] = double(review.drafts().size());
        timer.restart();
        QWidget window;
        NotesPane* pane = notes.open(review, window);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        if (pane->reviewView())
            pane->reviewView()->confirmReview();
        QApplication::processEvents();
        state.counters["confirm_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["tasks_added"] = double(store.tasks().size());
    }
}

} // namespace

BENCHMARK(clipboardPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(notesList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(noteReview)->Iterations(1)->Unit(benchmark::kMillisecond);
