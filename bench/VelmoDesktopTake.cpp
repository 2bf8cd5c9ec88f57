// One take of the desktop as Velmo records it, in a process of its own so that a benchmark
// can read its CPU time and peak memory apart from its own: the first display of $DISPLAY
// through the capture engine, with the microphone and the system sound of the sound server
// ($PULSE_SERVER) and the take's Studio sources beside the movie, for a number of seconds.
//
//   VelmoDesktopTake <movie path> <seconds> [--camera] [--movie-only]
//
// --camera records the camera as well (VELMO_SYNTHETIC_CAMERA=1 offers the synthetic one);
// --movie-only writes the capture movie without the Studio sources, to see what they cost.
// Exits 0 once the take is stopped and its files are closed, 1 with the reason otherwise.
#include "capturemodule/ScreenRecorder.h"
#include "common/AsyncOutcome.h"
#include "media/CameraPictureConverter.h"
#include "platform/FileSystem.h"
#include "platform/linux/LinuxMediaCapture.h"
#include "recording/RecordingCaptureConfiguration.h"
#include "recording/RecordingError.h"
#include "studio/RecordingStudioTakeJournal.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace velmo;

namespace {

QCoro::Task<> record(ScreenRecorder& recorder, int seconds, int& status)
{
    try {
        co_await recorder.start();
        co_await QCoro::sleepFor(std::chrono::seconds(seconds));
        co_await recorder.stop();
        status = 0;
    } catch (const RecordingError& error) {
        std::fprintf(stderr, "the take failed: %s\n", qPrintable(error.errorDescription()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the take failed: %s\n", error.what());
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: VelmoDesktopTake <movie path> <seconds> [--camera] [--movie-only]\n");
        return 2;
    }
    const std::shared_ptr<MediaCapture> capture = makeDesktopMediaCapture(CameraPictureConverter::factory());
    const std::vector<CaptureDisplay> displays = capture->displays();
    if (displays.empty()) {
        std::fprintf(stderr, "no display to record\n");
        return 1;
    }
    RecordingCaptureConfiguration configuration;
    configuration.filter = RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::display,
                                                  .displayID = displays.front().id,
                                                  .windowID = 0};
    configuration.width = displays.front().frame.width();
    configuration.height = displays.front().frame.height();
    configuration.sourceID = QStringLiteral("display-") + displays.front().id;
    configuration.systemAudio = true;
    configuration.microphone = true;
    configuration.camera = arguments.contains(QStringLiteral("--camera"));
    int status = 1;
    try {
        ScreenRecorder::Environment environment{.capture = capture};
        if (!arguments.contains(QStringLiteral("--movie-only")))
            environment.journal = RecordingStudioTakeJournal::factory(FileSystem::real());
        ScreenRecorder recorder(configuration, arguments[1], std::move(environment));
        QTimer::singleShot(0, &app, [&] { startDetached(record(recorder, arguments[2].toInt(), status)); });
        app.exec();
    } catch (const RecordingError& error) {
        std::fprintf(stderr, "the take cannot start: %s\n", qPrintable(error.errorDescription()));
    }
    return status;
}
