// Publishing a kept take and the library's operations on one entry, through the recording
// controller as the page calls it, on a scripted cloud service, conversion and clipboard.
#include "publishing/RecordingPublisher.h"
#include "RecordingTestPeers.h"
#include "platform/HttpTransport.h"
#include "publishing/RecordingCloudText.h"

#include "cloud/VelmoCloudError.h"
#include "common/InternetDate.h"
#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/HttpTransport.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"
#include "recording/RecordingLibrary.h"
#include "recording/RecordingMediaServices.h"

#include "FakeClock.h"
#include "FakePasteboard.h"
#include "FakeRecordingAccount.h"
#include "QtPrinters.h"
#include "TaskOutcome.h"
#include "UnscriptedCloudService.h"
#include "UnscriptedMediaServices.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velmo;
using namespace velmo::test;

namespace {

// The fixture's clock is set to this moment, so `isoAt(start)` is an expiry that falls exactly now
// and `start + 60` is one with sixty seconds left. The tests write expiries relative to it and
// depend on no real time.
const Date start(1'800'000'000);

// Expiries are stored as text in the recordings, so the tests go through the same formatter as the
// internet dates they stand beside.
QString isoAt(Date date)
{
    return internetDateText(date);
}

// The conversion writes the MP4 at once, or, when it stalls, runs until it is stopped.
struct QuickMedia final : UnscriptedMediaServices {
    // When set, `makeMP4` reports this sentence before it raises `converting` or touches the
    // destination, so a failed conversion leaves no file from here.
    std::optional<QString> failure;
    // Both flags are atomic because the test sets and polls them from its own thread while
    // `makeMP4` sits in its loop on another.
    std::atomic<bool> stalls = false;
    std::atomic<bool> converting = false;
    MediaOutcome<double> makeMP4(const QString&, const QString& destination, bool, std::stop_token stop,
                                 const MediaProgress&) override
    {
        if (failure)
            return MediaOutcome<double>::failure(*failure);
        converting = true;
        // The loop ends either because the test cleared `stalls` or because a stop was requested.
        // The check after it tells the two apart: without it a stopped conversion would write its
        // movie and report success.
        while (stalls && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        converting = false;
        if (stop.stop_requested())
            return MediaOutcome<double>::stopped();
        QFile file(destination);
        if (file.open(QIODevice::WriteOnly))
            file.write("the share-ready movie");
        // The value equals the duration that `keep()` gives its takes.
        return MediaOutcome<double>::success(10);
    }
};

// The cloud's recordings function as a test scripts it.
struct ScriptedCloud final : UnscriptedCloudService {
    // Each attempt is recorded on entry, before the stall or the failure, so the size counts
    // tries, including those that did not succeed.
    std::vector<std::pair<VelmoRecording, QString>> published;
    // Stays in force for every later publication until a test sets it back to null, which is how a
    // test lets a retry succeed.
    std::exception_ptr publishFailure;
    // Runs while the publication is in flight (an account change, say).
    std::function<void()> duringPublish;
    std::vector<std::pair<QUuid, QString>> renamed;
    std::vector<QUuid> removed;
    // The flight of the latest `play()` call. Each call replaces it, so a test that wants to
    // answer an earlier call must keep its own pointer to that flight.
    std::shared_ptr<SharedFlight<QUrl>> playing;
    std::vector<QString> downloads;
    QString token(const QUuid& id) const
    {
        // The SHA-256 of the id's bytes, as 64 hex characters. It depends on nothing but the id,
        // so a test can work out the expected watch link by itself.
        return QString::fromLatin1(QCryptographicHash::hash(id.toRfc4122(), QCryptographicHash::Sha256).toHex());
    }

    // The upload runs, as a stalled one does, until it is stopped.
    bool stalls = false;

    QCoro::Task<PublishedRecording> publish(VelmoRecording recording, QString file, QString,
                                            std::stop_token stop) override
    {
        // Recorded first, so that a test can wait for the size to change and know that the upload
        // has begun.
        published.emplace_back(recording, file);
        if (duringPublish)
            duringPublish();
        if (stalls) {
            // Shared with the queued call below, which holds its own pointer and so can still
            // complete the flight whatever has become of this frame. If the stop was requested
            // before this point, the callback runs as it is constructed, and the wait still ends
            // on a later turn.
            auto stopped = std::make_shared<SharedFlight<bool>>();
            // Resumed on the next turn, as the transport's abort is, not inside the stop request.
            std::stop_callback onStop(stop, [stopped] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [stopped] { stopped->succeed(true); }, Qt::QueuedConnection);
            });
            co_await stopped->wait();
            // A stalled upload has this one way out, so it cannot go on to return a published
            // answer.
            throw HttpTransportError(HttpTransportError::Kind::cancelled, "cancelled");
        }
        if (publishFailure)
            std::rethrow_exception(publishFailure);
        PublishedRecording answer;
        // The answer carries the id it was given, which is the upload version the publisher chose.
        // The token appears both by itself and in the URL, so a link built from either one is the
        // same.
        answer.recording.id = recording.id;
        answer.recording.expiresAt = isoAt(start + 72 * 3600);
        answer.recording.shareToken = token(recording.id);
        answer.recording.status = QStringLiteral("ready");
        answer.shareURL = QUrl(QStringLiteral("https://velmo.example/watch/") + token(recording.id));
        co_return answer;
    }
    QCoro::Task<> rename(QUuid id, QString title, QString) override
    {
        renamed.emplace_back(id, title);
        co_return;
    }
    QCoro::Task<> remove(QUuid id, QString) override
    {
        removed.push_back(id);
        co_return;
    }
    QCoro::Task<QUrl> play(QUuid, QString) override
    {
        // The local copy ties this call to its own flight. Waiting on `playing` itself would read
        // the later flight once a second preview had replaced it.
        auto flight = playing = std::make_shared<SharedFlight<QUrl>>();
        co_await flight->wait();
        co_return flight->value();
    }
    QCoro::Task<> download(QUrl, QString path) override
    {
        // The path is noted and the file written with no suspension between them, so a test that
        // sees the path after returning to the event loop also finds the file.
        downloads.push_back(path);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("cloud movie");
        co_return;
    }
    // Answers with an empty list, so an entry a test finds in the cloud library came from a
    // publication or was put there by the test, not from a refresh.
    QCoro::Task<std::vector<CloudRecording>> list(QString) override { co_return std::vector<CloudRecording>{}; }
};

class Publishing : public ::testing::Test {
public:
    void SetUp() override { make(cloud); }
    // Shut down while the media and the controller still exist. `media` is declared after `jobs`
    // and is destroyed before it, so a conversion still running at that point would use an object
    // that is gone.
    void TearDown() override { jobs.shutdown(); }

