/*
 * Runs a whole RecordingController through takes on a fake clock, disk, devices, engine and
 * publisher, and checks what refused starts, running takes and their endings leave behind. The
 * fixture's make() wires the fakes in, and its engine factory notes each configuration in the
 * EngineLog before handing out a ScriptedEngine. That engine reads its failures and elapsed time
 * from the same log, so a test can change a running take or count its stops after the engine is
 * gone. Time is moved by advancing the scheduler, after which settle() lets queued Qt work catch
 * up. The usual order is to set the fakes, call make(), prepareRecording(), settle() and
 * countDown(), and then check.
 */
#include "recording/RecordingCameraPresenting.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"

#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"
#include "platform/FsProbe.h"
#include "recording/RecordingDevicePreview.h"
#include "recording/RecordingDevicePreviewing.h"

#include "FakeClock.h"
#include "FakeMediaCapture.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Kind = RecordingPhase::Kind;

namespace {

// Answers from two fields the test may change while a take runs. Free space is the same for every
// path, so the tests need no real full disk and no real movie.
class FakeFsProbe final : public FsProbe {
public:
    // qint64(10) << 30 is 10 GiB. The cast comes before the shift because the result,
    // 10,737,418,240, does not fit a 32-bit int.
    std::optional<qint64> free = qint64(10) << 30; // none: the volume can't be asked
    // The size of every take's capture movie; none: not measurable.
    std::optional<qint64> captureSize;

    qint64 availableBytes(const QString&) const override
    {
        // An empty value becomes an exception, so a volume that can't be asked differs from one
        // with 0 bytes free.
        if (!free)
            throw FileError(QStringLiteral("Couldn’t read the free space."));
        return *free;
    }
    std::optional<qint64> fileSize(const QString& path) const override
    {
        // Any other path, such as the library's own list, has no size, so captureSize can't be
        // mistaken for that of another file.
        return path.endsWith(QStringLiteral(".capture.mov")) ? captureSize : std::nullopt;
    }
};

// Counts the device questions a start asks.
class AskedCapture final : public FakeMediaCapture {
public:
    // Noted before the answer is given, so a refused question is listed as well, and the list
    // keeps the order of asking.
    bool cameraAccess() const override
    {
        asked.append(QStringLiteral("Camera"));
        return cameraAllowed;
    }
    bool microphoneAccess() const override
    {
        asked.append(QStringLiteral("Microphone"));
        return microphoneAllowed;
    }
    // Mutable because the overridden questions are const. It grows over the whole test, so a table
    // clears it before each case.
    mutable QStringList asked;
};

// What the engines of a test were told and what they are to do. It belongs to the fixture and not
// to an engine, so it outlives the takes. Assigning {} clears both the counters and the scripted
// failures, so a table does that first and sets its failures after.
struct EngineLog {
    std::vector<RecordingCaptureConfiguration> made;
    int starts = 0;
    int stops = 0;
    // What stopping throws, if anything.
    std::optional<QString> stopFailure;
    // Set before the countdown ends to make the engine's start fail with this sentence.
    std::optional<QString> startFailure;
    // The engine returns this when asked, so changing it during a take changes what the
    // controller's watch reads next.
    double elapsed = 0;
    QString corner;
    // The callbacks the controller last installed. They stay here after the take is over, which
    // lets a test report a failure late.
    std::function<void(const QString&)> onFailure;
    std::function<void(const QImage&)> onCameraPicture;
};

// The camera bubble: which feed it shows, if any.
struct FeedBubble final : RecordingCameraPresenting {
    // Not owned: it points at the feed last shown, and null means the bubble is closed. Tests
    // compare the address to learn whose feed it is.
    RecordingCameraFeed* feed = nullptr;
    void show(RecordingCameraFeed& shown) override { feed = &shown; }
    void close() override { feed = nullptr; }
};

// Keeps just a reference to the log, so the log must outlive each engine. Nothing is recorded for
// real, and no capture file is written.
class ScriptedEngine final : public RecordingEngine {
public:
    explicit ScriptedEngine(EngineLog& log) : m_log(log) {}
    QCoro::Task<> start() override
    {
        // Counted before the throw, so a failed start shows in the log too. As the body is a
        // coroutine, the exception is kept in the task and reaches whoever awaits it.
        ++m_log.starts;
        if (m_log.startFailure)
            throw RecordingError(*m_log.startFailure);
        co_return;
    }
    QCoro::Task<double> stop() override
    {
        // Also counted before the throw: a stop that fails is still one stop in the log.
        ++m_log.stops;
        if (m_log.stopFailure)
            throw RecordingError(*m_log.stopFailure);
        co_return 12.5;
    }
    // Pausing leaves the log alone, so elapsed stays whatever the test last set.
    void setPaused(bool) override {}
    QCoro::Task<double> elapsed() override { co_return m_log.elapsed; }
    void setCameraCorner(const QString& corner) override { m_log.corner = corner; }
    void setOnFailure(std::function<void(const QString&)> onFailure) override
    {
        m_log.onFailure = std::move(onFailure);
    }
    void setOnCameraPicture(std::function<void(const QImage&)> onPicture) override
    {
        m_log.onCameraPicture = std::move(onPicture);
    }

private:
    EngineLog& m_log;
};

// Publishing as the test scripts it: what it saw when handed a take, and the sentence it
// leaves as its outcome.
struct NotingPublisher final : RecordingPublishing {
    // Must be set before a take can be published: calling an empty std::function throws
    // std::bad_function_call.
    std::function<QCoro::Task<RecordingPublicationOutcome>(QUuid)> run;
    QCoro::Task<RecordingPublicationOutcome> publish(QUuid id) override { co_return co_await run(id); }
};

// Holds the fakes that the controllers made in a test share. Controllers are locals of the test
// bodies, so they go before the fakes they point to. A table that makes several controllers must
// reset whatever an earlier case changed.
class RecordingTakeStartTest : public ::testing::Test {
protected:
    RecordingTakeStartTest()
    {
        account.signInAs(QStringLiteral("ada@example.com"),
                         QUuid(QStringLiteral("{0F7C2B4E-1D2A-4C3B-9E8F-7A6B5C4D3E2F}")));
        // The id gives the source name: this window is chosen as "window-5".
        capture->windowList = {
            {.id = 5, .pid = 9, .title = "notes.txt", .owner = "Editor", .frame = QRect(0, 0, 800, 600)}};
        // The camera and the microphone a new setup asks for are there, unless a test unplugs them.
        capture->cameraList = {{QStringLiteral("camera-1"), QStringLiteral("Camera")}};
        capture->microphoneList = {{QStringLiteral("microphone-1"), QStringLiteral("Microphone")}};
    }

