/*
 * Drives a RecordingController through starting, pausing, stopping, discarding, publishing,
 * quitting and account changes, with a fake engine, publisher, account, clock and scheduler. The
 * fixture's make() builds the controller on a temporary folder and startTake() gives it an entry
 * and a running engine. Stopping that engine supplies the take's length, and a kept take then goes
 * on to the fixture's publish(), which notes its id and can be held at a gate. The tests read what
 * the fixture collected (statuses, pauses, published ids, finishes) and the library file on disk.
 * Work runs in coroutines and queued signals, so a test waits for a task or processes events
 * before it checks a later result.
 */
#include "recording/RecordingController.h"
#include "RecordingTestPeers.h"
#include "StandInStudioDraft.h"

#include "common/Json.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace velmo;
using Kind = RecordingPhase::Kind;

namespace {

// Opens once the test says so; what waits on it resumes on the next event-loop turn.
class Gate : public QObject {
    Q_OBJECT
public:
    void open()
    {
        // The signal is not remembered: a coroutine that begins to wait after it was emitted is
        // not woken by it. Waiters must therefore be in place before the turn that follows open().
        QTimer::singleShot(0, this, [this] { Q_EMIT opened(); });
    }
Q_SIGNALS:
    void opened();
};

// The pauses are kept in the fixture's vector, since the take owns the engine and drops it when it
// stops, while the test reads the calls afterwards.
struct FakeEngine : RecordingEngine {
    std::vector<bool>& pauses;
    // The take's length as stopping reports it, or the failure it throws.
    std::function<double()> stopping = [] { return 12.5; };
    explicit FakeEngine(std::vector<bool>& p) : pauses(p) {}
    void setPaused(bool paused) override { pauses.push_back(paused); }
    // Being a coroutine, it stores what stopping() throws in the task, and the exception comes out
    // where the task is awaited, as a real engine's late failure would.
    QCoro::Task<double> stop() override { co_return stopping(); }
};

// Publishing as the test runs it.
struct ScriptedPublisher : RecordingPublishing {
    // Must be set before publish() is called, because calling an empty std::function throws. The
    // fixture's make() sets it.
    std::function<QCoro::Task<>(QUuid)> run;
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid id) override
    {
        // The outcome is returned only after run has finished, so a test that holds run holds the
        // whole publication.
        co_await run(id);
        co_return RecordingPublicationOutcome{};
    }
};

// A draft that reports changes at any time, so a save is due whenever it is asked. It notes the
// folder it was told to write to and puts nothing on disk.
struct FakeDraft : velmo::test::StandInStudioDraft {
    std::vector<QString>& writes;
    bool fails = false;
    explicit FakeDraft(std::vector<QString>& w) : writes(w) {}
    bool hasChanges() const override { return true; }
    void write(const QString& folder, const VelmoRecording&) const override
    {
        // Throws before the folder is noted, so a failed write leaves the list as it was.
        if (fails)
            throw FileError(QStringLiteral("disk full"));
        // Allowed in a const method because the member is a reference: const covers the reference
        // and not the vector behind it.
        writes.push_back(folder);
    }
};

