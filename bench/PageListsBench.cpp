// Opening the long lists of a years-old workspace: the Clipboard page with 700 clips (a hundred
// of them pictures) and the notes list with 650 notes of about 250 KB each. Each figure is the
// time from making the page to its first paint with the pictures in view made, the resident
// memory it added, and how many rows were built; then the time to scroll from the top to the
// end of the list a viewport at a time. Over the same notes, a review of the most tasks a
// service may draft (100 of 500 characters): restoring it at launch, opening the pane that shows
// it, and confirming it into tasks. And the Recordings page's cloud library of 1,000 recordings
// against an empty one: the time from the list's arrival to the first painted card, the widgets
// and memory it costs, the thumbnails it asks for, and the 30-second clock's step.
#include "ai/NoteTaskReview.h"
#include "ai/OpenAIKeychain.h"
#include "ai/views/NoteTaskReviewView.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipCopier.h"
#include "clipboard/views/ClipboardRow.h"
#include "clipboard/views/ClipboardView.h"
#include "notes/views/NoteEditorSessions.h"
#include "notes/views/NotesPane.h"
#include "common/InternetDate.h"
#include "common/SharedFlight.h"
#include "publishing/views/CloudLibrarySection.h"
#include "publishing/views/CloudRecordingCard.h"
#include "publishing/views/PublishingViews.h"
#include "recording/RecordingController.h"
#include "recording/views/RecordingsPane.h"
#include "store/AppStore.h"
#include "ui/LazyRowList.h"

#include "BenchCores.h"
#include "ClipboardImageSamples.h"
#include "FakeCaptureDevices.h"
#include "FakeRecordingAccount.h"
#include "FakeUrlOpener.h"
#include "UnscriptedCloudService.h"
#include "FakeNoteTaskGenerator.h"
#include "FakeSecretStore.h"
#include "FakeViewContext.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace velmo;

namespace {

// A picture of its own for each clip: digests differ, so each has its file.
QByteArray picture(int index)
{
    // At index 0 the seed is 1 and the right-hand part is x * y; another index shifts both, so the
    // pixels differ from clip to clip.
    QImage image(640, 400, QImage::Format_RGB32);
    quint32 seed = quint32(index) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are fetched one at a time because each scan line has its own start in memory. The
        // seed is not reset between rows, so the noise runs on down the picture.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The left 64 of 640 columns are noise, which PNG can hardly compress, and the rest is a
        // regular pattern. Or-ing in the top byte keeps each pixel opaque.
        for (int x = 0; x < image.width(); ++x)
            line[x] = (x < 64 ? (seed = seed * 1664525u + 1013904223u) : quint32(x * y + index)) | 0xff000000u;
    }
    return test::encoded(image, "png", 6);
}

// Repeats one line until the text has at least `size` characters, so the result may run over by
// less than a line; it is never cut to length.
QString longText(int index, int size)
{
    QString text = QStringLiteral("Note %1: ").arg(index);
    text.reserve(size);
    while (text.size() < size)
        text += QStringLiteral("A line of a long meeting record, with names, figures and decisions in it.\n");
    return text;
}

// Members are built in the order declared and destroyed in reverse: the scheduler needs the clock,
// the store needs both, and the views need the store. The store's time function captures `this`,
// so a workspace must stay at the address where it was made.
struct Workspace {
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    AppStore store{folder.path(), [this] { return clock.now(); }, 0, scheduler};
    test::FakeViewContext views{store, scheduler};
};

// Moves down by a viewport's height and lets the list lay out and paint before the next step. The
// bar clamps its value, so the last, shorter step lands exactly on the end. A list that fits its
// viewport takes no step at all.
void scrollToTheEnd(QScrollArea& area)
{
    QScrollBar* bar = area.verticalScrollBar();
    // The maximum is read again on each turn, because handling events may build rows and change
    // the list's height.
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
        // Remainder 3 of 7 picks clips 3, 10, 17 and so on up to 696: a hundred pictures spread
        // evenly among the texts, so the first viewport can meet both kinds.
        if (i % 7 == 3) {
            clip.kind = ClipKind::image;
            clip.text = QStringLiteral("Image");
            clip.imageData = picture(i);
        } else {
            // Five text lengths in turn, from 400 to 1,600 characters in steps of 300, so the rows
            // do not all hold the same amount of text.
            clip.text = longText(i, 400 + (i % 5) * 300);
        }
        clips.push_back(std::move(clip));
    }
    w.store.clips().restore(clips);
    // This function's own clips go before the first memory reading, so their release cannot blur
    // the growth measured for the page.
    clips.clear();
    ClipboardService service(w.store, true);
    ClipCopier copier(service, w.store, w.views.views);

    for (auto _ : state) {
        // Read once the store is filled, so the figure covers the page and its pictures and not
        // the clips themselves.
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
            // The rows are asked for afresh on every call, since handling events between calls may
            // add some.
            return std::any_of(view->rows().begin(), view->rows().end(),
                               [](const ClipboardRow* row) { return row->thumbnailPending(); });
        };
        // Pictures are finished through the event loop, so it has to keep turning here. The loop
        // ends only when no built row still reports a pending thumbnail.
        while (pending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["rss_added_mib"] = (statusKiB("VmRSS:") - before) / 1024;
        state.counters["rows_built"] = double(view->rows().size());
        timer.restart();
        scrollToTheEnd(*view->scrollArea());
        state.counters["scroll_to_end_ms"] = double(timer.nsecsElapsed()) / 1e6;
        // Set beside `rows_built`, this tells how many more rows the scroll made the list build.
        state.counters["rows_built_at_end"] = double(view->rows().size());
    }
}