    void make(std::shared_ptr<RecordingCloudServing> service)
    {
        // The old controller goes first. Assigning the new one directly would build it while the
        // old one was still alive, and two controllers would hold the same folder. A second call
        // therefore behaves like a restart: what the new controller knows of the takes is what was
        // saved.
        controller.reset();
        publisher = std::make_shared<RecordingPublisher>(service, pasteboard, clock);
        controller = RecordingController::make(
            folder, account, true,
            {.publisher = publisher, .cloudService = service, .mediaJobs = &jobs, .media = &media});
    }

    // Puts a take at the front of the library, saves the list and writes its capture file. Tests
    // rely on the position: `recordings.front()` right after this call is the new take. It starts
    // as a recovery copy, with no upload version and no share.
    QUuid keep(std::optional<QString> accountID = std::nullopt)
    {
        const QUuid id = QUuid::createUuid();
        VelmoRecording entry;
        entry.id = id;
        entry.title = QStringLiteral("A take");
        entry.filename = uuidText(id) + QStringLiteral(".capture.mov");
        entry.duration = 10;
        entry.isRecoverable = true;
        entry.cloudAccountID = accountID;
        controller->library().recordings.insert(controller->library().recordings.begin(), entry);
        controller->library().persist();
        QFile capture(inFolder(entry.filename));
        // An expectation and not an assertion, because googletest's fatal assertions cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write("the capture");
        return id;
    }
    // Runs the event loop until the publication ends. With a stalled cloud or conversion it would
    // not return, so the quitting test starts its publication with `watch` instead.
    void upload(const QUuid& id) { QCoro::waitFor(controller->publication().publish(id)); }
    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // Null once the take has left the library. The pointer leads into the library's own list, so
    // look it up again after a step that may change that list.
    const VelmoRecording* entry(const QUuid& id) const { return controller->library().find(id); }
    // Reads just the first string of the first item written. An empty result means that nothing
    // was written or that the first item has no strings.
    QString clipboard() const
    {
        return pasteboard->written.empty() || pasteboard->written.front().strings.empty()
                   ? QString()
                   : pasteboard->written.front().strings.front().second;
    }
    QStringList files() const
    {
        // Hidden names and folders are included so that leftovers such as `.prepared-` files and
        // `.studio` folders show up when a test checks what remains.
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The order of these members matters. `folder` is built from `dir`, and the controller comes
    // last so that it is destroyed first, while the account, jobs and media it was given by
    // reference or pointer are still alive.
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/recordings");
    FakeRecordingAccount account;
    FakeClock clock{start};
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    MediaJobs jobs{{.running = 2, .threadsPerJob = 1}};
    QuickMedia media;
    std::shared_ptr<RecordingPublisher> publisher;
    std::unique_ptr<RecordingController> controller;
};

// Follows one successful publication from the capture to the preview. The capture becomes
// `<id>.mp4`, that file goes to the cloud, the link goes to the clipboard, and the entry and its
// files disappear.
TEST_F(Publishing, AKeptTakeIsPreparedUploadedLinkedAndItsFilesGo)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    // The account's id is stored in upper case, so the take must be recognised as the signed-in
    // user's whatever the letter case.
    const QUuid id = keep(account.user->toString(QUuid::WithoutBraces).toUpper());
    upload(id);
    ASSERT_EQ(cloud->published.size(), 1u);
    EXPECT_EQ(cloud->published[0].first.id, id);
    EXPECT_EQ(cloud->published[0].second, inFolder(uuidText(id) + QStringLiteral(".mp4")));
    const QString link = QStringLiteral("https://velmo.example/watch/") + cloud->token(id);
    EXPECT_EQ(clipboard(), link);
    EXPECT_EQ(controller->status().message(), RecordingCloudText::saved);
    EXPECT_EQ(controller->status().error(), std::nullopt);
    EXPECT_EQ(controller->publication().lastShareLink(), QUrl(link));
    ASSERT_FALSE(controller->cloudRecordings().list().empty());
    EXPECT_EQ(controller->cloudRecordings().list().front().id, id);
    EXPECT_EQ(controller->cloudRecordings().list().front().status, QStringLiteral("ready"));
    EXPECT_EQ(entry(id), nullptr);
    // The saved list alone remains: capture and MP4 are both gone, and no hidden temporary file is
    // left beside it.
    EXPECT_EQ(files(), QStringList{QStringLiteral("recordings.json")});
    EXPECT_EQ(controller->publication().sharingID(), std::nullopt);
    EXPECT_FALSE(controller->publication().uploading());
    // The new entry opens in the preview on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud->playing != nullptr; }, 5000));
    EXPECT_EQ(controller->cloudRecordings().preview()->id, id);
}

// Each row scripts one failure and gives the sentence expected for a take that is still a recovery
// copy. The loop adapts that sentence when the take has moved on to its MP4. An empty sentence
// marks the row that is to be ignored silently.
TEST_F(Publishing, AFailureKeepsTheTakeItsFilesAndItsVersionWithTheStagesSentence)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    const QString recovery = RecordingCloudText::recoverySafe;
    struct Case {
        const char* name;
        // Takes the id by reference so that a row can replace the take the loop made with one of
        // its own.
        std::function<void(QUuid&)> arrange;
        QString error;
    };
    const Case cases[] = {
        {"rejected session",
         [&](QUuid&) {
             cloud->publishFailure = std::make_exception_ptr(VelmoCloudError(VelmoCloudError::Code::authentication));
         },
         RecordingCloudText::uploadPrefix + recovery + VelmoCloudError::message(VelmoCloudError::Code::authentication)},
        // A sentence that says what to do gets no second advice.
        {"storage refused",
         [&](QUuid&) {
             cloud->publishFailure = std::make_exception_ptr(RecordingError(RecordingCloudText::interruptedUpload));
         },
         RecordingCloudText::uploadPrefix + RecordingCloudText::interruptedUpload},
        // A transfer that stalls, or a function that never answers, is an interrupted upload:
        // never the workspace sync's promise to try again.
        {"stalled upload",
         [&](QUuid&) {
             cloud->publishFailure =
                 std::make_exception_ptr(HttpTransportError(HttpTransportError::Kind::offline, "timed out"));
         },
         RecordingCloudText::uploadPrefix + RecordingCloudText::interruptedUpload},
        {"another account",
         [&](QUuid& id) {
             // Clearing the list drops the takes of the earlier rows too, and makes the new one
             // the front entry, whose account is then overwritten. The changed user stays in place
             // for the rows that follow; their takes carry no account id.
             controller->library().recordings.clear();
             id = keep(QUuid::createUuid().toString(QUuid::WithoutBraces));
             // Listed as the signed-in account's, recorded by another.
             controller->library().recordings.front().cloudAccountID = QStringLiteral("someone-else");
             account.user = QUuid::createUuid();
         },
         QString()},
        {"conversion failed", [&](QUuid&) { media.failure = QStringLiteral("The conversion failed."); },
         RecordingCloudText::preparingPrefix + recovery + QStringLiteral("The conversion failed.")},
        // A movie or Studio source that is no file Velmo made, refused as the MP4 is prepared:
        // the take is named, and its folder stands on a line of its own.
        {"a file that is not the take's own",
         [&](QUuid&) { media.failure = QString::fromUtf8(UnsafeFileError(QStringLiteral("/x")).what()); },
         RecordingCloudText::preparingPrefix + recovery
             + RecordingLibrary::withFolder(RecordingLibrary::unsafeFilesMessage(QStringLiteral("A take")), folder)},
    };
    for (const Case& c : cases) {
        // Wipes what the previous row scripted and reported. The stale error must go as well, or
        // the silent row could not show that nothing was said.
        cloud->publishFailure = nullptr;
        media.failure.reset();
        controller->status().setError(std::nullopt);
        QUuid id = keep();
        c.arrange(id);
        upload(id);
        if (c.error.isEmpty()) {
            // Not among the signed-in account's takes: ignored without a word.
            EXPECT_EQ(controller->status().error(), std::nullopt) << c.name;
            continue;
        }
        ASSERT_NE(entry(id), nullptr) << c.name;
        // The sentence names the take's state and copy as its row does: a take whose recovery
        // copy became its MP4 (and whose publication is unconfirmed) is listed as waiting for
        // upload; a recovery copy keeps "Upload unfinished".
        QString expected = c.error;
        // Rows that fail in the upload already have their MP4. For the rejected session,
        // `uploadPrefix + recoverySafe + reason` becomes `waitingPrefix + keptLocally + reason`.
        // For a refused storage the sentence holds no recovery part, so the first replacement does
        // nothing and just the prefix changes.
        if (!entry(id)->isRecoverable) {
            expected.replace(recovery, RecordingCloudText::keptLocally);
            if (expected.startsWith(RecordingCloudText::uploadPrefix))
                expected.replace(0, RecordingCloudText::uploadPrefix.size(), RecordingCloudText::waitingPrefix);
        }
        EXPECT_EQ(controller->status().error(), expected) << c.name;
        EXPECT_EQ(controller->status().message(), std::nullopt) << c.name;
        EXPECT_FALSE(entry(id)->cloudPublicationConfirmed.value_or(false)) << c.name;
        // Looked up by the entry's current filename, since the take may by now point at its MP4
        // and no longer at the capture.
        EXPECT_TRUE(QFile::exists(inFolder(entry(id)->filename))) << c.name;
        EXPECT_EQ(controller->publication().sharingID(), std::nullopt) << c.name;
    }
    // The rejected session asked for a new sign-in.
    ASSERT_FALSE(account.reported.empty());
    // The rejected session is the first row, so its report is the front one.
    EXPECT_EQ(VelmoCloudError::codeOf(account.reported.front()), VelmoCloudError::Code::authentication);