// A test's controller is a local of the test body, so it is destroyed before the fixture's
// members. The fakes it points to and the lambdas that capture the fixture rely on that order.
class RecordingControllerTest : public ::testing::Test {
protected:
    // Lets a test watch a quit without waiting for it: done turns true once finishForTermination()
    // has ended. Both arguments are references held by the coroutine, so they must live until it
    // finishes.
    static QCoro::Task<> quit(RecordingController& c, bool& done)
    {
        co_await c.finishForTermination();
        done = true;
    }
    // The signals are connected once the controller exists, so nothing emitted during its
    // construction is collected. Controllers made in one test share the fixture's lists and
    // counters, which is why the table tests clear those they check.
    std::unique_ptr<RecordingController> make(bool allowsCapture = true)
    {
        auto publisher = std::make_shared<ScriptedPublisher>();
        publisher->run = [this](QUuid id) { return publish(id); };
        auto made = RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, allowsCapture,
                                              {.clock = &clock, .scheduler = &scheduler, .publisher = publisher});
        QObject::connect(&made->take(), &RecordingTake::statusChanged,
                         [this](const std::optional<NotchRecordingStatus>& s) { statuses.push_back(s); });
        QObject::connect(&made->take(), &RecordingTake::finished, [this] { ++finished; });
        return made;
    }
    QCoro::Task<> publish(QUuid id)
    {
        // Noted before the wait, so a test can see that publishing began while it is still held.
        published.push_back(id);
        // Read once, as publishing begins. Setting the flag later does not hold a publication
        // already past this point.
        if (holdPublishing)
            co_await qCoro(&publishing, &Gate::opened);
    }
    // A take that is running, with its start entry in the library; `stopping` scripts the
    // engine's stop.
    QUuid startTake(RecordingController& c, std::function<double()> stopping = {})
    {
        // The entry goes into the library's memory only, and no movie is written. A test that
        // needs the files calls writeTakeFiles(), and one that needs the entry on disk before the
        // stop calls persist().
        const QUuid id = QUuid::createUuid();
        VelmoRecording entry;
        entry.id = id;
        entry.title = QStringLiteral("Starting");
        entry.createdAt = clock.now();
        // The same name that capturePath() builds, so the files a test writes belong to this
        // entry.
        entry.filename = uuidText(id) + QStringLiteral(".capture.mov");
        entry.isRecoverable = true;
        // Put at the front because the library runs newest first. Tests reach the running take's
        // entry through recordings.front().
        c.library().recordings.insert(c.library().recordings.begin(), entry);
        auto engine = std::make_unique<FakeEngine>(pauses);
        if (stopping)
            engine->stopping = std::move(stopping);
        // Ownership of the engine passes to the take, so its stop must be scripted before this
        // call.
        RecordingTakeTestPeer::beginTake(c.take(), id, std::move(engine));
        return id;
    }
    // An earlier take in the library, its capture movie and Studio project on disk.
    QUuid keptTake(RecordingController& c)
    {
        // Takes made by repeated calls stand newest first, as each goes in at the front. The entry
        // is in memory only, while its files are written to disk at once.
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = QStringLiteral("Earlier");
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        entry.duration = 3;
        c.library().recordings.insert(c.library().recordings.begin(), entry);
        writeTakeFiles(c, entry.id);
        return entry.id;
    }
    QString capturePath(const RecordingController& c, const QUuid& id) const
    {
        return c.library().directory() + QLatin1Char('/') + uuidText(id) + QStringLiteral(".capture.mov");
    }
    QString studioPath(const RecordingController& c, const QUuid& id) const
    {
        return c.library().directory() + QLatin1Char('/') + uuidText(id) + QStringLiteral(".studio");
    }
    void writeTakeFiles(const RecordingController& c, const QUuid& id) const
    {
        FileSystem::real().writeAtomically(capturePath(c, id), QByteArray("movie"));
        // Creates the .studio folder along with assets inside it, so it has to come before the two
        // writes below. The nested folder also means that a discard must remove more than one
        // level.
        QDir().mkpath(studioPath(c, id) + QStringLiteral("/assets"));
        FileSystem::real().writeAtomically(studioPath(c, id) + QStringLiteral("/project.json"), QByteArray("{}"));
        FileSystem::real().writeAtomically(studioPath(c, id) + QStringLiteral("/assets/cursor.json"), QByteArray("[]"));
    }
    // Each case of a table starts from an empty recordings folder.
    void forgetLibrary() const { QDir(dir.path() + QStringLiteral("/recordings")).removeRecursively(); }
    // Turns the fake clock's seconds into a local date and time, cutting off below the
    // millisecond: 1.2345 s becomes 1234 ms.
    static QDateTime wallTime(Date date)
    {
        return QDateTime::fromMSecsSinceEpoch(qint64(date.secondsSince1970() * 1000));
    }
    // Reads the file and not the controller's memory, so a check on it proves that the library was
    // really saved.
    std::vector<VelmoRecording> libraryFile() const
    {
        return recordingsFromJson(
            json::parse(FileSystem::real().readFile(dir.path() + QStringLiteral("/recordings/recordings.json"))));
    }

    QTemporaryDir dir;
    test::FakeRecordingAccount account;
    test::FakeClock clock;
    // Built from clock, so clock must be declared above it.
    test::FakeScheduler scheduler{clock};
    // Holds the statuses in the order they were announced. An entry without a value means there is
    // no recording to show.
    std::vector<std::optional<NotchRecordingStatus>> statuses;
    std::vector<bool> pauses;
    std::vector<QUuid> published;
    bool holdPublishing = false;
    Gate publishing;
    int finished = 0;
};

TEST_F(RecordingControllerTest, StatusFollowsThePhaseAndSavingShowsTheWorkThatWins)
{
    auto c = make();
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_TRUE(c->canStart());
    // The comparison covers the whole status, so the flags left out here must have their defaults
    // as well as the label being right.
    const NotchRecordingStatus stopOnly{.label = QStringLiteral("Starting in 2"), .canStop = true};
    RecordingTakeTestPeer::setPhase(c->take(), RecordingPhase::countdown(2));
    EXPECT_EQ(statuses.back(), stopOnly);
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::preparing});
    EXPECT_EQ(statuses.back(), (NotchRecordingStatus{.label = QStringLiteral("Preparing…"), .canStop = true}));
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::idle});
    EXPECT_EQ(statuses.back(), std::nullopt);

    startTake(*c);
    RecordingTakeTestPeer::setElapsed(c->take(), 3725);
    c->pause();
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, shown as 1:02:05 with minutes
    // and seconds padded to two digits.
    EXPECT_EQ(statuses.back(), (NotchRecordingStatus{QStringLiteral("1:02:05"), true, true, true, true}));

    // From here several kinds of work overlap while the take is saving. Starting over wins over
    // processing, processing wins over uploading, and the plain label is left for when none of
    // them runs.
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::saving});
    c->publication().apply({.uploading = true});
    EXPECT_EQ(statuses.back()->label, QStringLiteral("Uploading…"));
    // The upload has not been cleared yet, so this label shows that processing takes precedence
    // and not merely that it came last.
    c->publication().apply({.processingID = QUuid::createUuid()});
    EXPECT_EQ(statuses.back()->label, QStringLiteral("Processing…"));
    RecordingActivity::Hold restarting = c->activity().hold(RecordingActivity::Kind::restarting);
    // Asks for the status directly, so the check does not depend on the hold announcing itself.
    c->take().updateStatus();
    EXPECT_EQ(statuses.back(), NotchRecordingStatus{QStringLiteral("Starting over…")});
    restarting.release();
    // Cleared one after the other, since the status falls back to the plain label only when
    // neither is left.
    c->publication().apply({.processingID = std::nullopt});
    c->publication().apply({.uploading = false});
    EXPECT_EQ(statuses.back(), NotchRecordingStatus{QStringLiteral("Finishing…")});
}

