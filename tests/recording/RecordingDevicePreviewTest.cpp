// The setup's live camera and microphone on a scripted capture: which streams a device choice
// opens, the sentences it fails with, the meter's level and pace, and requests that overtake
// each other.
#include "recording/RecordingDevicePreview.h"

#include "common/SharedFlight.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMicrophoneMeter.h"

#include "FakeCaptureDevices.h"
#include "FakeMediaCapture.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace velmo;
using test::FakeMediaCapture;
using Device = RecordingDevicePreview::Device;
using Stream = FakeMediaCapture::Kind;

namespace {

// Stereo buffer of `frames` frames whose first channel is `first(i)`; the second channel is
// loud, so a meter that reads it shows.
CaptureAudio buffer(qsizetype frames, const std::function<double(qsizetype)>& first)
{
    CaptureAudio audio;
    for (qsizetype i = 0; i < frames; ++i) {
        audio.samples.append(float(first(i)));
        audio.samples.append(1.0f);
    }
    return audio;
}

CaptureAudio sine(double rmsDecibels, qsizetype frames = 4800)
{
    const double amplitude = std::pow(10.0, rmsDecibels / 20) * std::numbers::sqrt2;
    return buffer(frames, [&](qsizetype i) {
        return amplitude * std::sin(2 * std::numbers::pi * 440 * double(i) / CaptureAudio::sampleRate);
    });
}

void deliverQueued()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Runs the event loop until `done` holds (a job on the preview's queue has come back).
bool deliverUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The error a configuration threw, or "" when it ended without one.
// (QCoro::waitFor never returns from a task that throws: the failure is caught inside.)
QCoro::Task<QString> failureText(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const RecordingError& error) {
        co_return error.errorDescription();
    }
    co_return QString();
}

QString previewFailure(QCoro::Task<> task)
{
    return QCoro::waitFor(failureText(std::move(task)));
}

class RecordingDevicePreviewTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordingDevicePreview> make(RecordingDevicePreview::Options options = {})
    {
        if (!options.now)
            options.now = [this] { return now; };
        return std::make_unique<RecordingDevicePreview>(capture, std::move(options));
    }

    std::shared_ptr<FakeMediaCapture> capture = test::fakeCaptureWithDevices();
    double now = 100;
};

} // namespace

TEST(RecordingMicrophoneMeterTest, TheLevelIsTheFirstChannelsAmplitudeAmplifiedAndCapped)
{
    struct Case {
        const char* name;
        CaptureAudio audio;
        double level;
        double tolerance;
    };
    const Case cases[] = {
        {"0 dBFS", buffer(480, [](qsizetype) { return 1.0; }), 1.0, 1e-9},
        {"-20 dBFS", buffer(480, [](qsizetype) { return 0.1; }), 0.4, 1e-6},
        {"-40 dBFS", buffer(480, [](qsizetype) { return -0.01; }), 0.04, 1e-6},
        {"-20 dBFS RMS sine", sine(-20), 0.40, 0.02},
        {"silence", buffer(480, [](qsizetype) { return 0.0; }), 0.0, 0.0},
        {"no samples", CaptureAudio{}, 0.0004, 1e-9},
    };
    for (const Case& c : cases) {
        RecordingMicrophoneMeter meter([] { return 1.0; });
        const std::optional<double> level = meter.receive(c.audio);
        ASSERT_TRUE(level) << c.name;
        EXPECT_NEAR(*level, c.level, c.tolerance) << c.name;
    }
}