    // Retry upload resumes under the stamped version.
    media.failure.reset();
    // Signs in again because the row with another account left a different user behind.
    account.signInAs(QStringLiteral("someone@example.com"));
    controller->library().recordings.clear();
    cloud->publishFailure = std::make_exception_ptr(RecordingError(RecordingCloudText::interruptedUpload));
    const QUuid retried = keep();
    upload(retried);
    // The first version a take gets is its own id. The failed try leaves it stamped, and the
    // second try below must send that same id.
    EXPECT_EQ(entry(retried)->uploadVersionID, retried);
    cloud->publishFailure = nullptr;
    upload(retried);
    EXPECT_EQ(cloud->published.back().first.id, retried);
    EXPECT_EQ(entry(retried), nullptr);
}

// Velmo told to quit now (a signal, the session's end, the user done waiting) while a take is
// being published: the publication ends at once, the take stays with its files and whatever
// version it stamped, nothing more is published in this run, and the next start's Retry
// upload finishes it under the same version.
TEST_F(Publishing, QuittingNowEndsThePublicationAndTheNextStartResumesIt)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    struct Case {
        const char* name;
        std::function<void()> stall;
        std::function<bool()> stalled;
        // The version stamped before the stop.
        bool stamped;
    };
    const Case cases[] = {
        {"while the MP4 is prepared", [&] { media.stalls = true; }, [&] { return bool(media.converting); }, false},
        {"while it uploads", [&] { cloud->stalls = true; }, [&] { return cloud->published.size() == 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A controller that has been told to quit publishes nothing more, so each case starts on a
        // fresh one.
        make(cloud);
        // The second case recognises its stall by a count of exactly one, so the publication left
        // from the first case has to go.
        cloud->published.clear();
        const QUuid id = keep();
        c.stall();
        // Started without blocking, because the publication cannot end until the quit below. The
        // returned outcome is what the test waits on afterwards.
        const auto running = watch(controller->publication().publish(id));
        ASSERT_TRUE(QTest::qWaitFor(c.stalled, 5000));
        EXPECT_TRUE(controller->hasPendingOperation());

        // Reaches the work through its stop token: the conversion's loop sees the request, and the
        // stalled upload is woken by its stop callback.
        controller->quitNow();
        ASSERT_TRUE(running->wait(5000));
        // What a quit waits for is over (the conversion's job lets go once it has reported).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->hasPendingOperation(); }, 5000));
        EXPECT_EQ(controller->publication().sharingID(), std::nullopt);
        const VelmoRecording* take = entry(id);
        ASSERT_NE(take, nullptr);
        EXPECT_FALSE(take->cloudPublicationConfirmed.value_or(false));
        EXPECT_EQ(take->uploadVersionID, c.stamped ? std::optional(id) : std::nullopt);
        EXPECT_TRUE(QFile::exists(inFolder(take->filename)));
        // No conversion is left half-written.
        for (const QString& name : files())
            EXPECT_FALSE(name.contains(QStringLiteral(".prepared-"))) << name.toStdString();
        // Nothing more is published in this run.
        const size_t tries = cloud->published.size();
        upload(id);
        EXPECT_EQ(cloud->published.size(), tries);

        // The next start: the take, as saved, is published under the same version.
        media.stalls = false;
        cloud->stalls = false;
        make(cloud);
        ASSERT_NE(entry(id), nullptr);
        upload(id);
        ASSERT_EQ(cloud->published.size(), tries + 1);
        EXPECT_EQ(cloud->published.back().first.id, id);
        EXPECT_EQ(entry(id), nullptr);
        EXPECT_EQ(controller->status().message(), RecordingCloudText::saved);
    }
}

// With no service the failure belongs to the preparing stage, and the sentence still speaks of the
// recovery copy: the take was not turned into an MP4 first.
TEST_F(Publishing, WithoutACloudTheTakeStaysWithTheSetUpSentence)
{
    make(nullptr);
    account.signInAs(QStringLiteral("someone@example.com"));
    const QUuid id = keep();
    upload(id);
    EXPECT_EQ(controller->status().error(), RecordingCloudText::preparingPrefix + RecordingCloudText::recoverySafe
                                                + FakeRecordingAccount::notConfiguredSentence);
    EXPECT_TRUE(QFile::exists(inFolder(entry(id)->filename)));
}

// Two refusals made before any work starts: a take whose Studio recovery is blocked, and one with
// a draft on disk. Neither reaches the cloud or leaves a take marked as being shared.
TEST_F(Publishing, RefusalsBeforeTheStartChangeNothingElse)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    const QUuid blocked = keep();
    controller->library().studioRecoveryBlockedIDs.insert(blocked);
    // A message put there beforehand shows that a refusal sets the error and leaves the message
    // alone.
    controller->publication().apply({.message = QStringLiteral("kept")});
    upload(blocked);
    EXPECT_EQ(controller->status().error(), RecordingCloudText::studioBlocked);
    EXPECT_EQ(controller->status().message(), QStringLiteral("kept"));

    const QUuid drafted = keep();
    QDir().mkpath(inFolder(uuidText(drafted) + QStringLiteral(".studio")));
    // The draft is left empty: its presence is enough for the refusal, whatever it contains.
    QFile draft(inFolder(uuidText(drafted) + QStringLiteral(".studio/draft.json")));
    ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
    draft.close();
    upload(drafted);
    EXPECT_EQ(controller->status().error(), RecordingCloudText::unsavedStudioEdits);
    EXPECT_TRUE(cloud->published.empty());
    EXPECT_EQ(controller->publication().sharingID(), std::nullopt);
}