TEST_F(RecordingControllerTest, GatesHoldWhatMustNotStartOrRestart)
{
    // Capture is not allowed for this controller, and that alone keeps it from starting although
    // it is idle.
    auto off = make(false);
    EXPECT_FALSE(off->canStart());
    auto c = make();
    for (const RecordingActivity::Kind setupWork :
         {RecordingActivity::Kind::loadingSources, RecordingActivity::Kind::previewing}) {
        // The hold ends with the loop's scope, so each kind is tested alone and the check after
        // the loop finds nothing held.
        RecordingActivity::Hold held = c->activity().hold(setupWork);
        EXPECT_FALSE(c->canStart());
    }
    EXPECT_TRUE(c->canStart());

    // A take with no engine may not be started over, and asking shows no question.
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::recording});
    EXPECT_FALSE(c->canRestart());
    c->requestRestart();
    EXPECT_FALSE(c->take().restartConfirmation());
    // Clears the phase that was set by hand, so that the take begun next is the first one with an
    // engine.
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::idle});
    const QUuid id = startTake(*c);
    EXPECT_FALSE(c->canStart());
    ASSERT_TRUE(c->canRestart());
    c->requestRestart();
    EXPECT_TRUE(c->take().restartConfirmation());
    // The question remembers which take it was asked about, so an answer can be tied to that take.
    EXPECT_EQ(c->take().restartConfirmationID(), id);
}

// The views redraw from the change of the part they show: every change must reach its part's
// signal, once per turn, after the burst and never in the middle of it, and no other part's,
// so that a tick of the clock or of a conversion redraws only what shows it.
TEST_F(RecordingControllerTest, ChangesReachOnlyTheirPartsViewsOncePerTurn)
{
    auto c = make();
    // The values serve as indexes into the arrays below, and the last one, parts, is their length.
    // A new part goes before it, with its name at the same position in names.
    enum Part { take, setup, status, review, activity, publication, studio, cloud, parts };
    const char* names[parts] = {"take",     "setup",       "page sentences", "local review",
                                "activity", "publication", "studio",         "cloud library"};
    int changes[parts] = {};
    QObject::connect(&c->take(), &RecordingTake::changed, [&] { ++changes[take]; });
    QObject::connect(&c->setup(), &RecordingSetup::changed, [&] { ++changes[setup]; });
    QObject::connect(&c->status(), &RecordingStatus::changed, [&] { ++changes[status]; });
    QObject::connect(&c->review(), &RecordingReview::changed, [&] { ++changes[review]; });
    QObject::connect(&c->activity(), &RecordingActivity::changed, [&] { ++changes[activity]; });
    QObject::connect(&c->publication(), &RecordingPublication::changed, [&] { ++changes[publication]; });
    QObject::connect(&c->studio(), &RecordingStudioSession::changed, [&] { ++changes[studio]; });
    QObject::connect(&c->cloudRecordings(), &RecordingCloudLibrary::changed, [&] { ++changes[cloud]; });
    // Beginning a take causes changes of its own. They are delivered and the counters cleared, so
    // that the first case starts with nothing pending.
    const QUuid id = startTake(*c);
    QCoreApplication::processEvents();
    std::fill(std::begin(changes), std::end(changes), 0);

    // Kept outside the table so that it outlives the lambda that fills it. A hold local to the
    // lambda would be released again within the same turn.
    RecordingActivity::Hold held;
    // The cases run in order on one controller and build on each other: the restart question has
    // to be open before the take is kept, and the take stays paused after the second case.
    const struct {
        const char* name;
        std::function<void()> act;
        std::set<Part> reached;
    } cases[] = {
        {"clock", [&] { RecordingTakeTestPeer::setElapsed(c->take(), 4); }, {take}},
        {"pause", [&] { c->pause(); }, {take}},
        {"restart question", [&] { c->requestRestart(); }, {take}},
        {"keep this take", [&] { c->take().dismissRestart(); }, {take}},
        {"setup card", [&] { c->setup().setSetupVisible(true); }, {setup}},
        {"camera", [&] { c->setup().setCamera(false); }, {setup}},
        {"page sentence", [&] { c->status().setMessage(QStringLiteral("Saved.")); }, {status}},
        {"local takes", [&] { c->publish(); }, {review}},
        {"processing, which the notch shows", [&] { c->publication().apply({.processingID = id}); }, {publication, take}},
        {"processing progress", [&] { c->publication().apply({.processingProgress = 0.5}); }, {publication}},
        {"sources loading", [&] { held = c->activity().hold(RecordingActivity::Kind::loadingSources); }, {activity}},
        {"a Studio render",
         [&] { RecordingStudioSessionTestPeer::setRendering(c->studio(), true); },
         {studio, activity}},
        {"an account change", [&] { c->cloudRecordings().accountChanged(); }, {cloud}},
    };
    for (const auto& step : cases) {
        step.act();
        // Checked before events are processed: a signal sent from inside the call would already
        // have been counted here.
        for (int part = 0; part < parts; ++part)
            EXPECT_EQ(changes[part], 0) << step.name << ": " << names[part] << " announced before the turn ends";
        QCoreApplication::processEvents();
        // A part that is named must announce itself exactly once, and one that is not named must
        // stay silent, so both a missing and a surplus redraw fail.
        for (int part = 0; part < parts; ++part)
            EXPECT_EQ(changes[part], step.reached.contains(Part(part)) ? 1 : 0) << step.name << ": " << names[part];
        std::fill(std::begin(changes), std::end(changes), 0);
    }
    RecordingTakeTestPeer::setElapsed(c->take(), 5);
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::paused});
    // The phase set just above is paused, so this call resumes the take. The burst thus holds a
    // clock tick and phase changes, with no turn of the event loop between them.
    c->pause();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes[take], 1) << "one change for the whole burst";
}

