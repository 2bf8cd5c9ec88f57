// Reviewing a local take in the page's shared player, through the real controller with a
// player engine the test scripts: which takes open, what a missing file or a failed item says,
// that only the current review's failure counts, preparing first, and leaving the page.
#include "RecordingTestPeers.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingReviewText.h"

#include "common/UuidText.h"
#include "media/MediaJobs.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"
#include "StandInStudioDraft.h"
#include "UnscriptedMediaServices.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace velmo;
using namespace velmo::test;

namespace {

// The player's engine as the test drives it: it notes what it is asked, and reports from a
// thread of its own, as the decoding thread does.
struct ScriptedEngine final : RecordingPlayerEngine {
    // The log is held by reference and belongs to the services, so a test can still read it once
    // the player has dropped this engine.
    ScriptedEngine(Events given, QStringList& calls) : events(std::move(given)), calls(calls) {}
    // Only the file name is noted, since the folder is a temporary one that differs from run to
    // run. No status is reported from here: an opened item stays silent until the test calls
    // `report`.
    void openMovie(const QString& path, const QString&) override
    {
        calls.push_back(QStringLiteral("open ") + QFileInfo(path).fileName());
    }
    void openStudio(const RecordingStudioProjectText&, double) override { calls.push_back(QStringLiteral("studio")); }
    void close() override { calls.push_back(QStringLiteral("close")); }
    void play() override { calls.push_back(QStringLiteral("play")); }
    void pause() override { calls.push_back(QStringLiteral("pause")); }
    void seek(double) override { calls.push_back(QStringLiteral("seek")); }
    // The thread is joined before this returns, so the callback has been made by then. What it
    // changes in the player still waits for the main thread's event loop, which `settle` turns.
    void report(Status status)
    {
        std::thread([this, status] { events.status(status, QStringLiteral("The item failed."), 3); }).join();
    }
    Events events;
    QStringList& calls;
};

// Hands the controller a scripted engine and keeps a way to reach it, so that a test can both read
// what was asked and make the engine report.
struct ScriptedServices final : UnscriptedMediaServices {
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events events) override
    {
        auto made = std::make_unique<ScriptedEngine>(std::move(events), calls);
        // The caller owns the engine. This plain pointer follows the newest one and is good only
        // for as long as the player keeps it.
        engine = made.get();
        return made;
    }
    ScriptedEngine* engine = nullptr;
    QStringList calls;
};

// Preparing the MP4 as the test says: it fails with a sentence, or it switches the take over
// to its MP4 as publishing does.
struct PreparingPublisher final : RecordingPublishing {
    std::optional<QString> failure;
    // Set by `SetUp` once the controller exists, because the controller itself is made with this
    // publisher.
    RecordingController* controller = nullptr;
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid) override { co_return RecordingPublicationOutcome{}; }
    // Nothing is awaited inside, so the task finishes without suspending. A failure is thrown
    // before the library is touched, which leaves the take on its capture movie. An id that is not
    // in the library changes nothing and still succeeds.
    QCoro::Task<> prepareMP4(QUuid id) override
    {
        if (failure)
            throw RecordingError(*failure);
        for (VelmoRecording& entry : controller->library().recordings)
            if (entry.id == id) {
                // The new name has to be in place first, as the path below is derived from it.
                entry.filename = uuidText(id) + QStringLiteral(".mp4");
                QFile file(controller->library().pathOf(entry.filename));
                // Opening for writing creates an empty file, which is enough because the scripted
                // engine never reads it.
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
        co_return;
    }
};

// A draft with nothing to save: it reports no changes and ignores a write, so a Studio session can
// be open without putting anything on disk.
struct QuietDraft : StandInStudioDraft {
    bool hasChanges() const override { return false; }
    void write(const QString&, const VelmoRecording&) const override {}
};

