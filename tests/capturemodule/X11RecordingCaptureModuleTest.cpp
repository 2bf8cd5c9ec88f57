// The capture module as the program opens it on first use: found where the build put it, on a
// real X display, and answering a take it cannot make with the sentence to show.
#include "platform/MediaCapture.h"
#include "recording/RecordingCaptureConfiguration.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingError.h"
#include "recording/RecordingLibrary.h"

#include "FakeScheduler.h"
#include "PrivateXServer.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <mutex>

using namespace velmo;
using namespace velmo::test;

TEST(X11RecordingCaptureModuleTest, OpensOnFirstUseRecordsTheScreenAndAnswersTakesItCannotMakeWithTheirSentence)
{
    PrivateXServer server;
    if (!server.start(QStringLiteral("1280x720")))
        GTEST_SKIP() << "needs Xvfb";
    qputenv("DISPLAY", server.name());
    qputenv("VELMO_SYNTHETIC_CAMERA", "1");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.capture.mov"));

    EXPECT_FALSE(isRecordingCaptureModuleLoaded());
    std::string error;
    const RecordingCaptureModule* module = recordingCaptureModule(&error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(isRecordingCaptureModuleLoaded());
    const std::unique_ptr<RecordingDesktop> desktop(module->makeDesktop());
    ASSERT_TRUE(desktop);
    const std::shared_ptr<MediaCapture> capture = desktop->capture();
    ASSERT_TRUE(capture);
    EXPECT_FALSE(capture->displays().empty());

    // The capture reads a camera's pictures with the decoder the module hands it: the test
    // camera's bars arrive in colour at the size asked for.
    ASSERT_FALSE(capture->cameras().empty());
    std::mutex mutex;
    QImage picture;
    VideoStreamRequest request;
    request.size = QSize(320, 240);
    request.framesPerSecond = 30;
    request.onFrame = [&](CaptureFrame frame) {
        std::lock_guard lock(mutex);
        picture = std::move(frame.image);
    };
    {
        const std::unique_ptr<CaptureStream> camera = capture->camera(capture->cameras().back().id, request);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return !picture.isNull();
            },
            60000));
        camera->stop();
    }
    ASSERT_EQ(picture.size(), QSize(320, 240));
    int chroma = 0; // a row of the bars holds colours, not only greys
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, 20);
        chroma = std::max(chroma, std::abs(qRed(pixel) - qGreen(pixel)) + std::abs(qGreen(pixel) - qBlue(pixel)));
    }
    EXPECT_GT(chroma, 100);

    // The engine's refusals come back as outcomes, and leave no movie behind.
    RecordingCaptureConfiguration cameraTake;
    cameraTake.width = 1280;
    cameraTake.height = 720;
    cameraTake.camera = true;
    cameraTake.cameraID = QStringLiteral("/dev/velmo-absent-camera");
    const struct {
        const char* name;
        std::shared_ptr<MediaCapture> capture;
        QString failure;
    } cases[] = {
        {"a camera that is not there", capture, RecordingCaptureText::noCamera},
        {"no capture at all", nullptr, RecordingCaptureText::selectSource},
    };
    FakeClock clock;
    FakeScheduler scheduler{clock};
    for (const auto& c : cases) {
        const RecordingEngineOutcome made = desktop->makeEngine(cameraTake, path, c.capture, scheduler);
        EXPECT_EQ(made.engine, nullptr) << c.name;
        EXPECT_EQ(made.error, c.failure) << c.name;
        EXPECT_FALSE(QFile::exists(path)) << c.name;
    }

    // A take of the screen runs in the module from start to stop and leaves the movie with its
    // Studio sources beside it.
    const CaptureDisplay screen = capture->displays().front();
    const RecordingCaptureConfiguration screenTake{
        .filter = RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::display, .displayID = screen.id},
        .width = screen.frame.width(),
        .height = screen.frame.height(),
        .sourceID = QStringLiteral("display-") + screen.id,
        .studio = true};
    RecordingEngineOutcome made = desktop->makeEngine(screenTake, path, capture, scheduler);
    ASSERT_NE(made.engine, nullptr) << made.error.toStdString();
    const auto started = watch(made.engine->start());
    ASSERT_TRUE(started->wait(60000));
    ASSERT_FALSE(started->error);
    // The take's clock starts at the first picture composed; let it run a few of the writer's
    // pictures (30 a second). A loaded machine can take a while to deliver the first one, so
    // wait on the clock, not on a fixed time.
    double taken = 0;
    for (int i = 0; i < 300 && taken < 0.3; ++i) {
        QTest::qWait(100);
        const auto clock = watch(made.engine->elapsed());
        ASSERT_TRUE(clock->wait());
        taken = clock->value.value_or(0);
    }
    EXPECT_GE(taken, 0.3) << "no picture reached the writer";
    const auto stopped = watch(made.engine->stop());
    ASSERT_TRUE(stopped->wait(60000));
    if (const auto failure = stopped->errorAs<RecordingError>())
        ADD_FAILURE() << failure->what();
    EXPECT_FALSE(stopped->error);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_TRUE(QDir(RecordingLibrary::studioDirectory(path)).exists());

    // What start-up asks of a take a kill cut short: how long its movie plays. A file with no
    // picture in it plays not at all; one that cannot be read is not judged.
    ASSERT_TRUE(module->movieDuration);
    const std::optional<double> played = module->movieDuration(path);
    ASSERT_TRUE(played);
    // Within a picture of the length the stop reported: the probe gives the last picture one
    // frame interval of the movie's rate, which a loaded machine lowers to a few a second.
    EXPECT_NEAR(*played, stopped->value.value_or(0), 0.5);
    QFile movie(path);
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    const QByteArray bytes = movie.readAll();
    const struct {
        const char* name;
        QByteArray content;
    } unplayable[] = {
        {"the header alone", bytes.left(bytes.indexOf("moof") - 4)},
        {"not a movie", QByteArrayLiteral("{\"recordings\": []}\n")},
    };
    for (const auto& c : unplayable) {
        const QString file = dir.filePath(QStringLiteral("unplayable.capture.mov"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.name;
        out.write(c.content);
        out.close();
        EXPECT_EQ(module->movieDuration(file), std::nullopt) << c.name;
    }
    EXPECT_THROW(module->movieDuration(dir.filePath(QStringLiteral("gone.capture.mov"))), std::runtime_error);
}