// The conversion's progress is a fraction or nothing, and belongs to the take being processed.
TEST_F(RecordingControllerTest, ProcessingProgressIsAFractionOfTheTakeBeingProcessed)
{
    auto c = make();
    const QUuid first = QUuid::createUuid();
    c->publication().apply({.processingID = first});
    EXPECT_EQ(c->publication().processingProgress(), std::nullopt);
    // Each pair is the value reported and the value kept. Numbers outside 0 to 1 are moved to the
    // nearer end, so 1.5 becomes 1.0 and -0.5 becomes 0.0, while NaN, which has no nearer end, is
    // kept as nothing.
    const std::pair<std::optional<double>, std::optional<double>> cases[] = {{0.29, 0.29},
                                                                             {-0.5, 0.0},
                                                                             {1.5, 1.0},
                                                                             {std::nan(""), std::nullopt},
                                                                             {std::nullopt, std::nullopt}};
    for (const auto& [given, kept] : cases) {
        c->publication().apply({.processingProgress = given});
        EXPECT_EQ(c->publication().processingProgress(), kept) << given.value_or(-1);
    }
    c->publication().apply({.processingProgress = 0.8});
    // The id is compared with the one already set: repeating it leaves 0.8 alone, while a
    // different id or no id clears the progress, as the steps below show.
    c->publication().apply({.processingID = first});
    EXPECT_EQ(c->publication().processingProgress(), 0.8) << "the same take keeps its progress";
    c->publication().apply({.processingID = QUuid::createUuid()});
    EXPECT_EQ(c->publication().processingProgress(), std::nullopt) << "another take has reported nothing yet";
    // Progress is set again first, so that the last check shows the clearing and not a value that
    // was already empty.
    c->publication().apply({.processingProgress = 0.4});
    c->publication().apply({.processingID = std::nullopt});
    EXPECT_EQ(c->publication().processingProgress(), std::nullopt);
}