TEST(RecordingMicrophoneMeterTest, ReportsAtMostTenTimesASecondWhateverTheBufferRate)
{
    // Times a binary fraction can hold exactly, so that "exactly 0.1 s" is exact.
    double now = 0;
    RecordingMicrophoneMeter meter([&] { return now; });
    const CaptureAudio audio = sine(-20, 480);
    ASSERT_TRUE(meter.receive(audio));
    now += 0.1;
    EXPECT_FALSE(meter.receive(audio)) << "exactly 0.1 s after the last report";
    now += 0.001;
    EXPECT_TRUE(meter.receive(audio));

    // A second of 10 ms buffers.
    int reports = 0;
    for (int i = 0; i < 100; ++i) {
        now += 0.01;
        reports += meter.receive(audio) ? 1 : 0;
    }
    EXPECT_LE(reports, 10);
    EXPECT_GE(reports, 8);
}

TEST_F(RecordingDevicePreviewTest, AChoiceOpensItsDevicesOrFailsWithItsSentence)
{
    const QString cam = capture->cameraList.front().id;
    const QString mic = capture->microphoneList.front().id;
    struct Case {
        const char* name;
        bool camera;
        bool microphone;
        QString cameraID;
        std::function<void(FakeMediaCapture&)> script;
        QString failure;
        bool ready;
        int cameraStreams;
        int microphoneStreams;
        QString openedCamera = {};
    };
    const Case cases[] = {
        {"both off", false, false, {}, {}, {}, false, 0, 0},
        {"default camera and microphone", true, true, {}, {}, {}, true, 1, 1, cam},
        {"a chosen camera",
         true,
         false,
         capture->cameraList.back().id,
         {},
         {},
         true,
         1,
         0,
         capture->cameraList.back().id},
        {"microphone only", false, true, {}, {}, {}, false, 0, 1},
        {"a chosen camera that is gone, though another is there",
         true,
         true,
         QStringLiteral("/dev/v4l/by-id/gone"),
         {},
         RecordingDevicePreview::missingMessage(Device::camera),
         false,
         0,
         0},
        {"no default camera",
         true,
         false,
         {},
         [](FakeMediaCapture& c) { c.cameraDefault.reset(); },
         RecordingDevicePreview::missingMessage(Device::camera),
         false,
         0,
         0},
        {"no microphone",
         false,
         true,
         {},
         [](FakeMediaCapture& c) { c.microphoneDefault.reset(); },
         RecordingDevicePreview::missingMessage(Device::microphone),
         false,
         0,
         0},
        {"camera refused",
         true,
         true,
         {},
         [](FakeMediaCapture& c) { c.cameraAllowed = false; },
         RecordingDevicePreview::accessMessage(Device::camera),
         false,
         0,
         0},
        {"microphone refused",
         true,
         true,
         {},
         [](FakeMediaCapture& c) { c.microphoneAllowed = false; },
         RecordingDevicePreview::accessMessage(Device::microphone),
         false,
         0,
         0},
        {"the camera will not open",
         true,
         true,
         {},
         [cam](FakeMediaCapture& c) { c.failing.insert(cam); },
         RecordingDevicePreview::startMessage(),
         false,
         0,
         0},
        {"the microphone will not open",
         true,
         true,
         {},
         [mic](FakeMediaCapture& c) { c.failing.insert(mic); },
         RecordingDevicePreview::startMessage(),
         false,
         0,
         0},
    };
    for (const Case& c : cases) {
        capture = test::fakeCaptureWithDevices();
        if (c.script)
            c.script(*capture);
        auto preview = make();
        EXPECT_EQ(previewFailure(preview->configure(c.camera, c.microphone, c.cameraID, {})), c.failure) << c.name;
        EXPECT_EQ(preview->ready(), c.ready) << c.name;
        EXPECT_EQ(capture->openCount(Stream::camera), c.cameraStreams) << c.name;
        EXPECT_EQ(capture->openCount(Stream::microphone), c.microphoneStreams) << c.name;
        if (!c.openedCamera.isEmpty()) {
            ASSERT_FALSE(capture->opened().empty()) << c.name;
            EXPECT_EQ(capture->opened().front()->source, c.openedCamera) << c.name;
        }
        // A failed choice is applied again when asked again, not taken as already done.
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(previewFailure(preview->configure(c.camera, c.microphone, c.cameraID, {})), c.failure) << c.name;
        }
    }
}