// An expiry equal to the clock's time already counts as expired, so the first upload goes out
// under a new id. With sixty seconds left, the second one must reuse the version it finds.
TEST_F(Publishing, AnExpiredShareGetsANewVersionAndACurrentOneKeepsIt)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    const QUuid id = keep();
    VelmoRecording& take = controller->library().recordings.front();
    take.uploadVersionID = id;
    take.sharedRecordingID = id;
    take.localShareURL = QStringLiteral("https://velmo.example/watch/x");
    take.localShareExpiry = isoAt(start);
    // Left in force for both uploads, because a successful one would remove the take before the
    // second half could use it.
    cloud->publishFailure = std::make_exception_ptr(RecordingError(RecordingCloudText::interruptedUpload));
    upload(id);
    ASSERT_EQ(cloud->published.size(), 1u);
    EXPECT_NE(cloud->published[0].first.id, id);

    VelmoRecording& current = controller->library().recordings.front();
    // Makes the share belong to the version just stamped. If the two ids differed, the share would
    // not count as current, whatever its expiry.
    current.sharedRecordingID = current.uploadVersionID;
    current.localShareExpiry = isoAt(start + 60);
    const QUuid version = *current.uploadVersionID;
    upload(id);
    EXPECT_EQ(cloud->published.back().first.id, version);
}