    // Copies publisher and previewCapture into the controller, so a test must set those two before
    // calling this. The engine factory captures the fixture instead, so it reads log and
    // engineRefusal when the engine is made.
    std::unique_ptr<RecordingController> make()
    {
        auto made =
            RecordingController::make(directory(), account, true,
                                      {.clock = &clock,
                                       .scheduler = &scheduler,
                                       .publisher = publisher,
                                       .capture = capture,
                                       .previewCapture = previewCapture,
                                       .cameraOverlay = bubble,
                                       .fs = &fs,
                                       .engineFactory = [this](const RecordingCaptureConfiguration& configuration,
                                                               const QString&) -> std::unique_ptr<RecordingEngine> {
                                           // Refused before the configuration is noted, so
                                           // log.made lists just the engines that were handed out.
                                           if (engineRefusal)
                                               throw RecordingError(*engineRefusal);
                                           log.made.push_back(configuration);
                                           return std::make_unique<ScriptedEngine>(log);
                                       }});
        // These counters live in the fixture and add up over all controllers of a test, so a table
        // that checks finished sets it to 0 first.
        QObject::connect(&made->take(), &RecordingTake::willStart, [this] { ++willStart; });
        QObject::connect(&made->take(), &RecordingTake::finished, [this] { ++finished; });
        // Loaded here so that a source is already selected when a test presses start. Without it
        // the tests could not rely on a default screen.
        made->setup().loadSources(true);
        return made;
    }
    // A folder inside the temporary one, so a test can remove it, or put a file in its place,
    // while the temporary directory itself stays.
    QString directory() const { return dir.path() + QStringLiteral("/recordings"); }
    // Each case of a table starts from an empty library.
    void forgetLibrary() const { QDir(directory()).removeRecursively(); }
    static void settle()
    {
        // Handling one event may post another, so a single pass may not reach the end of a chain.
        // A fixed number of passes also returns when a test deliberately keeps something waiting.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // One countdown step, or one virtual second of a running take.
    void second()
    {
        scheduler.advance(1);
        settle();
    }
    // Takes a take from countdown 3 through 2 and 1 to recording. The start must have been settled
    // first, so that the countdown is already waiting on the scheduler.
    void countDown()
    {
        for (int i = 0; i < 3; ++i)
            second();
    }
    QString capturePath(const RecordingController& c) const
    {
        return directory() + QStringLiteral("/") + uuidText(*c.take().recordingID()) + QStringLiteral(".capture.mov");
    }

    QTemporaryDir dir;
    FakeRecordingAccount account;
    FakeClock clock;
    // Built on the same clock the controller gets, so the clock must be declared above it.
    FakeScheduler scheduler{clock};
    FakeFsProbe fs;
    std::shared_ptr<AskedCapture> capture = std::make_shared<AskedCapture>();
    EngineLog log;
    std::shared_ptr<FeedBubble> bubble = std::make_shared<FeedBubble>();
    // None: the controller's own preview on the fake capture.
    std::shared_ptr<RecordingDevicePreviewing> previewCapture;
    // Makes the factory throw this sentence instead of returning an engine.
    std::optional<QString> engineRefusal;
    // None: a kept take is not published.
    std::shared_ptr<RecordingPublishing> publisher;
    // How often the take's willStart and finished signals came.
    int willStart = 0;
    int finished = 0;
};

} // namespace

TEST_F(RecordingTakeStartTest, CountsDownThenRecordsWithANewLibraryEntryAndAWatch)
{
    auto c = make();
    EXPECT_EQ(c->setup().sources().selected(), QStringLiteral("display-Virtual-1"));
    std::vector<RecordingPhase> phases;
    // Collects the phases as they are announced. Idle is left out and so is a repeat of the last
    // phase, because a status may change while the phase stays the same.
    QObject::connect(&c->take(), &RecordingTake::statusChanged, [&](const std::optional<NotchRecordingStatus>&) {
        if (c->take().phase().kind != Kind::idle && (phases.empty() || phases.back() != c->take().phase()))
            phases.push_back(c->take().phase());
    });
    c->take().prepareRecording(false);
    settle();
    // The start is taken from the press on: a second one is refused before the countdown has
    // finished.
    EXPECT_FALSE(c->canStart());
    EXPECT_EQ(willStart, 1);
    countDown();
    EXPECT_EQ(phases, (std::vector<RecordingPhase>{{Kind::preparing},
                                                   RecordingPhase::countdown(3),
                                                   RecordingPhase::countdown(2),
                                                   RecordingPhase::countdown(1),
                                                   {Kind::recording}}));
    ASSERT_EQ(log.made.size(), 1u);
    EXPECT_EQ(log.starts, 1);
    // The corner is handed to the engine separately, and without a choice by the user it is the
    // bottom right.
    EXPECT_EQ(log.corner, QStringLiteral("bottom-right"));
    EXPECT_EQ(log.made[0].sourceID, QStringLiteral("display-Virtual-1"));
    EXPECT_EQ(c->take().activeConfiguration(), log.made[0]);
    ASSERT_TRUE(c->take().recordingID());
    const VelmoRecording& entry = c->library().recordings.front();
    EXPECT_EQ(entry.id, *c->take().recordingID());
    // The file is named after the entry's id, so a take's movie can be found from its id alone.
    EXPECT_EQ(entry.filename, uuidText(entry.id) + QStringLiteral(".capture.mov"));
    // The account's UUID in lower case and without the braces it was signed in with.
    EXPECT_EQ(entry.cloudAccountID, QStringLiteral("0f7c2b4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f"));
    // Marked while the take still runs, so the entry already counts as recoverable if the take
    // never gets to end properly.
    EXPECT_TRUE(entry.isRecoverable);
    EXPECT_EQ(entry.effectsAppliedAfterRecording, true);
    EXPECT_TRUE(entry.title.startsWith(QStringLiteral("Recording · ")));
    // The list is on disk as soon as recording begins, not just when the take ends.
    EXPECT_TRUE(QFile::exists(directory() + QStringLiteral("/recordings.json")));
    EXPECT_TRUE(c->take().monitoring());
    EXPECT_FALSE(c->setup().setupVisible());

    // One tick of the watch is enough to bring the engine's elapsed time into the take. 7.5
    // seconds is far from any limit, so the take runs on.
    log.elapsed = 7.5;
    second();
    EXPECT_EQ(c->take().elapsed(), 7.5);
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
}

// While a take with the camera runs, the bubble shows the take's own camera; the take's end,
// or a start that fails, closes it.
TEST_F(RecordingTakeStartTest, TheBubbleShowsTheTakesCameraUntilTheTakeEnds)
{
    const struct {
        const char* name;
        bool camera;
        bool startFails;
    } cases[] = {{"camera on", true, false}, {"camera off", false, false}, {"start fails", true, true}};
    for (const auto& c : cases) {
        forgetLibrary();
        // Cleared before the failure is set, or the reset would wipe it again. It also drops the
        // picture callback of the previous case.
        log = {};
        if (c.startFails)
            log.startFailure = QStringLiteral("The source could not be opened.");
        auto controller = make();
        controller->setup().setCamera(c.camera);
        RecordingCameraFeed preview;
        // With a feed already in the bubble, null later shows that the take closed it, not that
        // nothing was ever shown.
        bubble->show(preview); // the setup card's preview
        controller->take().prepareRecording(false);
        settle();
        countDown();
        // The failed start has ended by now, so there is no take to check further or to stop.
        if (c.startFails) {
            EXPECT_TRUE(controller->take().isIdle()) << c.name;
            EXPECT_EQ(bubble->feed, nullptr) << c.name;
            continue;
        }
        ASSERT_EQ(controller->take().phase().kind, Kind::recording) << c.name;
        // The address must be that of the take's own feed. The preview's feed still being there
        // would fail, as would any feed while the camera is off.
        EXPECT_EQ(bubble->feed, c.camera ? &controller->take().camera() : nullptr) << c.name;
        // Without the camera the engine gets no picture callback at all.
        EXPECT_EQ(bool(log.onCameraPicture), c.camera) << c.name;
        if (c.camera) {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::green);
            // Sent the way an engine would send it, then settled, so a feed that is updated
            // through the event loop has it before it is read.
            log.onCameraPicture(picture);
            settle();
            EXPECT_EQ(controller->take().camera().latest(), picture) << c.name;
        }
        QCoro::waitFor(controller->stop(false));
        EXPECT_EQ(bubble->feed, nullptr) << c.name;
    }
}

