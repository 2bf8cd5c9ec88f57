/*
 * Drives a whole screen recorder against fake capture devices, pointer hooks and a scheduler, and
 * checks what it opens, reports and leaves on disk. The fixture's make() builds an engine over
 * those fakes. Its journal factory notes the take that was asked for and keeps a view of the
 * counting journal it hands over. Most tests then start the engine, wait for the outcome, look at
 * the streams the fake capture has opened, and stop it. The end-to-end test also feeds pictures
 * and sound through the fake and reads the finished movie back with ffprobe.
 */
#include "capturemodule/ScreenRecorder.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingError.h"
#include "recording/capture/RecordingWriter.h"

#include "FakeClock.h"
#include "FakeMediaCapture.h"
#include "FakePointerHooks.h"
#include "FakeScheduler.h"
#include "Ffprobe.h"
#include "TaskOutcome.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace velmo;
using namespace velmo::test;
using Source = FakeMediaCapture::Kind;

namespace {

// The Studio's side of a take, as far as the engine has to show that it opened and closed it.
class CountingJournal final : public RecordingTakeJournal {
public:
    // Only the number of calls is kept, not the pictures. The counter is atomic, so a test can
    // read it whichever thread the call comes from.
    void appendFrame(const CaptureFrame&, const std::optional<CaptureFrame>&, qint64) override { ++frames; }
    void appendAudio(const CaptureAudio&, bool) override {}
    void record(const Event&) override {}
    // Nothing is stored: the cursor's own id serves as the name the caller gets back.
    QString storeCursor(const CaptureCursor& cursor) override { return cursor.id; }
    void setCameraCorner(const QString&) override {}
    void finish(double) override { ++finishes; }

    std::atomic<int> frames{0};
    std::atomic<int> finishes{0};
};

// A new QImage of a given size has undefined pixels, so the fill is what makes the picture the
// same on every run.
QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class ScreenRecorderTest : public ::testing::Test {
protected:
    ScreenRecorderTest()
    {
        capture->cameraList = {{"usb-cam", "USB camera"}, {"laptop-cam", "Laptop camera"}};
        // The default is the second camera of the list, so taking the first one listed is not the
        // same as taking the default.
        capture->cameraDefault = capture->cameraList[1];
        capture->microphoneList = {{"alsa_input.usb", "USB microphone"}};
        capture->microphoneDefault = capture->microphoneList[0];
    }

    // A display take at its own size: the source frame starts at the origin and has the same width
    // and height as the output, so no scaling is involved. The pointer test relies on this frame
    // being set; its window take leaves it out and is treated differently.
    RecordingCaptureConfiguration display(QSize size = {1920, 1080}) const
    {
        return {.filter =
                    RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::display, .displayID = "Virtual-1"},
                .width = size.width(),
                .height = size.height(),
                .sourceID = QStringLiteral("display-Virtual-1"),
                .sourceFrame = QRectF(QPointF(0, 0), QSizeF(size))};
    }

    // Construction can throw RecordingError, which passes straight through to the test. Every
    // engine of a test writes to the same path, so a test that makes several stops or drops one
    // before it makes the next.
    std::unique_ptr<ScreenRecorder> make(const RecordingCaptureConfiguration& configuration, bool withPointer = false)
    {
        return std::make_unique<ScreenRecorder>(
            configuration, dir.path() + QStringLiteral("/take.capture.mov"),
            ScreenRecorder::Environment{
                .capture = capture,
                .journal = [this](const RecordingTakeJournal::Take& take) -> std::unique_ptr<RecordingTakeJournal> {
                    takes.push_back(take);
                    auto made = std::make_unique<CountingJournal>();
                    // The returned unique_ptr owns the journal; this pointer only observes it. It
                    // is valid as long as the receiver keeps the object, so read it while the
                    // engine is alive. A second make() that opens a journal replaces it.
                    journal = made.get();
                    return made;
                },
                .pointer = withPointer ? &pointer : nullptr,
                .scheduler = &scheduler,
                // The fake display delivers no pictures: a stop has none to wait for.
                .firstPictureWait = {}});
    }