// The notes section over 650 notes of about 250 KB each, with the review its pane hosts.
struct NotesWorkspace {
    // Fills the store and chooses the section before any timer starts, so neither the import nor
    // the navigation counts towards opening the pane.
    NotesWorkspace()
    {
        VelmoArchive archive;
        for (int i = 0; i < 650; ++i) {
            Note note;
            note.title = QStringLiteral("Meeting %1").arg(i);
            note.body = longText(i, 250 * 1024);
            // Each note is an hour older than the one before, so the dates are distinct and note 0
            // is the newest.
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
        // The window owns the pane and deletes it, while the review is only borrowed and must
        // outlive the window. The callers therefore declare the review first.
        auto* pane = new NotesPane(w.store, w.views.views, sessions, review, NotesShell{true, {}}, &window);
        pane->resize(960, 640);
        window.show();
        QApplication::processEvents();
        return pane;
    }

    // The order matters: `sessions` keeps a pointer to the store inside `w`, and `keys` is built
    // over `secrets`, so each comes after what it uses.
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
        // Looked up by type within the list's column. Without a scroll area the scroll is skipped
        // and its figure is close to zero.
        QScrollArea* area = pane->listColumn()->findChild<QScrollArea*>();
        timer.restart();
        if (area)
            scrollToTheEnd(*area);
        state.counters["scroll_to_end_ms"] = double(timer.nsecsElapsed()) / 1e6;
    }
}

// Works in two stages over one store: a first review drafts the tasks and is destroyed, then a
// second one, built on the same store, has to find those drafts again. Each later step is timed on
// its own by restarting the timer.
void noteReview(benchmark::State& state)
{
    NotesWorkspace notes;
    AppStore& store = notes.w.store;
    {
        auto generator = std::make_unique<test::FakeNoteTaskGenerator>();
        // The generator is about to be moved into the review, so this reference is kept to answer
        // through it. It is valid only while `drafting` lives.
        test::FakeNoteTaskGenerator& answers = *generator;
        NoteTaskReview drafting(store, std::move(generator), notes.keys);
        drafting.begin(store.notes().list().front());
        // Title 7, for example, is "7 " followed by 498 times the letter x. The leading number
        // keeps all hundred titles different.
        QStringList titles;
        for (int i = 0; i < 100; ++i)
            titles.append(QStringLiteral("%1 ").arg(i).leftJustified(500, QLatin1Char('x')));
        answers.answer(0, titles);
        // Gives the answer a turn of the event loop to reach the review before the block's end
        // destroys it.
        QApplication::processEvents();
    }

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The constructor alone is timed as the restore; the `drafts` counter shows whether the
        // hundred drafts came back.
        NoteTaskReview review(store, std::make_unique<test::FakeNoteTaskGenerator>(), notes.keys);
        state.counters["restore_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.counters["drafts"] = double(review.drafts().size());
        timer.restart();
        QWidget window;
        NotesPane* pane = notes.open(review, window);
        state.counters["open_ms"] = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        // If the pane shows no review, nothing is confirmed, and `tasks_added` reveals it.
        if (pane->reviewView())
            pane->reviewView()->confirmReview();
        QApplication::processEvents();
        state.counters["confirm_ms"] = double(timer.nsecsElapsed()) / 1e6;
        // This is the length of the whole task list, which equals the tasks added because the
        // imported archive held none.
        state.counters["tasks_added"] = double(store.tasks().list().size());
    }
}