// The change arrives while the cloud call is in flight, and the call then succeeds. The take is
// still cleaned up locally, but the new account's page gets no link, no list entry and no new
// message.
TEST_F(Publishing, AnAccountChangeDuringTheUploadShowsNothingButStillConfirms)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    const QUuid id = keep();
    cloud->duringPublish = [&] { controller->accountChanged(QStringLiteral("other@example.com")); };
    upload(id);
    // What the page showed stays as it was.
    EXPECT_EQ(controller->status().message(), RecordingCloudText::uploading);
    EXPECT_TRUE(pasteboard->written.empty());
    EXPECT_TRUE(controller->cloudRecordings().list().empty());
    EXPECT_EQ(entry(id), nullptr);
}

// The take is not in the library: the check judges the recording it is handed, together with the
// library's set of blocked ids.
TEST_F(Publishing, AStoredLinkIsCurrentOnlyWhileItsVersionIsSharedAndUnexpired)
{
    VelmoRecording take;
    take.id = QUuid::createUuid();
    take.uploadVersionID = take.id;
    take.sharedRecordingID = take.id;
    take.localShareURL = QStringLiteral("https://velmo.example/watch/abc");
    // One second ahead is still current, while the row whose expiry equals the clock's time is
    // not.
    take.localShareExpiry = isoAt(start + 1);
    EXPECT_TRUE(controller->publication().shareIsCurrent(take));
    using Change = std::function<void(VelmoRecording&)>;
    // Each row breaks one condition on a fresh copy. The blocked row changes the library instead
    // of its copy, so it has to come last, and the set is cleared before the link is copied below.
    const std::pair<const char*, Change> stale[] = {
        {"no link", [](VelmoRecording& t) { t.localShareURL.reset(); }},
        {"not ISO", [](VelmoRecording& t) { t.localShareExpiry = QStringLiteral("tomorrow"); }},
        {"expiry now", [](VelmoRecording& t) { t.localShareExpiry = isoAt(start); }},
        {"another version", [](VelmoRecording& t) { t.uploadVersionID = QUuid::createUuid(); }},
        {"blocked", [&](VelmoRecording& t) { controller->library().studioRecoveryBlockedIDs.insert(t.id); }},
    };
    for (const auto& [name, change] : stale) {
        VelmoRecording changed = take;
        change(changed);
        EXPECT_FALSE(controller->publication().shareIsCurrent(changed)) << name;
    }
    controller->library().studioRecoveryBlockedIDs.clear();
    controller->publication().copyLocalShare(take);
    EXPECT_EQ(clipboard(), *take.localShareURL);
    EXPECT_EQ(controller->status().message(), RecordingCloudText::linkCopied);
}