TEST_F(RecordingDevicePreviewTest, LevelsAndPicturesArriveAndTheSameChoiceKeepsThemRunning)
{
    auto preview = make();
    ASSERT_EQ(previewFailure(preview->configure(true, true, {}, {})), QString());
    capture->sendAudio(Stream::microphone, sine(-20).samples);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    capture->sendFrame(Stream::camera, picture);
    deliverQueued();
    EXPECT_NEAR(preview->level(), 0.40, 0.02);
    EXPECT_EQ(preview->session().latest(), picture);

    // The same choice again changes nothing: the streams stay open, the level stays.
    const size_t opened = capture->opened().size();
    ASSERT_EQ(previewFailure(preview->configure(true, true, {}, {})), QString());
    EXPECT_EQ(capture->opened().size(), opened);
    EXPECT_EQ(capture->openCount(Stream::camera), 1);
    EXPECT_NEAR(preview->level(), 0.40, 0.02);

    // Another choice stops the old streams before opening the new ones.
    ASSERT_EQ(previewFailure(preview->configure(false, true, {}, {})), QString());
    EXPECT_EQ(capture->openCount(Stream::camera), 0);
    EXPECT_EQ(capture->openCount(Stream::microphone), 1);
    EXPECT_FALSE(preview->ready());
    EXPECT_EQ(preview->level(), 0.0);
}

TEST_F(RecordingDevicePreviewTest, AfterAStopALevelOfTheOldChoiceIsDropped)
{
    auto preview = make();
    ASSERT_EQ(previewFailure(preview->configure(false, true, {}, {})), QString());
    // The level is on its way to the main thread when the stop comes.
    capture->sendAudio(Stream::microphone, sine(-20).samples);
    QCoro::waitFor(preview->stop());
    deliverQueued();
    EXPECT_EQ(preview->level(), 0.0);
    EXPECT_EQ(capture->openCount(Stream::microphone), 0);
    EXPECT_FALSE(preview->ready());
}

TEST_F(RecordingDevicePreviewTest, AnOverlappingRequestWinsAndTheOlderEndsQuietly)
{
    // The first request waits at its camera access question; the newer one answers at once.
    SharedFlight<bool> gate;
    SharedFlight<bool>* waiting = &gate;
    int asked = 0;
    auto preview = make({.requestAccess = [&](Device) -> QCoro::Task<bool> {
        if (++asked == 1)
            co_await waiting->wait();
        co_return true;
    }});
    const QString other = capture->cameraList.back().id;
    // The first request waits at its question when the second comes.
    QCoro::Task<> firstRequest = preview->configure(true, false, {}, {});
    ASSERT_TRUE(deliverUntil([&] { return asked == 1; }));
    QCoro::waitFor(preview->configure(true, false, other, {}));
    gate.succeed(true);
    EXPECT_EQ(previewFailure(std::move(firstRequest)), QString()) << "an outdated request ends without error";
    EXPECT_TRUE(preview->ready());
    EXPECT_EQ(capture->openCount(Stream::camera), 1);
    ASSERT_FALSE(capture->opened().empty());
    EXPECT_EQ(capture->opened().back()->source, other);

    // A stop overtakes a request still waiting for its access question the same way.
    asked = 0;
    SharedFlight<bool> held;
    waiting = &held;
    QCoro::Task<> third = preview->configure(true, true, {}, {});
    ASSERT_TRUE(deliverUntil([&] { return asked == 1; }));
    QCoro::waitFor(preview->stop());
    held.succeed(true);
    EXPECT_EQ(previewFailure(std::move(third)), QString());
    EXPECT_FALSE(preview->ready());
    EXPECT_EQ(capture->openCount(Stream::camera) + capture->openCount(Stream::microphone), 0);
}