    // Feeds pictures until the writer has composed a few frames.
    void record(ScreenRecorder& engine, Source source)
    {
        // The condition runs again and again, with events processed in between, so fresh pictures
        // and sound arrive until the writer has composed five frames or ten seconds have passed. A
        // failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                capture->sendFrame(source, picture({1920, 1080}, Qt::darkCyan));
                capture->sendAudio(Source::systemAudio, QList<float>(2 * 480, 0.25f));
                return engine.writer().statistics().composed >= 5;
            },
            10000));
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeMediaCapture> capture = std::make_shared<FakeMediaCapture>();
    FakePointerHooks pointer;
    FakeClock clock;
    // Built from the clock, so the clock has to stay declared above it. The engines are locals of
    // the tests and are gone before these members are destroyed.
    FakeScheduler scheduler{clock};
    std::vector<RecordingTakeJournal::Take> takes;
    CountingJournal* journal = nullptr;
};

} // namespace

// Sizes keep their shape, are never enlarged except to reach the minimum of 2, and end on even
// numbers. For 3024x1964 the height is what binds: 3024 * 1080 / 1964 is 1662.9, which becomes
// 1662 for the writer, and 3024 * 1620 / 1964 is 2494.3, which becomes 2494 for the stream.
// 801x601 fits both limits and only loses its odd pixel each way.
TEST_F(ScreenRecorderTest, SizesAreEvenAndWithinTheWriterAndStreamLimits)
{
    const struct {
        QSize source;
        QSize writer;
        QSize stream;
    } cases[] = {
        {{1920, 1080}, {1920, 1080}, {1920, 1080}},
        {{3024, 1964}, {1662, 1080}, {2494, 1620}},
        {{5120, 2880}, {1920, 1080}, {2880, 1620}},
        {{801, 601}, {800, 600}, {800, 600}},
        {{1, 1}, {2, 2}, {2, 2}},
        {{0, 0}, {2, 2}, {2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenRecorder::fitted(c.source, ScreenRecorder::writerLimit), c.writer) << c.source.width();
        EXPECT_EQ(ScreenRecorder::fitted(c.source, ScreenRecorder::streamLimit), c.stream) << c.source.width();
    }
}

// The lookup happens while the engine is constructed, so a missing device shows up as an exception
// from make() and no start is needed.
TEST_F(ScreenRecorderTest, DevicesAreLookedUpByTheirIdWithoutFallingBackToAnother)
{
    const struct {
        const char* name;
        bool camera;
        QString cameraID;
        bool microphone;
        QString microphoneID;
        bool withoutDefaults;
        std::optional<QString> failure;
    } cases[] = {
        {"a named camera that is gone fails although another exists", true, "gone-cam", false, "", false,
         RecordingCaptureText::noCamera},
        {"no default camera", true, "", false, "", true, RecordingCaptureText::noCamera},
        {"a named microphone that is gone", false, "", true, "gone-mic", false, RecordingCaptureText::noMicrophone},
        {"no default microphone", false, "", true, "", true, RecordingCaptureText::noMicrophone},
        {"the named devices", true, "usb-cam", true, "alsa_input.usb", false, std::nullopt},
        {"the default devices", true, "", true, "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Only the defaults are taken away; the lists keep their devices. A take that wants the
        // default must therefore fail even though another device could be found.
        if (c.withoutDefaults) {
            capture->cameraDefault.reset();
            capture->microphoneDefault.reset();
        }
        RecordingCaptureConfiguration configuration = display();
        configuration.camera = c.camera;
        configuration.cameraID = c.cameraID;
        configuration.microphone = c.microphone;
        configuration.microphoneID = c.microphoneID;
        try {
            make(configuration);
            // Reached only when nothing was thrown, so a case that expects a failure fails here.
            EXPECT_EQ(c.failure, std::nullopt) << c.name;
        } catch (const RecordingError& error) {
            EXPECT_EQ(error.errorDescription(), c.failure) << c.name;
            // Nothing was written for a take that could not be made.
            EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/take.capture.mov"))) << c.name;
        }
        // The cases share one capture, so the defaults go back before the next case runs.
        capture->cameraDefault = capture->cameraList[1];
        capture->microphoneDefault = capture->microphoneList[0];
    }
}

TEST_F(ScreenRecorderTest, StartOpensDevicesThenTheScreenAndAFailureStopsWhatHadOpened)
{
    const struct {
        const char* name;
        QString failing;
        std::optional<QString> failure;
    } cases[] = {
        {"everything opens", "", std::nullopt},
        {"a camera that does not open names the devices", "laptop-cam", RecordingCaptureText::devicesDidNotStart},
        {"a display that does not open gives the stream's reason", "Virtual-1",
         QStringLiteral("The source could not be opened.")},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps opened() free of the streams of the case before. It
        // has to be in place before make(), which hands the current one to the engine.
        capture = std::make_shared<FakeMediaCapture>();
        capture->cameraList = {{"laptop-cam", "Laptop camera"}};
        capture->cameraDefault = capture->cameraList[0];
        capture->microphoneList = {{"mic", "Microphone"}};
        capture->microphoneDefault = capture->microphoneList[0];
        capture->failing = c.failing.isEmpty() ? QSet<QString>{} : QSet<QString>{c.failing};
        RecordingCaptureConfiguration configuration = display();
        configuration.camera = configuration.microphone = configuration.systemAudio = true;
        auto engine = make(configuration);
        const auto started = watch(engine->start());
        ASSERT_TRUE(started->wait()) << c.name;
        if (!c.failure) {
            EXPECT_FALSE(started->error) << c.name;
            QStringList kinds;
            // Each entry reads as the numeric value of the kind, a colon and the source, in the
            // order of opening. Reordering the fake's Kind values would change the expected
            // strings.
            for (const auto& opened : capture->opened())
                kinds.append(QString::number(int(opened->kind)) + QLatin1Char(':') + opened->source);
            // Camera, microphone, then the display with the system's sound.
            EXPECT_EQ(kinds, (QStringList{"2:laptop-cam", "3:mic", "0:Virtual-1", "4:"})) << c.name;
            // Index 2 is the display, after the camera and the microphone.
            EXPECT_EQ(capture->opened()[2]->video.size, QSize(1920, 1080)) << c.name;
            const auto stopped = watch(engine->stop());
            ASSERT_TRUE(stopped->wait()) << c.name;
        } else {
            ASSERT_TRUE(started->errorAs<RecordingError>()) << c.name;
            EXPECT_EQ(started->errorAs<RecordingError>()->errorDescription(), *c.failure) << c.name;
            // The start stopped the engine: the writer closed the movie, which held no picture.
            EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/take.capture.mov"))) << c.name;
        }
        // Holds for both outcomes: after a normal stop, and after a failed start, where the camera
        // and microphone had opened before the display refused.
        for (const auto& opened : capture->opened())
            EXPECT_TRUE(opened->stopped) << c.name << " " << opened->source.toStdString();
    }
}

TEST_F(ScreenRecorderTest, CameraTakeHasNoScreenStreamSoundOrPointerMonitor)
{
    capture->failing = {};
    // System audio and pointer hooks are both supplied on purpose, so their absence below is the
    // engine's decision and not a lack of means.
    auto engine = make({.width = 1280,
                        .height = 720,
                        .sourceID = "camera",
                        .systemAudio = true,
                        .camera = true,
                        .sourceFrame = QRectF(0, 0, 1920, 1080)},
                       true);
    // The journal is opened by the constructor: the take is already known before start() is
    // called.
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_TRUE(takes[0].cameraOnly);
    EXPECT_FALSE(takes[0].systemAudio);
    EXPECT_FALSE(engine->activityFocus());
    const auto started = watch(engine->start());
    ASSERT_TRUE(started->wait());
    EXPECT_FALSE(started->error);
    ASSERT_EQ(capture->opened().size(), 1u);
    EXPECT_EQ(capture->opened()[0]->kind, Source::camera);
    EXPECT_FALSE(engine->monitorsPointer());
    ASSERT_TRUE(watch(engine->stop())->wait());
}

TEST_F(ScreenRecorderTest, PointerIsMonitoredOnlyWhereItMapsIntoTheFrame)
{
    pointer.cursor = SystemCursorImage{QSizeF(24, 24), QPointF(4, 4), {picture({48, 48}, Qt::black)}};
    auto mapped = make(display(), true);
    EXPECT_FALSE(mapped->cursorEmbedded());
    ASSERT_TRUE(watch(mapped->start())->wait());
    EXPECT_TRUE(mapped->monitorsPointer());
    // The pointer is left out of the pictures because it is monitored separately. The display is
    // the last stream opened here, as this take asks for no sound.
    EXPECT_FALSE(capture->opened().back()->video.showsCursor);
    ASSERT_TRUE(watch(mapped->stop())->wait());
    EXPECT_FALSE(mapped->monitorsPointer());

    // A window has no display frame: the pointer stays in the pictures and the focus follows
    // the activity instead.
    auto window = make({.filter = RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::window, .windowID = 77},
                        .width = 800,
                        .height = 600},
                       true);
    EXPECT_TRUE(window->cursorEmbedded());
    EXPECT_TRUE(window->activityFocus());
    ASSERT_TRUE(watch(window->start())->wait());
    EXPECT_EQ(capture->opened().back()->source, QStringLiteral("77"));
    EXPECT_TRUE(capture->opened().back()->video.showsCursor);
    ASSERT_TRUE(watch(window->stop())->wait());
}

TEST_F(ScreenRecorderTest, AStopDuringTheStartLeavesNoPointerMonitorBehind)
{
    pointer.cursor = SystemCursorImage{QSizeF(24, 24), QPointF(4, 4), {picture({48, 48}, Qt::black)}};
    auto engine = make(display(), true);
    // Both are issued before either is waited for, so the stop arrives while the start may still
    // be under way. The start still has to complete without an error.
    const auto started = watch(engine->start());
    const auto stopped = watch(engine->stop());
    ASSERT_TRUE(started->wait() && stopped->wait());
    EXPECT_FALSE(started->error);
    EXPECT_FALSE(engine->monitorsPointer());
    // Asks the hooks themselves, so a hook left installed is caught even if the engine says it no
    // longer monitors.
    EXPECT_EQ(pointer.installedCount(), 0);
    for (const auto& opened : capture->opened())
        EXPECT_TRUE(opened->stopped);
}

TEST_F(ScreenRecorderTest, AStreamThatEndsIsReportedOnlyBeforeTheStopBegan)
{
    auto engine = make(display());
    QStringList reports;
    engine->setOnFailure([&](const QString& reason) { reports.append(reason); });
    ASSERT_TRUE(watch(engine->start())->wait());
    // A copy of the stream's callback, so the test can play the part of a source that ends, both
    // before and after the stop has begun.
    const auto ended = capture->opened()[0]->video.onStopped;
    ended(QStringLiteral("The window was closed."));
    EXPECT_EQ(reports, QStringList{QStringLiteral("The window was closed.")});
    const auto stopping = watch(engine->stop());
    // The stop has been asked for but not waited for, so this ending counts as part of the
    // shutdown and must add no second report.
    ended(QStringLiteral("The display went away."));
    ASSERT_TRUE(stopping->wait());
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(ScreenRecorderTest, ARecordedTakeIsFinishedOnceForConcurrentStopsAndPlays)
{
    RecordingCaptureConfiguration configuration = display();
    configuration.systemAudio = true;
    auto engine = make(configuration);
    ASSERT_TRUE(watch(engine->start())->wait());
    record(*engine, Source::display);
    // Two stops in flight at once must share a single finish and give the same duration.
    const auto first = watch(engine->stop());
    const auto second = watch(engine->stop());
    ASSERT_TRUE(first->wait() && second->wait());
    ASSERT_FALSE(first->error);
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_GT(*first->value, 0);
    EXPECT_EQ(journal->finishes, 1);
    // The same five frames that record() waited for must have reached the journal.
    EXPECT_GE(journal->frames, 5);
    // A stop after the end gives the same answer without doing anything again.
    const auto late = watch(engine->stop());
    ASSERT_TRUE(late->wait());
    EXPECT_EQ(*late->value, *first->value);
    EXPECT_EQ(journal->finishes, 1);

    // Probed only after the stop has completed, when the movie has been closed.
    const ProbedMovie movie = ffprobe(dir.path() + QStringLiteral("/take.capture.mov"));
    const auto video = movie.first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(QSize(video->width, video->height), QSize(1920, 1080));
    EXPECT_GE(video->packets, 5);
    const auto sound = movie.first(QStringLiteral("audio"));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sampleRate, 48000);
}