// The confirmed flag is what turns `publish` into a clean-up: the current link is copied again,
// the entry goes, and the cloud sees no second publication. The test does not sign in for this.
TEST_F(Publishing, RetryCleanupCopiesACurrentLinkThenRemovesTheFiles)
{
    const QUuid id = keep();
    VelmoRecording& take = controller->library().recordings.front();
    take.uploadVersionID = id;
    take.sharedRecordingID = id;
    take.localShareURL = QStringLiteral("https://velmo.example/watch/abc");
    take.localShareExpiry = isoAt(start + 600);
    take.cloudPublicationConfirmed = true;
    // Publishing a confirmed take is a retry of its clean-up.
    upload(id);
    EXPECT_EQ(clipboard(), QStringLiteral("https://velmo.example/watch/abc"));
    EXPECT_EQ(controller->status().message(), RecordingCloudText::cleanupDone);
    EXPECT_EQ(entry(id), nullptr);
    EXPECT_TRUE(cloud->published.empty());
}

// Trimming comes with a limit counted in characters as a reader sees them, not in UTF-16 units.
TEST_F(Publishing, TitlesAreTrimmedAndKeptToTwoHundredCharacters)
{
    EXPECT_EQ(RecordingPublisher::titleRule(QStringLiteral("  \n Demo \t\n")), QStringLiteral("Demo"));
    EXPECT_EQ(RecordingPublisher::titleRule(QString(250, QLatin1Char('a'))), QString(200, QLatin1Char('a')));
    // A flag is one character of two code points each.
    QString flags;
    for (int i = 0; i < 201; ++i)
        flags += QStringLiteral("\U0001F1EB\U0001F1F7");
    // Each flag takes four UTF-16 units, so 200 flags are 800 units. Cutting at 200 units would
    // have left just 50 flags.
    EXPECT_EQ(RecordingPublisher::titleRule(flags), flags.left(200 * 4));

    const QUuid id = keep();
    // Trims to nothing, and an empty title leaves the old one in place.
    controller->publication().rename(id, QStringLiteral("   "));
    EXPECT_EQ(entry(id)->title, QStringLiteral("A take"));
    controller->publication().rename(id, QStringLiteral("  New title\n"));
    EXPECT_EQ(entry(id)->title, QStringLiteral("New title"));
}

