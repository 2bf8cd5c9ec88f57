// The recording capture module: everything that brings FFmpeg, PulseAudio, V4L2 and the X11
// capture with it (a take, and the media work on movies outside one), opened by the program
// the first time it needs recordings.

#include "MovieMediaServices.h"
#include "ScreenRecorder.h"

#include "media/CameraPictureConverter.h"
#include "media/MediaError.h"
#include "media/MovieFileInput.h"
#include "media/MovieProbe.h"
#include "platform/FileSystem.h"
#include "platform/linux/LinuxMediaCapture.h"
#include "platform/linux/X11PointerHooks.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingError.h"
#include "studio/RecordingStudioDraft.h"
#include "studio/RecordingStudioSelectionHook.h"
#include "studio/RecordingStudioTakeJournal.h"

#include <QFile>

#include <stdexcept>

namespace velmo {

namespace {

class LinuxRecordingDesktop final : public RecordingDesktop {
public:
    // The cameras' pictures are decoded by the media layer, the one place that holds codecs.
    LinuxRecordingDesktop()
        : m_capture(makeDesktopMediaCapture(CameraPictureConverter::factory()))
        , m_pointer(std::make_unique<X11PointerHooks>())
    {}

    std::shared_ptr<MediaCapture> capture() override { return m_capture; }

    RecordingEngineOutcome makeEngine(const RecordingCaptureConfiguration& configuration, const QString& path,
                                      std::shared_ptr<MediaCapture> capture, Scheduler& scheduler) override
    {
        try {
            // A take also writes its editable Studio sources beside the movie.
            ScreenRecorder::Environment environment{
                .capture = std::move(capture),
                .journal = RecordingStudioTakeJournal::factory(FileSystem::real()),
                .selection = RecordingStudioSelectionHook::factory(),
                .pointer = m_pointer->isActive() ? m_pointer.get() : nullptr,
                .scheduler = &scheduler,
            };
            return {.engine = std::make_unique<ScreenRecorder>(configuration, path, std::move(environment)),
                    .error = {}};
        } catch (const RecordingError& error) {
            return {.engine = nullptr, .error = error.errorDescription()};
        } catch (const std::exception& error) {
            return {.engine = nullptr, .error = QString::fromUtf8(error.what())};
        }
    }

private:
    std::shared_ptr<MediaCapture> m_capture;
    // Made and used here only: its metaobject is the module's own.
    std::unique_ptr<X11PointerHooks> m_pointer;
};

RecordingDesktop* makeDesktop()
{
    try {
        return new LinuxRecordingDesktop;
    } catch (...) {
        return nullptr;
    }
}

RecordingMediaServices* makeMediaServices(int codecThreads)
{
    try {
        return new MovieMediaServices(codecThreads);
    } catch (...) {
        return nullptr;
    }
}

std::optional<double> movieDuration(const QString& path)
{
    // Unreadable is not unplayable: such a take is left as it is. So is one whose movie is
    // not a regular file (a link, a FIFO): it is never opened blocking nor followed.
    try {
        FileSystem::openRegularFile(path);
    } catch (const FileError&) {
        throw std::runtime_error("the movie cannot be read");
    }
    try {
        // How long it plays, as its container tells it: a take whose screen stood still at
        // its end lasts to that end.
        const qint64 end = MovieProbe::length(path);
        if (end <= 0)
            return std::nullopt;
        return double(end) / double(mediaTimescale);
    } catch (const UnsafeMovieFile&) {
        throw std::runtime_error("the movie cannot be read");
    } catch (const MediaError& error) {
        if (error.gaveUp())
            throw std::runtime_error("the movie took too long to examine");
        return std::nullopt; // damaged past reading, or no picture in it
    }
}

RecordingStudioProjects* makeStudioProjects()
{
    try {
        return new RecordingStudioProjectModel(FileSystem::real());
    } catch (...) {
        return nullptr;
    }
}

constexpr RecordingCaptureModule module{.version = recordingCaptureModuleVersion,
                                          .makeDesktop = makeDesktop,
                                          .makeMediaServices = makeMediaServices,
                                          .movieDuration = movieDuration,
                                          .makeStudioProjects = makeStudioProjects};

} // namespace

} // namespace velmo

extern "C" __attribute__((visibility("default"))) const velmo::RecordingCaptureModule* velmo_recording_capture_module()
{
    return &velmo::module;
}