TEST_F(RecordingControllerTest, PauseTogglesOnlyARunningTake)
{
    auto c = make();
    // In these phases there is no running recording to hold, so the call must leave the phase
    // exactly as it was, including the countdown's number.
    for (const RecordingPhase phase : {RecordingPhase{Kind::idle}, RecordingPhase{Kind::preparing},
                                       RecordingPhase::countdown(1), RecordingPhase{Kind::saving}}) {
        RecordingTakeTestPeer::setPhase(c->take(), phase);
        c->pause();
        EXPECT_EQ(c->take().phase(), phase);
    }
    RecordingTakeTestPeer::setPhase(c->take(), {Kind::idle});
    startTake(*c);
    c->pause();
    EXPECT_EQ(c->take().phase().kind, Kind::paused);
    EXPECT_TRUE(statuses.back()->paused);
    c->pause();
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
    EXPECT_FALSE(statuses.back()->paused);
    // The engine is told of both the pause and the resume, in that order, and of nothing else: the
    // calls in the earlier phases left no trace here.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

TEST_F(RecordingControllerTest, StoppingKeepsTheTakeAtTheFrontOrCancelsAStartUnderWay)
{
    auto c = make();
    bool cancelled = false;
    RecordingTakeTestPeer::setPhase(c->take(), RecordingPhase::countdown(3));
    // Scripts the cancelling of a start: it marks that it ran and puts the phase back to idle
    // itself. No engine or entry exists at this point, so the library must stay empty.
    RecordingTakeTestPeer::setPendingStart(c->take(), [&]() -> QCoro::Task<> {
        cancelled = true;
        RecordingTakeTestPeer::setPhase(c->take(), {Kind::idle});
        co_return;
    });
    QCoro::waitFor(c->stop(true));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_TRUE(c->library().recordings.empty());

    const QUuid id = startTake(*c);
    // The argument says whether to discard: false keeps the take, true throws it away.
    QCoro::waitFor(c->stop(false));
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_FALSE(c->take().hasEngine());
    EXPECT_EQ(statuses.back(), std::nullopt);
    // The count runs from the beginning of the test, so it also covers the cancelled start: the
    // two stops together announced one finish.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(published, std::vector<QUuid>{id});
    // An assertion that ends the test, because front() on an empty vector below would be
    // undefined.
    ASSERT_EQ(libraryFile().size(), 1u);
    EXPECT_EQ(libraryFile().front().id, id);
    // 12.5 is what the fake engine's stop reports by default, so the length comes from the engine
    // and not from the fake clock, which has not moved.
    EXPECT_EQ(libraryFile().front().duration, 12.5);
    EXPECT_TRUE(libraryFile().front().title.startsWith(QStringLiteral("Recording · ")));
    EXPECT_EQ(c->library().selectedID, id);

    // A discarded take leaves no file and no entry behind.
    const QUuid dropped = startTake(*c);
    const QString capture =
        c->library().directory() + QLatin1Char('/') + uuidText(dropped) + QStringLiteral(".capture.mov");
    // The fake engine writes no movie, so the test puts one there. Without it the check that the
    // file is gone would prove nothing.
    FileSystem::real().writeAtomically(capture, QByteArray("movie"));
    QCoro::waitFor(c->stop(true));
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_FALSE(QFileInfo::exists(capture));
    EXPECT_EQ(c->status().message(), QStringLiteral("Recording discarded."));
    // The take kept earlier is still the one entry in the file, so the discard removed its own
    // entry and no other.
    ASSERT_EQ(libraryFile().size(), 1u);
    EXPECT_EQ(libraryFile().front().id, id);
}

TEST_F(RecordingControllerTest, DraftEditsWithinTheDelayMakeOneWriteAfterTheLast)
{
    auto c = make();
    std::vector<QString> writes;
    EXPECT_TRUE(c->flushStudioDraft()); // nothing open: nothing to write
    const QUuid id = startTake(*c);
    QCoro::waitFor(c->stop(false));
    // The edits fall at 0, 0.1 and 0.2 s, and the loop ends at 0.3 s, which is 0.1 s after the
    // last edit. Each edit must start the delay again.
    for (int edit = 0; edit < 3; ++edit) {
        RecordingStudioSessionTestPeer::setDraft(c->studio(), id, std::make_shared<FakeDraft>(writes));
        scheduler.advance(0.1);
    }
    EXPECT_TRUE(writes.empty());
    // A write that is still waiting counts as pending work, even though nothing is being written
    // at the moment.
    EXPECT_TRUE(c->hasPendingOperation());
    // Brings the time since the last edit to 0.349 s, still too early. The next step makes it
    // 0.351 s and the write appears, so the delay lies between the two. Counted from the first
    // edit it would have run out long before.
    scheduler.advance(0.249);
    EXPECT_TRUE(writes.empty());
    scheduler.advance(0.002);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.front(), c->library().directory() + QLatin1Char('/') + uuidText(id) + QStringLiteral(".studio"));
    // A further second shows that the delay does not repeat once the draft has been written.
    scheduler.advance(1);
    EXPECT_EQ(writes.size(), 1u);

    auto failing = std::make_shared<FakeDraft>(writes);
    failing->fails = true;
    RecordingStudioSessionTestPeer::setDraft(c->studio(), id, failing);
    // A flush writes at once instead of waiting for the delay. When the write throws, the failure
    // comes back as false and as a sentence on the page, and no later attempt is left scheduled.
    EXPECT_FALSE(c->flushStudioDraft());
    EXPECT_EQ(c->status().error(), RecordingStudioSession::draftMessage());
    EXPECT_FALSE(c->studio().draftSaveScheduled());
}

TEST_F(RecordingControllerTest, QuittingKeepsTheTakeAndWaitsForItsPublishing)
{
    auto c = make();
    // Set before the take is stopped, so that its publication stops at the gate and the quit can
    // be looked at halfway.
    holdPublishing = true;
    const QUuid id = startTake(*c);
    bool done = false;
    // A QCoro task starts running when it is called, so the quit is already under way here.
    // Processing events then gives its queued steps a turn.
    QCoro::Task<> quitting = quit(*c, done);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_EQ(c->take().phase().kind, Kind::saving);
    // The entry is in the file while publishing is still held, so the take does not depend on the
    // publication ending.
    EXPECT_EQ(libraryFile().front().id, id);
    // The gate's signal comes from the event loop that waitFor() runs, so opening it first does
    // not lose the wake-up.
    publishing.open();
    QCoro::waitFor(std::move(quitting));
    EXPECT_TRUE(done);
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_EQ(finished, 0); // quitting does not reopen the dashboard
    // The take is idle again, yet a controller that has finished for termination accepts no new
    // start.
    EXPECT_FALSE(c->canStart());
}

TEST_F(RecordingControllerTest, AnUploadOrAnMp4StillBeingPreparedHoldsTheQuitUntilItEnds)
{
    // Each function switches one kind of work on or off. For the upload, QUuid() inside an
    // optional is a null id but still a value, so it counts as work, whereas nullopt does not. The
    // export carries its state in the pair's second member.
    const std::pair<const char*, std::function<void(RecordingController&, bool)>> cases[] = {
        {"upload", [](RecordingController& c, bool on) { c.publication().apply({.sharingID = on ? std::optional(QUuid()) : std::nullopt}); }},
        {"mp4", [](RecordingController& c, bool on) { c.publication().apply({.exporting = std::pair(QUuid(), on)}); }},
    };
    for (const auto& [name, work] : cases) {
        auto c = make();
        work(*c, true);
        bool done = false;
        QCoro::Task<> quitting = quit(*c, done);
        QCoreApplication::processEvents();
        EXPECT_FALSE(done) << name;
        // Ending the work is the only thing that changes between the two checks, so it is what
        // lets the quit go on.
        work(*c, false);
        QCoro::waitFor(std::move(quitting));
        EXPECT_TRUE(done) << name;
    }
    // With nothing running, quitting goes on at once.
    auto idle = make();
    bool done = false;
    QCoro::Task<> quitting = quit(*idle, done);
    // True without any events processed: with nothing to wait for, the coroutine runs to its end
    // inside the call.
    EXPECT_TRUE(done);
}