// The cloud's list, answered when the benchmark says.
class HeldList : public test::UnscriptedCloudService {
public:
    // The coroutine holds its own reference to the flight, so the flight stays alive while the
    // call is suspended, whatever becomes of the member. The call resumes when the benchmark makes
    // the flight succeed.
    QCoro::Task<std::vector<CloudRecording>> list(QString) override
    {
        const auto answer = flight;
        co_await answer->wait();
        co_return answer->value();
    }
    std::shared_ptr<SharedFlight<std::vector<CloudRecording>>> flight =
        std::make_shared<SharedFlight<std::vector<CloudRecording>>>();
};

// Notes the first paint of a card (or of the empty library's title) after it is armed.
class FirstPaint : public QObject {
public:
    // Set just before the list is released, so that paints made while the pane first opens do not
    // count.
    bool armed = false;
    bool painted = false;

protected:
    // Installed on the application, this sees each event before the widget does. It returns false
    // so that every event still goes on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cheap tests come first, as this runs for every event. The label is known only by its
        // exact text: if that wording changes in the library, a round with no recordings would
        // wait for ever.
        if (armed && !painted && event->type() == QEvent::Paint
            && (qobject_cast<CloudRecordingCard*>(watched)
                || (qobject_cast<QLabel*>(watched)
                    && static_cast<QLabel*>(watched)->text() == QStringLiteral("Nothing recorded yet"))))
            painted = true;
        return false;
    }
};

// One round's figures. Even the counts are doubles, so that `figure` below can reach any of them
// through the same kind of member pointer.
struct LibraryRound {
    double arrivalToPaintMs = 0;
    double rssAddedMiB = 0;
    double cards = 0;
    double widgets = 0;
    double thumbnailRequests = 0;
    double tickMs = 0;
    // Cards present after the clock's step that were not there before it; 0 means that every card
    // was kept.
    double cardsRebuilt = 0;
};

// The fields cycle with different periods, so many combinations occur. Recording 5, for example,
// is "Customer call #5", processing, with a duration of 35, 5 views and an expiry 27 hours ahead.
// Expiries run from 18 hours ago to 54 hours ahead, and those with remainder 2 of 9 fall exactly
// on `now`.
std::vector<CloudRecording> cloudLibrary(int count, Date now)
{
    static const QStringList words = {QStringLiteral("Onboarding walkthrough"), QStringLiteral("Bug repro"),
                                      QStringLiteral("Quarterly review"), QStringLiteral("Design critique"),
                                      QStringLiteral("Release notes demo"), QStringLiteral("Customer call")};
    std::vector<CloudRecording> library;
    for (int i = 0; i < count; ++i)
        library.push_back({.id = QUuid::createUuid(),
                           .title = words[i % words.size()] + QStringLiteral(" #%1").arg(i),
                           .duration = 30.0 + i % 600,
                           .status = i % 17 == 5 ? QStringLiteral("processing") : QStringLiteral("ready"),
                           .expiresAt = internetDateText(now + double((i % 9) - 2) * 3600 * 9),
                           .shareToken = QString(64, QLatin1Char('a' + i % 6)),
                           .viewCount = i % 40});
    return library;
}