// Works on one entry throughout. `shared` is the test's own copy and keeps the title "Demo" after
// the rename, so the later calls show that the entry can be addressed through an outdated copy.
TEST_F(Publishing, CloudEntriesAreRenamedLinkedAndDeleted)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    CloudRecording shared{.id = QUuid::createUuid(),
                          .title = QStringLiteral("Demo"),
                          .status = QStringLiteral("ready"),
                          .expiresAt = isoAt(start + 4265 * 60),
                          .shareToken = QString(64, QLatin1Char('b'))};
    RecordingCloudLibraryTestPeer::insertPublished(controller->cloudRecordings(), shared);

    // After trimming, the title equals the current one, so no call goes to the cloud.
    QCoro::waitFor(controller->publication().renameCloud(shared, QStringLiteral(" Demo ")));
    EXPECT_TRUE(cloud->renamed.empty());
    QCoro::waitFor(controller->publication().renameCloud(shared, QStringLiteral("Launch")));
    EXPECT_EQ(controller->cloudRecordings().list().front().title, QStringLiteral("Launch"));

    controller->publication().copyLink(shared);
    EXPECT_EQ(clipboard(), QStringLiteral("https://velmo.example/watch/") + shared.shareToken);
    EXPECT_EQ(controller->status().message(), QStringLiteral("Link copied. Expires in 71h 5m."));
    // Emptied so that the check below speaks for the next two copies alone: one entry that expires
    // exactly now and one with no expiry at all.
    pasteboard->written.clear();
    CloudRecording expired = shared;
    expired.expiresAt = isoAt(start);
    controller->publication().copyLink(expired);
    expired.expiresAt.reset();
    controller->publication().copyLink(expired);
    EXPECT_TRUE(pasteboard->written.empty());

    // A take published to the deleted entry is unpublished, under a new version.
    const QUuid id = keep();
    VelmoRecording& take = controller->library().recordings.front();
    // Ties the local take to the cloud entry about to be deleted, as if it had been published
    // there.
    take.uploadVersionID = shared.id;
    take.sharedRecordingID = shared.id;
    take.localShareURL = QStringLiteral("https://velmo.example/watch/b");
    take.cloudPublicationConfirmed = true;
    QCoro::waitFor(controller->publication().deleteFromCloud(shared));
    EXPECT_EQ(cloud->removed, std::vector<QUuid>{shared.id});
    ASSERT_NE(entry(id), nullptr);
    EXPECT_EQ(entry(id)->sharedRecordingID, std::nullopt);
    EXPECT_EQ(entry(id)->localShareURL, std::nullopt);
    EXPECT_EQ(entry(id)->cloudPublicationConfirmed, std::nullopt);
    // The deleted entry's id must not be used again for this take, so its next upload needs a
    // different version.
    EXPECT_NE(entry(id)->uploadVersionID, shared.id);
    EXPECT_TRUE(controller->cloudRecordings().list().empty());
}