TEST_F(RecordingTakeStartTest, ChecksBeforeTheCountdownRefuseWithOneSentenceAndLeaveNothing)
{
    // The first two cases mark the edge of the space check: 300 * 1,048,576 is 314,572,800 bytes,
    // which is refused, and 314,572,801 starts. So the free space must be more than 300 MiB, not
    // equal to it.
    const struct {
        const char* name;
        bool microphone;
        bool camera;
        bool microphoneAllowed;
        bool cameraAllowed;
        std::optional<qint64> free;
        std::optional<QString> error;
        // The questions expected, in order. The microphone comes first and its refusal ends the
        // checks, so the camera is asked about only once the microphone is granted.
        QStringList asked;
    } cases[] = {
        {"300 MiB free is not enough", false, false, true, true, 314'572'800, RecordingCaptureText::freeSpace, {}},
        {"one byte more starts", false, false, true, true, 314'572'801, std::nullopt, {}},
        {"a volume that can't be asked: the folder is named, not a recording's file",
         false,
         false,
         true,
         true,
         std::nullopt,
         RecordingCaptureText::cannotWrite,
         {}},
        {"a refused microphone is never followed by the camera question",
         true,
         true,
         false,
         true,
         qint64(1) << 40,
         RecordingCaptureText::deviceAccess(QStringLiteral("Microphone")),
         {"Microphone"}},
        {"a refused camera",
         true,
         true,
         true,
         false,
         qint64(1) << 40,
         RecordingCaptureText::deviceAccess(QStringLiteral("Camera")),
         {"Microphone", "Camera"}},
    };
    for (const auto& c : cases) {
        // The fake capture is shared by all cases, so the questions of the last one have to go
        // before the list is compared.
        capture->asked.clear();
        capture->microphoneAllowed = c.microphoneAllowed;
        capture->cameraAllowed = c.cameraAllowed;
        fs.free = c.free;
        log = {};
        finished = 0;
        forgetLibrary();
        auto controller = make();
        // Both switches are set for each case. With both off, as in the disk cases, neither device
        // may be asked about.
        controller->setup().captureOptions().microphone = c.microphone;
        controller->setup().captureOptions().camera = c.camera;
        controller->take().prepareRecording(false);
        settle();
        countDown();
        EXPECT_EQ(capture->asked, c.asked) << c.name;
        if (!c.error) {
            EXPECT_EQ(controller->take().phase().kind, Kind::recording) << c.name;
            continue;
        }
        EXPECT_EQ(controller->status().error(), c.error) << c.name;
        EXPECT_EQ(controller->take().phase().kind, Kind::idle) << c.name;
        // The refusal came before an engine was made, so there is nothing to stop and no entry to
        // take back out of the library.
        EXPECT_TRUE(log.made.empty()) << c.name;
        EXPECT_TRUE(controller->library().recordings.empty()) << c.name;
        EXPECT_TRUE(controller->canStart()) << c.name;
        // A refused start is still announced as finished, exactly once, and the setup card comes
        // back for another try.
        EXPECT_EQ(finished, 1) << c.name;
        EXPECT_TRUE(controller->setup().setupVisible()) << c.name;
    }
}