// Builds everything anew, from the account to the window, so no round inherits widgets or a list
// already answered. The pane is first brought to rest with its list held back; then the list is
// released and timed, and last the clock's step.
LibraryRound libraryRound(int count)
{
    LibraryRound round;
    QTemporaryDir dir;
    test::FakeRecordingAccount account;
    account.signInAs(QStringLiteral("ada@example.com"));
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    auto cloud = std::make_shared<HeldList>();
    RecordingController::Services services;
    services.clock = &clock;
    services.scheduler = &scheduler;
    services.capture = test::fakeCaptureWithDevices();
    services.cloudService = cloud;
    auto controller =
        RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true, std::move(services));
    RecordingsPaneSlots slots;
    addPublishingViews(slots);
    // This factory gives the section the fake clock, so the later advance of 30 seconds is what
    // its cards see as the time.
    slots.add({.id = RecordingsPaneSlots::library,
               .make = [&clock](const RecordingsPaneSlots::Context& context, QWidget* parent) -> QWidget* {
                   return new CloudLibrarySection(cloudLibraryParts(context),
                                                  {.askDelete = context.askDelete, .now = [&clock] {
                                                       return clock.now();
                                                   }},
                                                  parent);
               }});
    test::FakeUrlOpener opener;
    QWidget window;
    window.resize(1000, 760);
    auto* pane = new RecordingsPane(
        {.controller = [&]() -> RecordingController& { return *controller; }, .slots = &slots, .opener = &opener},
        &window);
    pane->resize(1000, 760);
    FirstPaint first;
    qApp->installEventFilter(&first);
    window.show();
    // Several turns let the pane finish its first layout and paint, so that work is not charged to
    // the list's arrival.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    auto* section = qobject_cast<CloudLibrarySection*>(pane->slotView(RecordingsPaneSlots::library));
    // Made before the memory reading and the timer, so that building the sample data counts in
    // neither.
    std::vector<CloudRecording> library = cloudLibrary(count, clock.now());

    const double before = statusKiB("VmRSS:");
    first.armed = true;
    QElapsedTimer timer;
    timer.start();
    cloud->flight->succeed(std::move(library));
    while (!first.painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    round.arrivalToPaintMs = double(timer.nsecsElapsed()) / 1e6;
    // The first paint may come before the rest has settled, so a few more turns pass before
    // memory, cards and widgets are counted.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    round.rssAddedMiB = (statusKiB("VmRSS:") - before) / 1024;
    const std::vector<CloudRecordingCard*> cards = section->cards();
    round.cards = double(cards.size());
    // Counts descendants at every depth, without the section itself.
    round.widgets = double(section->findChildren<QWidget*>().size());
    // Derived from the cards that report being in view, not from calls received by the cloud
    // service.
    round.thumbnailRequests =
        double(std::count_if(cards.begin(), cards.end(), [](const CloudRecordingCard* card) { return card->inView(); }));

    // The clock moves before the timer restarts, so only the section's own step is measured.
    // Expiries that fell exactly on the starting time are now 30 seconds past.
    clock.advance(30);
    timer.restart();
    section->tick();
    round.tickMs = double(timer.nsecsElapsed()) / 1e6;
    const std::vector<CloudRecordingCard*> after = section->cards();
    // Cards are compared by address with the list taken before the step. The search is quadratic,
    // but it runs after the timing is over.
    round.cardsRebuilt = double(std::count_if(after.begin(), after.end(), [&](CloudRecordingCard* card) {
        return std::find(cards.begin(), cards.end(), card) == cards.end();
    }));
    qApp->removeEventFilter(&first);
    return round;
}

// Interleaved rounds of the empty library (the yardstick) and 1,000 recordings, on every core
// and on two; medians with their ranges.
void cloudLibraryPage(benchmark::State& state)
{
    // Holds the choice of cores for the whole function, so both kinds of round run under the same
    // limit.
    const Cores cores(int(state.range(0)));
    constexpr int rounds = 5;
    std::vector<LibraryRound> empty;
    std::vector<LibraryRound> full;
    for (auto _ : state)
        for (int i = 0; i < rounds; ++i) {
            empty.push_back(libraryRound(0));
            full.push_back(libraryRound(1000));
        }
    // Collects one field over all rounds, sorts the values and publishes three counters under the
    // given name. With five rounds the median is the value at index 2, the third smallest.
    const auto figure = [&](const char* name, const std::vector<LibraryRound>& rounds_, double LibraryRound::*field) {
        std::vector<double> values;
        for (const LibraryRound& round : rounds_)
            values.push_back(round.*field);
        std::sort(values.begin(), values.end());
        state.counters[std::string(name) + "_median"] = values[values.size() / 2];
        state.counters[std::string(name) + "_min"] = values.front();
        state.counters[std::string(name) + "_max"] = values.back();
    };
    figure("empty_arrival_to_paint_ms", empty, &LibraryRound::arrivalToPaintMs);
    figure("arrival_to_paint_ms", full, &LibraryRound::arrivalToPaintMs);
    figure("rss_added_mib", full, &LibraryRound::rssAddedMiB);
    figure("cards_built", full, &LibraryRound::cards);
    figure("widgets_alive", full, &LibraryRound::widgets);
    figure("thumbnail_requests", full, &LibraryRound::thumbnailRequests);
    figure("tick_ms", full, &LibraryRound::tickMs);
    figure("cards_rebuilt_by_tick", full, &LibraryRound::cardsRebuilt);
}

} // namespace

// One iteration each for these benchmarks: the counters are assigned and not summed, so a further
// pass would overwrite the figures of the one before.
BENCHMARK(clipboardPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(notesList)->Iterations(1)->Unit(benchmark::kMillisecond);
// Confirming the review changes the store that was prepared outside the loop, so a second
// iteration would not start from the same state.
BENCHMARK(noteReview)->Iterations(1)->Unit(benchmark::kMillisecond);
// Registered twice, with 0 for every core and 2 for two. The single iteration already holds five
// rounds of each library size.
BENCHMARK(cloudLibraryPage)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