// Each test puts takes into the real controller's library with `keep`, acts through `review()` or
// the page, then compares the controller's state with the calls logged in `media`.
class RecordingLocalReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Signing in comes before the controller is made, so it starts with `me` as the account
        // that `mine()` names.
        account.signInAs(QStringLiteral("me@example.com"), me);
        controller = RecordingController::make(
            dir.path(), account, true,
            {.clock = &clock, .scheduler = &scheduler, .publisher = publisher, .mediaJobs = &jobs, .media = &media});
        publisher->controller = controller.get();
    }
    // This runs before the fixture's members are destroyed, so the jobs are stopped while the
    // controller and the services are still there.
    void TearDown() override { jobs.shutdown(); }

    // A take in the library, its capture movie on disk unless `onDisk` is false.
    QUuid keep(std::optional<QString> accountID, bool onDisk = true)
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = QStringLiteral("A take");
        // The name follows from the id, which lets a test work out the exact "open" call it
        // expects.
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        entry.duration = 5;
        entry.isRecoverable = true;
        // An empty account makes a take that belongs to nobody yet; the tests open such takes just
        // like those of the signed-in account.
        entry.cloudAccountID = std::move(accountID);
        // New takes go to the front, which shifts the entries already there. That is why callers
        // get an id back and not a pointer into the list.
        controller->library().recordings.insert(controller->library().recordings.begin(), entry);
        if (onDisk) {
            QFile file(controller->library().pathOf(entry.filename));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return entry.id;
    }
    // The same lower-case form is used for a foreign account in the tests, so the two differ only
    // in the id itself.
    QString mine() const { return uuidText(me).toLower(); }
    // `from` is the log's size noted before a step. With one call logged, `from` is 1 and the
    // result is empty until the step adds a second.
    QStringList callsSince(qsizetype from) const { return media.calls.mid(from); }
    void settle()
    {
        // One pass may post further events, so later passes pick those up. It does not wait for
        // other threads, which is fine since `report` has already joined its own.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    FakeClock clock;
    // It is built from the clock, so the clock has to be declared above it.
    FakeScheduler scheduler{clock};
    FakeRecordingAccount account;
    QUuid me = QUuid::createUuid();
    ScriptedServices media;
    MediaJobs jobs{MediaJobs::Limits{.running = 1, .threadsPerJob = 1}};
    std::shared_ptr<PreparingPublisher> publisher = std::make_shared<PreparingPublisher>();
    // Declared last and so destroyed first: it was given plain pointers to the clock, scheduler,
    // jobs and media above, which have to outlive it.
    std::unique_ptr<RecordingController> controller;
};

} // namespace

TEST_F(RecordingLocalReviewTest, OpensAPendingTakeAndSaysSoWhenItsFileIsGone)
{
    const QUuid present = keep(mine());
    const QUuid gone = keep(std::nullopt, false);
    const RecordingCloudLibrary& shown = controller->cloudRecordings();

    controller->review().previewLocal(present);
    EXPECT_EQ(shown.localPreviewID(), present);
    EXPECT_EQ(controller->library().selectedID, present);
    EXPECT_EQ(shown.previewError(), std::nullopt);
    EXPECT_EQ(media.calls.last(), QStringLiteral("open ") + uuidText(present) + QStringLiteral(".capture.mov"));

    const qsizetype before = media.calls.size();
    // A missing file does not stop the review from becoming the current one: the take is selected
    // and shown, with the error in place of a movie.
    controller->review().previewLocal(gone);
    EXPECT_EQ(shown.localPreviewID(), gone);
    EXPECT_EQ(controller->library().selectedID, gone);
    EXPECT_EQ(shown.previewError(), RecordingReviewText::missing);
    // The earlier review is closed and nothing is opened for a file that is not there.
    EXPECT_EQ(callsSince(before), QStringList{QStringLiteral("close")});
}

TEST_F(RecordingLocalReviewTest, ATakeOfAnotherAccountChangesNothingNotEvenTheOpenReview)
{
    const QUuid own = keep(mine());
    // A fresh random id cannot match `me`, so this take is on disk and complete but belongs to
    // someone else.
    const QUuid others = keep(uuidText(QUuid::createUuid()).toLower());
    controller->review().previewLocal(own);
    const qsizetype before = media.calls.size();
    controller->review().previewLocal(others);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), own);
    EXPECT_EQ(controller->library().selectedID, own);
    EXPECT_EQ(callsSince(before), QStringList());
}