TEST_F(RecordingTakeStartTest, StoppingDuringTheCountdownUndoesTheStartSilently)
{
    auto c = make();
    c->take().prepareRecording(false);
    settle();
    second();
    // One step after the start settled at 3, so the countdown is in the middle and the next step
    // is pending.
    ASSERT_EQ(c->take().phase(), RecordingPhase::countdown(2));
    // The stop is watched with a wait instead of a plain await, so the test can assert that it
    // comes to an end at all.
    const auto stopped = watch(c->stop(false));
    ASSERT_TRUE(stopped->wait());
    EXPECT_EQ(c->take().phase().kind, Kind::idle);
    // The user asked for this, so no error is shown, unlike with a refused start.
    EXPECT_EQ(c->status().error(), std::nullopt);
    EXPECT_TRUE(c->library().recordings.empty());
    EXPECT_TRUE(log.made.empty());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(c->canStart());
    // The countdown's pending second went with it.
    countDown();
    EXPECT_EQ(c->take().phase().kind, Kind::idle);
}

// What is left after the engine's start throws depends on the size of the capture. 1,024 bytes or
// less, or no file, removes the entry, and 1,025 bytes keeps it.
TEST_F(RecordingTakeStartTest, AnEngineThatFailsToStartKeepsOnlyACaptureThatHoldsPictures)
{
    const struct {
        const char* name;
        std::optional<qint64> captureSize;
        bool reused;
        bool kept;
    } cases[] = {
        {"no file", std::nullopt, false, false},
        {"1,024 bytes", 1024, false, false},
        {"1,025 bytes", 1025, false, true},
        {"a fresh take says so around the cause", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        log = {};
        // Comes after the log is cleared, since clearing removes it.
        log.startFailure = QStringLiteral("The source could not be opened.");
        forgetLibrary();
        auto controller = make();
        std::optional<RecordingCaptureConfiguration> reused;
        // Handing in a configuration skips the setup's own and makes this a fresh take, whose
        // failure sentence is wrapped in a prefix and a suffix. In that case the engine must
        // receive the configuration unchanged.
        if (c.reused)
            reused = RecordingCaptureConfiguration{.width = 1280, .height = 720, .sourceID = "camera", .camera = true};
        // The probe alone decides the size. The engine writes nothing, so the 1,025 byte case
        // needs no real movie.
        fs.captureSize = c.captureSize;
        controller->take().prepareRecording(false, reused);
        settle();
        countDown();
        EXPECT_EQ(controller->take().phase().kind, Kind::idle) << c.name;
        // Even an engine that failed to start is stopped, once, so whatever it had already opened
        // can be let go.
        EXPECT_EQ(log.stops, 1) << c.name;
        const QString expected = c.reused ? RecordingCaptureText::freshTakePrefix
                                                + QStringLiteral("The source could not be opened.")
                                                + RecordingCaptureText::freshTakeSuffix
                                          : QStringLiteral("The source could not be opened.");
        EXPECT_EQ(controller->status().error(), expected) << c.name;
        EXPECT_EQ(controller->take().recordingID(), std::nullopt) << c.name;
        EXPECT_EQ(controller->take().activeConfiguration(), std::nullopt) << c.name;
        if (c.reused) {
            EXPECT_EQ(log.made.at(0), *reused) << c.name;
        }
        // A kept capture stays as one library entry although the error is shown all the same.
        EXPECT_EQ(controller->library().recordings.size(), c.kept ? 1u : 0u) << c.name;
    }
}

// Each case puts one value at or beside a limit and keeps the others harmless. Size stops at
// 41,943,040 bytes (40 * 1,048,576) or more, time at 3,600 seconds or more, and free space below
// 157,286,400 bytes (150 * 1,048,576).
TEST_F(RecordingTakeStartTest, TheWatchStopsATakeAtItsLimits)
{
    const struct {
        const char* name;
        std::optional<qint64> size;
        double elapsed;
        std::optional<qint64> free;
        bool stops;
    } cases[] = {
        {"a capture of 41,943,039 bytes runs on", 41'943'039, 10, qint64(1) << 40, false},
        {"40 MiB stops", 41'943'040, 10, qint64(1) << 40, true},
        {"a capture not measured yet runs on", std::nullopt, 10, qint64(1) << 40, false},
        {"3,599.9 seconds runs on", 1000, 3599.9, qint64(1) << 40, false},
        {"an hour stops", 1000, 3600, qint64(1) << 40, true},
        {"150 MiB free runs on", 1000, 10, 157'286'400, false},
        {"one byte less stops", 1000, 10, 157'286'399, true},
        {"a volume that can't be asked stops", 1000, 10, std::nullopt, true},
    };
    for (const auto& c : cases) {
        log = {};
        // Plenty of space for the start, whose own check wants more than 300 MiB. With a case's
        // 150 MiB already in place the take would be refused before the watch could see it.
        fs.free = qint64(1) << 40;
        fs.captureSize = std::nullopt;
        auto controller = make();
        controller->take().prepareRecording(false);
        settle();
        countDown();
        ASSERT_EQ(controller->take().phase().kind, Kind::recording) << c.name;
        // The case's values go in once the take is recording, so that the watch judges them and
        // not the checks before the countdown.
        fs.captureSize = c.size;
        fs.free = c.free;
        log.elapsed = c.elapsed;
        // Half a virtual second is enough for the watch to look once.
        scheduler.advance(0.5);
        settle();
        // The elapsed time is taken over even by the look that stops the take, so it can still be
        // read after the end.
        EXPECT_EQ(controller->take().elapsed(), c.elapsed) << c.name;
        EXPECT_EQ(controller->take().phase().kind, c.stops ? Kind::idle : Kind::recording) << c.name;
        EXPECT_EQ(log.stops, c.stops ? 1 : 0) << c.name;
        if (c.stops) {
            // Reaching a limit is told as a message and not as an error.
            EXPECT_EQ(controller->status().message(), RecordingCaptureText::limitReached) << c.name;
            EXPECT_FALSE(controller->take().monitoring()) << c.name;
        }
    }
}

// The watch goes on while the take is paused. A later elapsed time leaves the take paused, but low
// space still ends it.
TEST_F(RecordingTakeStartTest, WhilePausedOnlyTheDiskCanStopTheTake)
{
    auto c = make();
    c->take().prepareRecording(false);
    settle();
    countDown();
    c->pause();
    log.elapsed = 20;
    second();
    EXPECT_EQ(c->take().phase().kind, Kind::paused);
    // One byte under the 150 MiB that a running take needs. The earlier second had the default 10
    // GiB, so the disk is the one thing that changed.
    fs.free = 157'286'399;
    second();
    EXPECT_EQ(c->take().phase().kind, Kind::idle);
    EXPECT_EQ(log.stops, 1);
}

TEST_F(RecordingTakeStartTest, EngineFailuresCountOnlyForTheirOwnRunningTake)
{
    auto c = make();
    c->take().prepareRecording(false);
    settle();
    countDown();
    ASSERT_TRUE(log.onFailure);
    // A copy, because the next take installs its own callback over log.onFailure. The copy remains
    // the one given to the first take.
    const auto report = log.onFailure;
    report(QStringLiteral("The window was closed."));
    settle();
    // The report alone ends the take and stops its engine once. The engine's sentence is then
    // shown as a message.
    EXPECT_EQ(c->take().phase().kind, Kind::idle);
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(c->status().message(), QStringLiteral("The window was closed."));

    // A late report of that take reaches the next one not at all.
    c->take().prepareRecording(false);
    settle();
    countDown();
    ASSERT_EQ(c->take().phase().kind, Kind::recording);
    // Sent through the first take's callback while the second take runs. If the callback did not
    // tell the takes apart, this would end a recording that has nothing wrong with it.
    report(QStringLiteral("The display went away."));
    settle();
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
}

TEST_F(RecordingTakeStartTest, ChoosingWithoutAPickerListsTheSourcesInstead)
{
    capture->displayList = {{"DP-1", QRect(0, 0, 1920, 1080)}};
    auto c = make();
    // The fake lists just window 5, so this choice points at nothing and can't be recorded.
    c->setup().setSelectedSource(QStringLiteral("window-99"));
    c->take().prepareRecording(false);
    // Checked straight after the press without settling: the selection has already moved to a
    // listed display and no countdown has begun. The user is asked to choose, and it takes another
    // press to start.
    EXPECT_EQ(c->take().phase().kind, Kind::idle);
    EXPECT_EQ(c->setup().sources().selected(), QStringLiteral("display-DP-1"));
    EXPECT_EQ(c->status().message(), RecordingCaptureText::chooseSource);
    EXPECT_TRUE(log.made.empty());

    // A camera take needs no screen and records without the system's sound.
    c->setup().setSelectedSource(RecordingSources::camera);
    // Switched on deliberately, so that false in the engine's configuration shows the start turned
    // it off for a camera take.
    c->setup().captureOptions().systemAudio = true;
    c->take().prepareRecording(false);
    settle();
    countDown();
    ASSERT_EQ(log.made.size(), 1u);
    // A filter says what part of the screen to capture, and the camera alone has none.
    EXPECT_EQ(log.made[0].filter, std::nullopt);
    EXPECT_TRUE(log.made[0].camera);
    EXPECT_FALSE(log.made[0].systemAudio);
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
}

// Separates two things that are easy to mix up. Automatic zoom needs a display that is attached at
// that moment, while focus works for displays and windows and is missing just for the camera
// alone.
TEST_F(RecordingTakeStartTest, FocusAndAutomaticZoomNeedAScreenAndAnAttachedDisplay)
{
    const struct {
        const char* name;
        QString source;
        bool detachDisplay;
        bool automaticZoom;
        bool canFocus;
    } cases[] = {
        {"a listed display", QStringLiteral("display-Virtual-1"), false, true, true},
        {"a display unplugged since it was listed", QStringLiteral("display-Virtual-1"), true, false, true},
        {"a window", QStringLiteral("window-5"), false, false, true},
        {"the camera alone", QStringLiteral("camera"), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetLibrary();
        // Set again for each case before make(), so that Virtual-1 is in the list the controller
        // loads.
        capture->displayList = {{"Virtual-1", QRect(0, 0, 1920, 1080)}};
        auto controller = make();
        controller->setup().setSelectedSource(c.source);
        EXPECT_FALSE(controller->take().canFocus()) << "no take runs yet";
        // Changed after the sources were loaded: display-Virtual-1 is still the selection, but the
        // capture no longer has it. Availability must therefore come from the attached displays
        // and not from the loaded list.
        if (c.detachDisplay)
            capture->displayList = {{"HDMI-2", QRect(0, 0, 1920, 1080)}};
        EXPECT_EQ(controller->setup().automaticClickZoomAvailable(), c.automaticZoom);
        // Attached again before the start, so the case can go on to a running take and check its
        // focus.
        capture->displayList = {{"Virtual-1", QRect(0, 0, 1920, 1080)}};
        controller->take().prepareRecording(false);
        settle();
        countDown();
        ASSERT_EQ(controller->take().phase().kind, Kind::recording);
        EXPECT_EQ(controller->take().canFocus(), c.canFocus);
        controller->pause();
        settle();
        // Pausing neither gives nor takes away focus.
        EXPECT_EQ(controller->take().canFocus(), c.canFocus) << "paused";
        QCoro::waitFor(controller->stop(true));
        EXPECT_FALSE(controller->take().canFocus());
    }
}

// Cameras are exclusive: the setup's preview must have let go of the camera before the take's
// engine is made and opens it, or the take fails to start.
TEST_F(RecordingTakeStartTest, TheEngineIsMadeOnlyOnceTheSetupPreviewHasLetGo)
{
    // A preview whose stop() does not finish until the test says so, which keeps the devices in
    // use for as long as the test wants.
    struct HeldPreview final : RecordingDevicePreviewing {
        RecordingCameraFeed feed;
        // Completed by the test. Until then whoever awaits stop() stays suspended, while the event
        // loop runs on.
        SharedFlight<bool> released;
        RecordingCameraFeed& session() override { return feed; }
        bool ready() const override { return false; }
        QCoro::Task<> configure(bool, bool, QString, QString) override { co_return; }
        QCoro::Task<> stop() override { co_await released.wait(); }
    };
    auto preview = std::make_shared<HeldPreview>();
    // Set before make(), which copies the pointer into the controller.
    previewCapture = preview;
    auto c = make();
    c->take().prepareRecording(false);
    settle();
    countDown();
    EXPECT_TRUE(log.made.empty()) << "the preview still holds the devices";
    // Three seconds have passed, which would normally mean recording. The last countdown step
    // stays up while the start waits for the preview.
    EXPECT_EQ(c->take().phase(), RecordingPhase::countdown(1));
    // No time is advanced from here on: letting go of the devices is by itself enough for the
    // engine to be made and started.
    preview->released.succeed(true);
    settle();
    EXPECT_EQ(log.made.size(), 1u);
    EXPECT_EQ(c->take().phase().kind, Kind::recording);
}

// The take's events reach every feature that listens, each for as long as it lives.
TEST_F(RecordingTakeStartTest, EveryListenerHearsTheTakesEventsWhileItLives)
{
    auto c = make();
    // The QObject is the context of the connections, and Qt drops a connection when its context is
    // destroyed.
    struct Listener {
        QObject lifetime;
        int willStart = 0;
        int finished = 0;
        std::vector<std::optional<NotchRecordingStatus>> statuses;
    };
    // On the heap so that it can go in the middle of the take, while the other one lives on.
    auto first = std::make_unique<Listener>();
    Listener second;
    // The lambdas hold a plain pointer to the listener. What keeps them from using it after it is
    // gone is the context object passed to connect.
    for (Listener* listener : {first.get(), &second}) {
        QObject::connect(&c->take(), &RecordingTake::willStart, &listener->lifetime,
                         [listener] { ++listener->willStart; });
        QObject::connect(&c->take(), &RecordingTake::finished, &listener->lifetime,
                         [listener] { ++listener->finished; });
        QObject::connect(&c->take(), &RecordingTake::statusChanged, &listener->lifetime,
                         [listener](const std::optional<NotchRecordingStatus>& s) { listener->statuses.push_back(s); });
    }
    c->take().prepareRecording(false);
    settle();
    countDown();
    ASSERT_EQ(c->take().phase().kind, Kind::recording);
    EXPECT_EQ(first->willStart, 1);
    EXPECT_EQ(second.willStart, 1);
    // Both were connected before the start, so they must have received the same statuses in the
    // same order.
    EXPECT_EQ(first->statuses, second.statuses);

    first.reset(); // a feature that goes stops listening
    QCoro::waitFor(c->stop(false));
    EXPECT_EQ(second.finished, 1);
    // The last status is empty, which tells a listener that there is no take to show any more.
    EXPECT_EQ(second.statuses.back(), std::nullopt);
    EXPECT_EQ(finished, 1) << "the fixture's own listener heard it too";
}

// Why a take ended early is said after what publishing says of it: publishing is handed the
// take first, and its own sentence ("Uploading…", then the outcome) would otherwise replace
// the reason.
TEST_F(RecordingTakeStartTest, ATakeCutShortSaysWhyAfterPublishingHasSpoken)
{
    const QString saved = QStringLiteral("Saved to Velmo Cloud. Link copied — it expires in 72 hours.");
    const QString closed = QStringLiteral("The window was closed.");
    // In the failure case this is the engine's report, and it is expected back word for word after
    // the publishing sentence.
    const struct {
        const char* name;
        bool limit; // else the engine fails
        std::optional<QString> outcome;
        QString shown;
    } cases[] = {
        {"a limit after an upload", true, saved, saved + QLatin1Char(' ') + RecordingCaptureText::limitReached},
        {"an engine failure after an upload", false, saved, saved + QLatin1Char(' ') + closed},
        {"a limit, publishing silent", true, std::nullopt, RecordingCaptureText::limitReached},
    };
    for (const auto& t : cases) {
        forgetLibrary();
        log = {};
        fs.free = qint64(1) << 40;
        // Small enough to be far from the size limit, so the lack of space is the reason that ends
        // the take.
        fs.captureSize = 1000;
        // The status message as it stood at the moment publishing was handed the take. Its size
        // also tells how often publishing was called.
        std::vector<std::optional<QString>> seenByPublishing;
        auto noting = std::make_shared<NotingPublisher>();
        // Must be in place before make(), which copies the pointer. Its run function is set
        // afterwards, because it reads the controller's status.
        publisher = noting;
        auto c = make();
        // A coroutine lambda finds its captures in the lambda object and not in its own frame, so
        // run must stay untouched until publishing has finished. The case is captured by copy and
        // the rest by reference.
        noting->run = [&, t](QUuid) -> QCoro::Task<RecordingPublicationOutcome> {
            seenByPublishing.push_back(c->status().message());
            co_return RecordingPublicationOutcome{.message = t.outcome};
        };
        c->publication().apply({.message = QStringLiteral("Uploading to Velmo Cloud…")});
        c->take().prepareRecording(false);
        settle();
        countDown();
        ASSERT_EQ(c->take().phase().kind, Kind::recording) << t.name;
        if (t.limit) {
            // Taken away once recording has begun, since the start would refuse with no space. The
            // watch notices it within the half second.
            fs.free = 0;
            scheduler.advance(0.5);
        } else {
            log.onFailure(closed);
        }
        settle();
        EXPECT_TRUE(c->take().isIdle()) << t.name;
        ASSERT_EQ(seenByPublishing.size(), 1u) << t.name;
        // There may be no message at all at that point, which is fine. What must not be there yet
        // is the reason.
        EXPECT_FALSE(seenByPublishing.front().value_or(QString()).contains(t.limit ? RecordingCaptureText::limitReached
                                                                                   : closed))
            << t.name << ": the reason was given before publishing";
        // With an outcome the two sentences are joined by one space, outcome first. With
        // publishing silent the reason stands alone, without a leading space.
        EXPECT_EQ(c->status().message(), t.shown) << t.name;
        // The reason was used up when it was shown, so it can't turn up again after a later take.
        EXPECT_EQ(c->take().interrupted(), std::nullopt) << t.name;
    }
}

// However a take ends, the controller is left idle with nothing of the take: no engine, no
// take id, no configuration, no zoom mark, no watch, no bubble. Only a restart (the source
// kept) tells nobody that the take finished.
TEST_F(RecordingTakeStartTest, EveryWayATakeEndsLeavesTheControllerIdleWithNothingOfIt)
{
    const struct {
        const char* name;
        // The first two flags go straight to finishTake(). Starting over is a discard that also
        // keeps the source.
        bool discard;
        bool preserveSource;
        std::optional<QString> stopFailure;
        bool succeeds;
    } cases[] = {
        {"kept", false, false, std::nullopt, true},
        {"discarded", true, false, std::nullopt, true},
        {"started over", true, true, std::nullopt, true},
        {"kept, the engine failing to stop", false, false, QStringLiteral("The writer failed."), false},
        {"discarded, the engine failing to stop", true, false, QStringLiteral("The writer failed."), false},
    };
    for (const auto& t : cases) {
        forgetLibrary();
        log = {};
        finished = 0;
        auto c = make();
        c->take().prepareRecording(false);
        settle();
        countDown();
        ASSERT_EQ(c->take().phase().kind, Kind::recording) << t.name;
        ASSERT_TRUE(c->take().canFocus()) << t.name;
        // Zoomed in first, so that the check for no focus at the end proves it was cleared and not
        // just never set.
        c->take().toggleFocus();
        ASSERT_TRUE(c->take().focused()) << t.name;
        ASSERT_TRUE(c->take().activeConfiguration()) << t.name;
        // Set after the start, and it affects stopping alone. The take has to be running before
        // its end can fail.
        log.stopFailure = t.stopFailure;

        // The result tells whether the engine stopped properly. The checks below are the same for
        // both answers: a failing engine may not leave half a take behind.
        EXPECT_EQ(QCoro::waitFor(c->take().finishTake(t.discard, t.preserveSource)), t.succeeds) << t.name;

        EXPECT_EQ(log.stops, 1) << t.name;
        EXPECT_TRUE(c->take().isIdle()) << t.name;
        EXPECT_FALSE(c->take().hasEngine()) << t.name;
        EXPECT_EQ(c->take().recordingID(), std::nullopt) << t.name;
        EXPECT_EQ(c->take().activeConfiguration(), std::nullopt) << t.name;
        EXPECT_FALSE(c->take().focused()) << t.name;
        EXPECT_FALSE(c->take().monitoring()) << t.name;
        EXPECT_EQ(bubble->feed, nullptr) << t.name;
        EXPECT_EQ(c->take().status(), std::nullopt) << t.name;
        EXPECT_FALSE(c->hasPendingOperation()) << t.name;
        EXPECT_EQ(finished, t.preserveSource ? 0 : 1) << t.name;
        // Nothing runs any more: a second finish has nothing to end.
        EXPECT_FALSE(QCoro::waitFor(c->take().finishTake(t.discard, t.preserveSource))) << t.name;
        // Still one stop: the second finish returned false without reaching for an engine.
        EXPECT_EQ(log.stops, 1) << t.name;
    }
}

// A camera or microphone the setup asks for that is not there refuses the start at the press,
// saying why each time, before any countdown: not a take that cannot open it.
TEST_F(RecordingTakeStartTest, AMissingDeviceRefusesTheStartAtOnceAndSaysSoEachTime)
{
    const std::vector<CaptureDevice> camera{{QStringLiteral("camera-1"), QStringLiteral("Camera")}};
    // Has another id than the camera the case asks for, so a camera being present is not enough to
    // pass.
    const std::vector<CaptureDevice> otherCamera{{QStringLiteral("camera-2"), QStringLiteral("Other camera")}};
    const std::vector<CaptureDevice> microphone{{QStringLiteral("microphone-1"), QStringLiteral("Microphone")}};
    // With the source left empty and the camera on, each device is looked for by itself. The
    // camera-only case has the camera switch off and still needs one, because there the camera is
    // the source.
    const struct {
        const char* name;
        std::vector<CaptureDevice> cameras;
        std::vector<CaptureDevice> microphones;
        QString source; // "" keeps the listed screen
        QString cameraID;
        bool camera;
        std::optional<QString> error;
    } cases[] = {
        {"no camera at all", {}, microphone, {}, {}, true, RecordingCaptureText::noCamera},
        {"the chosen camera unplugged, another there", otherCamera, microphone, {}, "camera-1", true,
         RecordingCaptureText::noCamera},
        {"camera only without a camera", {}, microphone, RecordingSources::camera, {}, false,
         RecordingCaptureText::noCameraForCameraOnly},
        {"no microphone", camera, {}, {}, {}, true, RecordingCaptureText::noMicrophone},
        {"the camera turned off needs none", {}, microphone, {}, {}, false, std::nullopt},
        {"everything there", camera, microphone, {}, {}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        capture->cameraList = c.cameras;
        capture->microphoneList = c.microphones;
        log = {};
        forgetLibrary();
        auto controller = make();
        controller->setup().setSetupVisible(true);
        // Selecting an empty name would replace the screen that make() had loaded.
        if (!c.source.isEmpty())
            controller->setup().setSelectedSource(c.source);
        controller->setup().captureOptions().camera = c.camera;
        controller->setup().captureOptions().cameraID = c.cameraID;
        // No settle() follows, so the answer has to be given within this call, both for a refusal
        // and for a countdown that begins.
        controller->take().prepareRecording(false);
        // Said at the press, not after a countdown.
        EXPECT_EQ(controller->status().error(), c.error) << c.name;
        if (!c.error) {
            EXPECT_EQ(controller->take().phase().kind, Kind::countdown) << c.name;
            continue;
        }
        EXPECT_EQ(controller->take().phase().kind, Kind::idle) << c.name;
        // Pressed again, the same sentence is news again.
        const quint64 revision = controller->status().errorRevision();
        controller->take().prepareRecording(false);
        EXPECT_GT(controller->status().errorRevision(), revision) << c.name;
        EXPECT_EQ(controller->status().error(), c.error) << c.name;
        // Lets the length of a whole countdown pass, to show that neither press left a start
        // pending.
        countDown();
        EXPECT_TRUE(log.made.empty()) << c.name;
        EXPECT_TRUE(controller->library().recordings.empty()) << c.name;
        // The warning belongs to the card: closing it takes the warning along.
        controller->setup().setSetupVisible(false);
        EXPECT_EQ(controller->status().error(), std::nullopt) << c.name;
    }
}

// A take refused or cut short for storage says why, and the sentence outlives the setup card's
// own look at the devices (the card shows again and previews its choice right after a refusal);
// only a change of the user's choice or another start retires it.
TEST_F(RecordingTakeStartTest, AStorageSentenceStaysThroughTheCardsDeviceRefresh)
{
    const struct {
        const char* name;
        // The first case has exactly 300 MiB, which is not enough. The others have 1 TiB, so the
        // folder alone can be the reason.
        std::optional<qint64> free;
        // Makes the recordings folder unusable once the controller has read it.
        std::function<void(const QString& folder)> spoil;
        QString error;
    } cases[] = {
        {"no space", 314'572'800, [](const QString&) {}, RecordingCaptureText::freeSpace},
        {"the recordings folder gone",
         qint64(1) << 40,
         [](const QString& folder) { QDir(folder).removeRecursively(); },
         RecordingCaptureText::cannotWrite},
        {"a file where the recordings folder was",
         qint64(1) << 40,
         [](const QString& folder) {
             // The folder has to go first, since a file can't be created under a name a directory
             // still has.
             QDir(folder).removeRecursively();
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         RecordingCaptureText::cannotWrite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs.free = c.free;
        log = {};
        // Both calls are needed: one removes a folder with its contents, the other the plain file
        // that a case may have left under the same name.
        QDir(directory()).removeRecursively();
        QFile::remove(directory());
        auto controller = make();
        controller->setup().setSetupVisible(true);
        // After make(), so the controller has started from a usable folder and meets the trouble
        // at the press.
        c.spoil(directory());
        controller->take().prepareRecording(false);
        settle();
        countDown();
        EXPECT_EQ(controller->take().phase().kind, Kind::idle);
        EXPECT_EQ(controller->status().error(), c.error);
        // The folder is tried with the list before anything of the take is made: an engine
        // made first would write its own files there and fail with a sentence of its own.
        EXPECT_TRUE(log.made.empty());
        EXPECT_TRUE(controller->library().recordings.empty());
        ASSERT_TRUE(controller->setup().setupVisible());

        // The card is shown again and looks at its devices, twice.
        QCoro::waitFor(controller->setup().beginSetupPreview());
        QCoro::waitFor(controller->setup().configureDevices());
        settle();
        EXPECT_EQ(controller->status().error(), c.error);
        // Another device warning never takes its place either.
        capture->microphoneList = {};
        QCoro::waitFor(controller->setup().configureDevices());
        settle();
        EXPECT_EQ(controller->status().error(), c.error);

        // The user turning the microphone off is a new choice: the old sentence goes.
        controller->setup().setMicrophone(false);
        EXPECT_EQ(controller->status().error(), std::nullopt);
        // The fake capture is shared, so the next case needs its microphone back.
        capture->microphoneList = {{QStringLiteral("microphone-1"), QStringLiteral("Microphone")}};
        QDir(directory()).removeRecursively();
        QFile::remove(directory());
    }
}

// "No camera is connected…" stands, and the microphone's level still reaches the meter.
TEST_F(RecordingTakeStartTest, WithTheCameraMissingTheMeterStillMeasuresTheMicrophone)
{
    capture->cameraList = {};
    // The chosen microphone is also named as the default. It is taken from the list, so the two
    // can't differ.
    capture->microphoneDefault = capture->microphoneList.front();
    auto controller = make();
    RecordingSetup& setup = controller->setup();
    ASSERT_NE(setup.devicePreview(), nullptr);
    setup.setSetupVisible(true);
    // The camera is wanted although none is connected. With it off there would be no warning to
    // check.
    ASSERT_TRUE(setup.camera());
    QCoro::waitFor(setup.beginSetupPreview());
    settle();
    EXPECT_EQ(controller->status().error(), RecordingCaptureText::noCamera);
    // Opened exactly once in spite of the missing camera, while the camera was not even tried.
    ASSERT_EQ(capture->openCount(FakeMediaCapture::Kind::microphone), 1);
    EXPECT_EQ(capture->openCount(FakeMediaCapture::Kind::camera), 0);
    EXPECT_EQ(bubble->feed, nullptr);

    // 4,800 rounds of two equal values make 9,600 samples. A steady 0.25 is well away from
    // silence, so a level of 0 can only mean that the sound did not reach the meter.
    QList<float> samples;
    for (int i = 0; i < 4800; ++i)
        samples << 0.25f << 0.25f;
    capture->sendAudio(FakeMediaCapture::Kind::microphone, samples);
    settle();
    EXPECT_GT(setup.devicePreview()->level(), 0.0);
    // The missing camera must not leave the preview waiting for a picture that won't come.
    EXPECT_FALSE(setup.previewLoading());
}