TEST_F(RecordingControllerTest, WithoutACloudRecordingsServiceTheCloudLibraryFailsAsUnconfigured)
{
    auto c = make();
    // make() passes no cloud recordings service, so loading has to end in an error and must not
    // stay in its loading state.
    QCoro::waitFor(c->loadLibrary());
    EXPECT_FALSE(c->cloudRecordings().loading());
    EXPECT_EQ(c->cloudRecordings().error(), QString::fromUtf8(test::FakeRecordingAccount::notConfiguredSentence));
}

TEST_F(RecordingControllerTest, AnAccountChangeKeepsTheRunningTakeButTheFirstValueAndRepeatsDoNothing)
{
    auto c = make();
    holdPublishing = true;
    const QUuid id = startTake(*c);
    // Equal to the value the controller began with, so it is no change and must not stop the take.
    c->accountChanged(std::nullopt); // the value at construction
    EXPECT_FALSE(c->activity().holds(RecordingActivity::Kind::accountCleanup));
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
    c->accountChanged(QStringLiteral("ada@example.com"));
    // No events have been processed since the change, so the hold and the saving phase are in
    // place as soon as the call returns. That leaves no gap in which a new take could start.
    EXPECT_TRUE(c->activity().holds(RecordingActivity::Kind::accountCleanup));
    EXPECT_EQ(c->take().phase().kind, Kind::saving);
    EXPECT_FALSE(c->canStart());
    publishing.open();
    // The test has no task to wait for here, so it turns the event loop itself. The limit of five
    // turns makes a take that never ends fail the next check instead of hanging the test.
    for (int turn = 0; turn < 5 && !c->take().isIdle(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_FALSE(c->activity().holds(RecordingActivity::Kind::accountCleanup));
    // As with quitting, a take ended by an account change announces no finish.
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(libraryFile().front().id, id);
    c->accountChanged(QStringLiteral("ada@example.com"));
    EXPECT_FALSE(c->activity().holds(RecordingActivity::Kind::accountCleanup));
}

// The kept entry replaces the one the start made: its title and date are of the moment the take
// stopped (a take may run for an hour, across midnight), and only the account it was recorded
// under and its Studio flag come from the start's entry.
TEST(RecordingTakeTitle, IsTheLocalesShortenedDateWithoutItsWeekdayAndTheShortTime)
{
    // Friday 5 January 2024 at 15:04. The weekday leads the long date in most locales and ends
    // it in some (Hungarian); either way nothing of it, nor a separator it leaves, stays.
    const QDateTime at(QDate(2024, 1, 5), QTime(15, 4));
    // A default-constructed QLocale is the current default. It is kept here and put back after the
    // loop, because the default is shared by the whole process.
    const QLocale before;
    for (const char* name : {"en_US", "de_DE", "fr_FR", "hu_HU", "ja_JP", "es_ES"}) {
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        const QString title = RecordingTake::takeTitle(at);
        // Formatted by the same locale as the title, so the check holds for both 12-hour and
        // 24-hour clocks.
        const QString time = locale.toString(at.time(), QLocale::ShortFormat);
        // This and the next check end the test on failure, since cutting out the date below relies
        // on both the prefix and the time being there.
        ASSERT_TRUE(title.startsWith(QStringLiteral("Recording · "))) << name;
        ASSERT_TRUE(title.endsWith(QLatin1Char(' ') + time)) << name;
        // The prefix is 12 characters long, and one space stands before the time. A title of 29
        // characters ending in 15:04 leaves 29 - 12 - 5 - 1 = 11 for the date.
        const QString date = title.mid(12, title.size() - 12 - time.size() - 1);
        EXPECT_TRUE(date.contains(QStringLiteral("2024"))) << name << " " << date.toStdString();
        EXPECT_TRUE(date.contains(locale.monthName(1, QLocale::ShortFormat))) << name << " " << date.toStdString();
        // Qt numbers the days from Monday as 1, so 5 is Friday, the weekday of this date.
        EXPECT_FALSE(date.contains(locale.dayName(5, QLocale::LongFormat))) << name << " " << date.toStdString();
        EXPECT_FALSE(date.endsWith(QLatin1Char(',')) || date.endsWith(QLatin1Char(' ')))
            << name << " " << date.toStdString();
        EXPECT_FALSE(date.startsWith(QLatin1Char(',')) || date.startsWith(QLatin1Char(' ')))
            << name << " " << date.toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(RecordingControllerTest, AKeptTakeIsTitledAtItsStopAndKeepsTheStartsAccountAndStudioFlag)
{
    // Account and effects are optional, so a flag recorded as false and a flag never recorded are
    // separate cases and must not turn into each other.
    const struct {
        const char* name;
        bool provisional;
        std::optional<QString> account;
        std::optional<bool> effects;
    } cases[] = {
        {"signed in, effects applied afterwards", true, QStringLiteral("0f7c2b4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f"), true},
        {"signed out, effects burnt in", true, std::nullopt, false},
        {"neither recorded", true, std::nullopt, std::nullopt},
        {"the start's entry gone", false, std::nullopt, std::nullopt},
    };
    for (const auto& t : cases) {
        // Must come before make(), so that the new controller finds no library left by the
        // previous case.
        forgetLibrary();
        published.clear();
        auto c = make();
        const QUuid earlier = keptTake(*c);
        const Date startedAt = clock.now();
        const QUuid id = startTake(*c);
        // A reference into the library's vector. It is not used after the erase below, which would
        // leave it pointing at another entry or past the end.
        VelmoRecording& start = c->library().recordings.front();
        // Gives the start's entry a title of its own moment, so a stop that merely kept the old
        // title would be caught.
        start.title = RecordingTake::takeTitle(wallTime(startedAt));
        start.cloudAccountID = t.account;
        start.effectsAppliedAfterRecording = t.effects;
        if (!t.provisional)
            c->library().recordings.erase(c->library().recordings.begin());
        // The earlier take is selected on purpose, so the check further down shows that keeping a
        // take moves the selection to it.
        c->library().selectedID = earlier;
        // Stopped 2 h 17 min later: another minute and hour (and, in UTC, another day).
        clock.advance(2 * 3600 + 17 * 60);
        const Date stoppedAt = clock.now();

        EXPECT_TRUE(QCoro::waitFor(c->take().finishTake(false, false))) << t.name;

        // Whole entries are compared, so a field not set here must have its default in the kept
        // entry too. When the start's entry is gone, account and effects are empty, and the rest
        // is still rebuilt from the stop.
        VelmoRecording expected;
        expected.id = id;
        expected.title = RecordingTake::takeTitle(wallTime(stoppedAt));
        expected.createdAt = stoppedAt;
        expected.duration = 12.5;
        expected.filename = uuidText(id) + QStringLiteral(".capture.mov");
        expected.cloudAccountID = t.account;
        expected.isRecoverable = true;
        expected.effectsAppliedAfterRecording = t.effects;
        ASSERT_EQ(c->library().recordings.size(), 2u) << t.name;
        EXPECT_EQ(c->library().recordings.front(), expected) << t.name;
        // Guards the test itself: if both moments gave the same title, the comparison above could
        // not tell which one was used.
        EXPECT_NE(expected.title, RecordingTake::takeTitle(wallTime(startedAt))) << t.name;
        EXPECT_EQ(c->library().recordings.back().id, earlier) << t.name;
        EXPECT_EQ(c->library().selectedID, id) << t.name;
        // The kept entry takes the place of the start's entry or, if that is gone, is added, so
        // the file holds two entries in either case.
        ASSERT_EQ(libraryFile().size(), 2u) << t.name;
        EXPECT_EQ(libraryFile().front(), expected) << t.name << ": the kept entry is saved before publishing";
        EXPECT_EQ(published, std::vector<QUuid>{id}) << t.name;
    }
}

// A discard leaves nothing of the take (its movie, its Studio folder with what it holds, its
// entry) and nothing of any other take is touched. The selection moves on only when it showed
// the discarded take.
TEST_F(RecordingControllerTest, ADiscardRemovesTheTakesFilesAndStudioFolderAndMovesTheSelectionOn)
{
    enum Selected { theTake, theOldest, nothing };
    // The selection afterwards is an index into the takes that remain: with two left, 0 is the
    // newest and 1 the oldest. No index means that nothing is selected.
    const struct {
        const char* name;
        int earlierTakes;
        Selected selected;
        std::optional<int> selectedAfter; // index into the earlier takes, newest first
    } cases[] = {
        {"the take shown: the newest remaining is", 2, theTake, 0},
        {"another take shown stays shown", 2, theOldest, 1},
        {"the only take: nothing is left to show", 0, theTake, std::nullopt},
        {"nothing shown stays so", 1, nothing, std::nullopt},
    };
    for (const auto& t : cases) {
        forgetLibrary();
        finished = 0;
        auto c = make();
        std::vector<QUuid> earlier; // newest first
        // Inserts at the front as keptTake() does in the library, so both lists run in the same
        // order and can be compared directly.
        for (int n = 0; n < t.earlierTakes; ++n)
            earlier.insert(earlier.begin(), keptTake(*c));
        const QUuid id = startTake(*c);
        writeTakeFiles(*c, id);
        // The oldest take is asked for only in the case that has two earlier ones, because back()
        // on an empty vector would be undefined.
        c->library().selectedID = t.selected == theTake     ? std::optional(id)
                                  : t.selected == theOldest ? std::optional(earlier.back())
                                                            : std::nullopt;

        EXPECT_TRUE(QCoro::waitFor(c->take().finishTake(true, false))) << t.name;

        EXPECT_FALSE(QFileInfo::exists(capturePath(*c, id))) << t.name;
        EXPECT_FALSE(QFileInfo::exists(studioPath(*c, id))) << t.name;
        for (const QUuid& other : earlier) {
            EXPECT_TRUE(QFileInfo::exists(capturePath(*c, other))) << t.name;
            // Looks at the file deepest in the other take's folder, so a removal that emptied the
            // folder but left it standing would fail.
            EXPECT_TRUE(QFileInfo::exists(studioPath(*c, other) + QStringLiteral("/assets/cursor.json"))) << t.name;
        }
        std::vector<QUuid> left;
        for (const VelmoRecording& entry : libraryFile())
            left.push_back(entry.id);
        // Compares the file's ids in order, so a lost entry, a leftover of the discarded take and
        // a changed order each fail.
        EXPECT_EQ(left, earlier) << t.name;
        EXPECT_EQ(c->library().selectedID,
                  t.selectedAfter ? std::optional(earlier[size_t(*t.selectedAfter)]) : std::nullopt)
            << t.name;
        EXPECT_EQ(c->status().message(), QStringLiteral("Recording discarded.")) << t.name;
        EXPECT_EQ(c->status().error(), std::nullopt) << t.name;
        EXPECT_EQ(finished, 1) << t.name;
        // Unlike a kept take, a discarded one never reaches the publisher, though it does announce
        // its finish.
        EXPECT_TRUE(published.empty()) << t.name;
    }
}

// When the engine cannot stop, nothing of the take is touched: its movie, its Studio folder
// and the start's entry wait for a recovery, and the sentence says which way it was ending.
TEST_F(RecordingControllerTest, AnEngineThatFailsToStopLeavesTheTakeAsItWas)
{
    // The same failure is tried both ways. The flag is the argument of the stop and also decides
    // which sentence must come first in the error.
    const struct {
        bool discard;
        const char* sentence;
    } cases[] = {
        {false, "Couldn’t finish the recording. Its temporary recovery copy is kept. "},
        {true, "Couldn’t finish discarding this take. Check its recovery copy before trying again. "},
    };
    for (const auto& t : cases) {
        forgetLibrary();
        finished = 0;
        published.clear();
        auto c = make();
        // The return type is written out because the body only throws: it would otherwise be
        // deduced as void, which does not fit a function returning double.
        const QUuid id =
            startTake(*c, []() -> double { throw std::runtime_error("The capture device stopped answering."); });
        writeTakeFiles(*c, id);
        // startTake() changes only memory, so the library is saved here to give the file something
        // that must stay unchanged.
        c->library().persist();
        // A copy, so that a change made to the library while stopping shows up as a difference.
        const std::vector<VelmoRecording> before = c->library().recordings;

        // The engine's exception does not reach the caller: it comes back as false, and its text
        // is added to the sentence on the page.
        EXPECT_FALSE(QCoro::waitFor(c->take().finishTake(t.discard, false))) << t.discard;

        EXPECT_EQ(c->status().error(),
                  QString::fromUtf8(t.sentence) + QStringLiteral("The capture device stopped answering."))
            << t.discard;
        EXPECT_EQ(c->status().message(), std::nullopt) << t.discard;
        EXPECT_EQ(c->library().recordings, before) << t.discard;
        EXPECT_EQ(libraryFile(), before) << t.discard;
        EXPECT_TRUE(QFileInfo::exists(capturePath(*c, id))) << t.discard;
        EXPECT_TRUE(QFileInfo::exists(studioPath(*c, id) + QStringLiteral("/project.json"))) << t.discard;
        EXPECT_TRUE(published.empty()) << t.discard;
        // Although its files stay, the take itself is over: it is idle, has neither engine nor id,
        // and its finish has been announced.
        EXPECT_TRUE(c->take().isIdle()) << t.discard;
        EXPECT_FALSE(c->take().hasEngine()) << t.discard;
        EXPECT_EQ(c->take().recordingID(), std::nullopt) << t.discard;
        EXPECT_EQ(finished, 1) << t.discard;
    }
}

} // namespace

#include "RecordingControllerTest.moc"

// Pins the choices offered before anything has been set or loaded, so a changed default shows up
// here. No take is started and no library is loaded.
TEST_F(RecordingControllerTest, AFreshControllerIsIdleWithTheDefaultChoices)
{
    auto c = make();
    EXPECT_TRUE(c->take().isIdle());
    EXPECT_TRUE(c->setup().sources().list().empty());
    // With no sources listed, the selection is an empty text, and the title checked below falls
    // back to a general wording.
    EXPECT_EQ(c->setup().sources().selected(), QString());
    const RecordingCaptureOptions& options = c->setup().captureOptions();
    EXPECT_TRUE(options.camera);
    EXPECT_TRUE(options.microphone);
    EXPECT_FALSE(options.systemAudio);
    EXPECT_TRUE(options.studio);
    EXPECT_TRUE(options.autoZoom);
    EXPECT_TRUE(options.smoothCursor);
    EXPECT_EQ(options.cursorScale, 1.5);
    EXPECT_EQ(c->setup().cameraID(), QString());
    EXPECT_EQ(c->setup().microphoneID(), QString());
    EXPECT_EQ(c->setup().pickedSourceTitle(), QStringLiteral("Screen or window"));
    EXPECT_EQ(c->take().cameraCorner(), QStringLiteral("bottom-right"));
    EXPECT_FALSE(c->take().canFocus());
    EXPECT_FALSE(c->setup().automaticClickZoomAvailable());
}