// Opens a second preview before the first has its address, then answers the two in order. The late
// first answer must not start a download; the second one's file lives in the recordings folder
// until the preview closes.
TEST_F(Publishing, APreviewFetchesItsFileDropsALateAnswerAndRemovesTheFileWhenItCloses)
{
    account.signInAs(QStringLiteral("someone@example.com"));
    CloudRecording first{.id = QUuid::createUuid(), .title = QStringLiteral("One")};
    CloudRecording second{.id = QUuid::createUuid(), .title = QStringLiteral("Two")};
    startDetached(controller->publication().preview(first));
    // Kept here because the second preview replaces `playing`, and the first call could then no
    // longer be answered.
    const auto firstAddress = cloud->playing;
    startDetached(controller->publication().preview(second));
    firstAddress->succeed(QUrl(QStringLiteral("https://velmo.example/one.mp4")));
    // Gives the event loop a turn, so that a download wrongly started by the late answer would
    // have the chance to show.
    QTest::qWait(0);
    EXPECT_TRUE(cloud->downloads.empty());
    cloud->playing->succeed(QUrl(QStringLiteral("https://velmo.example/two.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud->downloads.empty(); }, 5000));
    const QString file = cloud->downloads.front();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral(".cloud-preview-")));
    EXPECT_EQ(QFileInfo(file).path(), folder);
    EXPECT_TRUE(QFile::exists(file));
    controller->closePreview();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