TEST_F(RecordingLocalReviewTest, OnlyTheCurrentReviewsFailureReplacesItsPlayer)
{
    const QUuid first = keep(mine());
    const QUuid second = keep(std::nullopt);
    const RecordingCloudLibrary& shown = controller->cloudRecordings();

    // The first take's item fails while the second is being opened: its report is still on its
    // way when the second review starts.
    controller->review().previewLocal(first);
    // The callback has run when this returns, but no event loop turns before the next line, so its
    // effect is still pending when the second take opens.
    media.engine->report(RecordingPlayerEngine::Status::failed);
    controller->review().previewLocal(second);
    // Delivers the first take's late failure, which now has to be recognised as belonging to a
    // review that is over.
    settle();
    EXPECT_EQ(shown.localPreviewID(), second);
    EXPECT_EQ(shown.previewError(), std::nullopt);
    EXPECT_NE(controller->player().status(), RecordingPlayer::Status::failed);
    EXPECT_EQ(media.calls.last(), QStringLiteral("open ") + uuidText(second) + QStringLiteral(".capture.mov"));

    // The second take's own failure drops its player and says so in its place.
    media.engine->report(RecordingPlayerEngine::Status::failed);
    settle();
    EXPECT_EQ(shown.localPreviewID(), second);
    EXPECT_EQ(shown.previewError(), RecordingReviewText::cannotOpen);
    // Closing the player clears its failed status, so the reason is kept by the review in
    // `previewError` and not by the player.
    EXPECT_EQ(controller->player().status(), RecordingPlayer::Status::unknown);
    EXPECT_EQ(media.calls.last(), QStringLiteral("close"));
}

TEST_F(RecordingLocalReviewTest, PreparingOpensThePreparedMovieOrSaysWhyAndKeepsThePlayer)
{
    const QUuid id = keep(mine());
    controller->review().previewLocal(id);
    const qsizetype before = media.calls.size();

    publisher->failure = QStringLiteral("The conversion failed.");
    // The publisher's exception does not come out of this wait: it is turned into the status
    // error, the prefix followed by the thrown sentence.
    QCoro::waitFor(controller->review().prepareLocalPreview(id));
    EXPECT_EQ(controller->status().error(),
              RecordingReviewText::preparePrefix + QStringLiteral("The conversion failed."));
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), id);
    EXPECT_EQ(callsSince(before), QStringList()) << "the player is left as it was";

    publisher->failure.reset();
    QCoro::waitFor(controller->review().prepareLocalPreview(id));
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), id);
    // The publisher renamed the entry from ".capture.mov" to ".mp4", so the review has to look up
    // the file name again after preparing and not reuse the one it opened first.
    EXPECT_EQ(media.calls.last(), QStringLiteral("open ") + uuidText(id) + QStringLiteral(".mp4"));
}

TEST_F(RecordingLocalReviewTest, LeavingWithTheStudioOpenOnlyPausesAndClosingTheEditorReturnsToTheReview)
{
    const QUuid id = keep(mine());
    controller->review().previewLocal(id);
    // The peer puts a draft straight into the session, so `editingID` is set without loading a
    // real Studio project.
    RecordingStudioSessionTestPeer::setDraft(controller->studio(), id, std::make_shared<QuietDraft>());

    qsizetype before = media.calls.size();
    controller->leavePage();
    EXPECT_EQ(callsSince(before), QStringList{QStringLiteral("pause")});
    EXPECT_EQ(controller->studio().editingID(), id);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), id);

    // Closing the editor opens the take's review again.
    controller->studio().closeEditor();
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), id);
    EXPECT_EQ(media.calls.last(), QStringLiteral("open ") + uuidText(id) + QStringLiteral(".capture.mov"));

    // Without a session, leaving closes the review.
    controller->leavePage();
    // The same call that only paused above now ends the review, because `editingID` is empty.
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), std::nullopt);
    EXPECT_EQ(media.calls.last(), QStringLiteral("close"));
}

TEST_F(RecordingLocalReviewTest, TrashingTheTakeUnderReviewClosesIt)
{
    const QUuid id = keep(mine());
    controller->review().previewLocal(id);
    // The Trash in the test's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    // A copy, not a reference: `find` points into the library's list, and trashing removes that
    // very entry.
    const VelmoRecording entry = *controller->library().find(id);
    controller->review().trash(entry);
    // The variable applies to the whole test process, so it is removed as soon as the one call
    // that needs it is done.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(controller->library().find(id), nullptr);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), std::nullopt);
    EXPECT_EQ(media.calls.last(), QStringLiteral("close"));
}
