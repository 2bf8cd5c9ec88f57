// The cloud cards' pictures through the real controller, the cloud service against the fake
// backend on 127.0.0.1 and the capture module's media services: which recordings get one,
// one load per recording, where the picture is taken, the start of the file first and the
// whole of it when the start does not do, a library change meanwhile, and a card that leaves.
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingController.h"
#include "recording/RecordingMediaServices.h"

#include "common/AsyncOutcome.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "publishing/RecordingCloudService.h"

#include "FakeCloudBackend.h"
#include "FakeRecordingAccount.h"
#include "IndexedMovie.h"
#include "QtPrinters.h"
#include "SyntheticMovie.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

IndexedMovie indexed(int width, int height, double seconds)
{
    IndexedMovie movie;
    movie.width = width;
    movie.height = height;
    movie.seconds = seconds;
    return movie;
}

// Each test gets its own folder, backend, signed-in account and real controller. The controller is
// handed plain pointers to jobs and media, so both must outlive it. Members are destroyed in
// reverse order of declaration, which takes the controller first and the folder last; anything new
// that the controller points to has to be declared above it.
class RecordingThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        const RecordingCaptureModule* module = recordingCaptureModule(&error);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // missing module. TearDown() is still called.
        ASSERT_NE(module, nullptr) << error;
        media.reset(module->makeMediaServices(1));
        user = FakeCloudBackend::User{QUuid::createUuid(), QStringLiteral("someone@example.com")};
        // The account and the backend must agree on who is signed in. Both use user.id, which
        // store() also writes as the owner, and the token is the one the backend issued for this
        // user.
        account.signInAs(*user.email, user.id);
        account.accessToken = QString::fromStdString(backend.signIn(user)["access_token"].get<std::string>());
        service = std::make_shared<RecordingCloudService>(
            VelmoCloudConfiguration{backend.url(QString()), QString::fromLatin1(FakeCloudBackend::publishableKey)},
            backend.url(QString()));
        controller = RecordingController::make(dir.filePath(QStringLiteral("recordings")), account, true,
                                               {.cloudService = service, .mediaJobs = &jobs, .media = media.get()});
    }
    // Stops the media jobs while the controller, the media services and the folder still exist;
    // the members are destroyed after this.
    void TearDown() override { jobs.shutdown(); }

    // A recording in the cloud whose stored video is the movie at `path`.
    CloudRecording store(const QString& path, double duration, const QString& status = QStringLiteral("ready"))
    {
        // A new id on each call. Pictures, loading marks and request paths are told apart by id,
        // so the result of one load cannot satisfy the checks of another.
        const QUuid id = QUuid::createUuid();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        backend.objects[id] = file.readAll();
        backend.videos[id] = {.owner = user.id,
                              .title = QStringLiteral("Demo"),
                              .duration = duration,
                              .createdAt = QStringLiteral("2027-01-05T09:30:00Z"),
                              .shareToken = FakeCloudBackend::shareTokenFor(id),
                              .expiresAt = QStringLiteral("2099-01-01T00:00:00Z"),
                              .complete = true,
                              .status = std::nullopt,
                              .viewCount = std::nullopt,
                              .position = 0};
        // The status goes into this value alone. The backend's row is marked complete and has its
        // video whatever the status, so when a recording passed as "processing" causes no request,
        // it was the controller that decided so from the status.
        return {.id = id,
                .title = QStringLiteral("Demo"),
                .duration = duration,
                .status = status,
                .createdAt = QStringLiteral("2027-01-05T09:30:00Z"),
                .expiresAt = QStringLiteral("2099-01-01T00:00:00Z"),
                .shareToken = FakeCloudBackend::shareTokenFor(id)};
    }
    // Has to equal the path of the request letter for letter, hence the lower case: fetches()
    // compares with it, and a scripted answer is registered under it.
    QString playbackPath(const QUuid& id) const
    {
        return QString::fromLatin1(FakeCloudBackend::playbackPrefix) + uuidText(id).toLower() + QStringLiteral(".mp4");
    }
    // The storage requests for the recording's video, in order.
    QList<FakeHttpRequest> fetches(const QUuid& id) const
    {
        QList<FakeHttpRequest> seen;
        // Keeps the order in which the backend lists the requests, so front() is the first one for
        // this video and back() the last.
        for (const FakeHttpRequest& request : backend.http.requests())
            if (request.path() == playbackPath(id))
                seen.append(request);
        return seen;
    }
    // Counts for all recordings together since the backend was made, each match adding 1. A test
    // has to compare the count before and after a load.
    int plays() const
    {
        int n = 0;
        for (const Json& body : backend.recordingBodies())
            n += body["action"] == "play";
        return n;
    }
    // The names start with a dot, so without QDir::Hidden the list would be empty and the checks
    // would pass whatever was left behind.
    QStringList leftovers() const
    {
        return QDir(controller->library().directory())
            .entryList({QStringLiteral(".cloud-thumbnail-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // An id without a picture gives nullopt. Otherwise the image is copied out, so the result
    // stays valid when the controller's pictures change.
    std::optional<QImage> thumbnail(const QUuid& id) const
    {
        const auto& pictures = controller->cloudRecordings().thumbnails();
        const auto found = pictures.find(id);
        return found == pictures.end() ? std::nullopt : std::optional<QImage>(found->second);
    }
    bool loading(const QUuid& id) const { return controller->cloudRecordings().thumbnailLoading().count(id) > 0; }
    // Movies lie beside the library folder, not in it, so they do not mix with what leftovers()
    // looks through.
    QString moviePath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    FakeCloudBackend backend;
    FakeCloudBackend::User user;
    FakeRecordingAccount account;
    std::unique_ptr<RecordingMediaServices> media;
    MediaJobs jobs{MediaJobs::Limits{.running = 2, .threadsPerJob = 1}};
    std::shared_ptr<RecordingCloudService> service;
    std::unique_ptr<RecordingController> controller;
};

} // namespace

TEST_F(RecordingThumbnailTest, OnlyReadyRecordingsAndOneLoadAtATimeTakeThePictureNearTheStart)
{
    struct Case {
        const char* name;
        QSize size;
        double seconds;
        // The index of the picture shown at the sampled time, and the picture's size.
        int index;
        QSize picture;
    };
    // The picture is taken at 0.1 s or at half the length, whichever comes first. For the 0.1 s
    // clip, 0.05 × 30 = 1.5 falls within picture 1; for the 2 s clip, 0.1 × 30 = 3 is picture 3.
    // 1280 by 720 is halved to 640 by 360, while 320 by 240 stays as it is.
    const Case cases[] = {
        // Halfway through a clip shorter than 0.2 s: 0.05 s, the second picture at 30 a second.
        {"a 0.1 s clip", {1280, 720}, 0.1, 1, {640, 360}},
        // At 0.1 s, the fourth picture; a small movie is never made larger.
        {"a 2 s clip", {320, 240}, 2, 3, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = moviePath(QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        writeIndexedMovie(path, indexed(c.size.width(), c.size.height(), c.seconds));
        const CloudRecording recording = store(path, c.seconds);
        const int playsBefore = plays();

        // Two cards asking at once make one load.
        QCoro::Task<> first = controller->cloudRecordings().loadThumbnail(recording);
        QCoro::Task<> second = controller->cloudRecordings().loadThumbnail(recording);
        // A QCoro task starts running when it is called, not when it is awaited, so the load is
        // already marked before the event loop has turned.
        EXPECT_TRUE(loading(recording.id));
        // The second call must be able to end without its caller awaiting the first. Both are
        // awaited before the checks, so the request counts are final by then.
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        EXPECT_FALSE(loading(recording.id));
        EXPECT_EQ(plays() - playsBefore, 1);
        const QList<FakeHttpRequest> fetched = fetches(recording.id);
        ASSERT_EQ(fetched.size(), 1);
        // Both ends of a byte range are included: 0 to 4194303 is 4,194,304 bytes, or 4 MiB.
        EXPECT_EQ(fetched.front().header("Range"), "bytes=0-4194303");
        const std::optional<QImage> picture = thumbnail(recording.id);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.picture);
        // The size would also fit a picture from the wrong moment; the index read from the image
        // itself shows which one was taken.
        EXPECT_EQ(frameIndex(*picture), c.index);
        EXPECT_EQ(leftovers(), QStringList());

        // Once there, asking again fetches nothing.
        QCoro::waitFor(controller->cloudRecordings().loadThumbnail(recording));
        EXPECT_EQ(fetches(recording.id).size(), 1);
    }

    // A recording still being published has no picture: nothing is asked of the cloud.
    const QString path = moviePath(QStringLiteral("processing.mp4"));
    writeIndexedMovie(path, indexed(320, 240, 0.5));
    // The status is compared exactly: "Ready" with a capital is refused just like "processing".
    // The movie is stored in both cases, so a missing picture is not due to missing data.
    for (const QString& status : {QStringLiteral("processing"), QStringLiteral("Ready")}) {
        const CloudRecording processing = store(path, 0.5, status);
        const int playsBefore = plays();
        QCoro::waitFor(controller->cloudRecordings().loadThumbnail(processing));
        EXPECT_FALSE(loading(processing.id));
        EXPECT_EQ(plays(), playsBefore);
        EXPECT_FALSE(thumbnail(processing.id));
    }
}

TEST_F(RecordingThumbnailTest, TheStartOfAFileWithItsIndexInFrontIsEnoughOtherwiseTheWholeFileIsFetched)
{
    for (const bool indexFirst : {true, false}) {
        SCOPED_TRACE(indexFirst ? "index in front" : "index at the end");
        const QString path = moviePath(indexFirst ? QStringLiteral("front.mp4") : QStringLiteral("end.mp4"));
        // Noise that no encoder makes small: well past the part fetched first.
        SyntheticMovie made;
        made.width = 640;
        made.height = 360;
        made.seconds = 2;
        made.audio = false;
        made.noise = true;
        made.container = MovieWriter::Container::mp4;
        made.fragmentSeconds = 0;
        // The one setting that differs between the two runs. With the index in front, the first
        // part can be decoded by itself; with the index at the end, that part has picture data but
        // nothing that tells where each picture lies.
        made.fastStart = indexFirst;
        // 24,000,000 bits a second for 2 s make 48,000,000 bits, about 6,000,000 bytes, against
        // the 4,194,304 fetched first.
        made.videoBitRate = 24'000'000;
        writeSyntheticMovie(path, made);
        // The bit rate is a target, so the real size is checked. A file that fitted in the first
        // part would include its index wherever that lay, and the second fetch would go untested.
        ASSERT_GT(QFile(path).size(), RecordingCloudLibrary::thumbnailPartBytes);
        const CloudRecording recording = store(path, 2);
        QCoro::waitFor(controller->cloudRecordings().loadThumbnail(recording));
        const QList<FakeHttpRequest> fetched = fetches(recording.id);
        ASSERT_EQ(fetched.size(), indexFirst ? 1 : 2);
        EXPECT_EQ(fetched.front().header("Range"), "bytes=0-4194303");
        if (!indexFirst) {
            // Without a Range header the request is for the file from its first byte, not for the
            // remainder after the first part.
            EXPECT_FALSE(fetched.back().hasHeader("Range"));
        }
        const std::optional<QImage> picture = thumbnail(recording.id);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(640, 360));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(RecordingThumbnailTest, ACardThatLeavesOrALibraryChangeStopsTheLoadAndKeepsNoFile)
{
    const QString path = moviePath(QStringLiteral("take.mp4"));
    writeIndexedMovie(path, indexed(320, 240, 1));
    struct Case {
        const char* name;
        std::function<void(RecordingController&, const QUuid&)> meanwhile;
    };
    // Cancelling concerns one recording, an account change the whole library. The second case
    // tells the controller alone: the test leaves the account and its token as they were, so the
    // load at the end of the loop can still succeed.
    const Case cases[] = {
        {"the card leaves", [](RecordingController& c, const QUuid& id) { c.cloudRecordings().cancelThumbnail(id); }},
        {"another account",
         [](RecordingController& c, const QUuid&) { c.accountChanged(QStringLiteral("other@example.com")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudRecording recording = store(path, 1);
        // Storage holds the answer while the file is on its way.
        FakeHttpResponse held{206, {{"Content-Type", "video/mp4"}}, "partial"};
        held.hold = true;
        // Registered before the load starts, so that its first request meets the held answer. The
        // load at the end of the loop relies on getting the stored movie instead.
        backend.http.script(playbackPath(recording.id), held);
        bool ended = false;
        // The captures live in the lambda object, not in the coroutine's frame, so the lambda
        // needs a name and must stay in scope until the load has ended. Calling a temporary lambda
        // here would leave the coroutine with dangling references.
        const auto load = [&]() -> QCoro::Task<> {
            co_await controller->cloudRecordings().loadThumbnail(recording);
            ended = true;
        };
        // Started without waiting, since waiting here would block on the held answer and leave no
        // chance to interrupt the load.
        startDetached(load());
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.http.heldCount() == 1; }, 10000));
        ASSERT_EQ(leftovers().size(), 1) << "the private file is being written";
        c.meanwhile(*controller, recording.id);
        // Checked right after the call, before more events are handled: the loading mark has to go
        // at once, even if the coroutine ends later.
        EXPECT_FALSE(loading(recording.id));
        // The load has to end while storage still holds its answer, so it is the interruption that
        // ends it. The answer released afterwards comes too late and must leave neither a picture
        // nor a file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
        backend.http.releaseHeld();
        EXPECT_FALSE(thumbnail(recording.id));
        EXPECT_EQ(leftovers(), QStringList());
        // The card asks again when it comes back.
        QCoro::waitFor(controller->cloudRecordings().loadThumbnail(recording));
        // Stopping a load does not bar the recording from another one: the same id gets its
        // picture in both cases.
        EXPECT_TRUE(thumbnail(recording.id));
        EXPECT_EQ(leftovers(), QStringList());
    }
}
