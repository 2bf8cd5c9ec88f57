#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace velmo {

class MediaCapture;
class RecordingEngine;
class RecordingMediaServices;
class RecordingStudioProjects;
class Scheduler;
struct RecordingCaptureConfiguration;

// Recording a take needs FFmpeg (the movie writer and the camera's conversion), PulseAudio,
// V4L2 and the X11 capture: several hundred libraries that most runs never use. They live in
// a module of their own, opened the first time the recording controller is made, and the
// program reaches them only through these interfaces. The module is the program's one door to
// FFmpeg: the capture of a take (`RecordingDesktop`) and every other piece of media work
// (`RecordingMediaServices`) go through it.
//
// What crosses the boundary are plain interfaces the program already defines (MediaCapture,
// RecordingEngine, RecordingMediaServices); no QObject does, since the module holds its own
// copies of the metaobjects (the desktop's pointer hooks therefore stay inside). Making the
// desktop, an engine or the media services never throws out of the module, and neither does a
// media call: they answer with outcomes. The capture and the engine keep their
// own contracts (a listing or a stream fails with MediaCaptureError, a start with
// RecordingError): those exceptions do reach the program, which is sound because the module
// is built with the program by the same compiler against the same shared libstdc++ and
// libgcc_s, and only ever loaded by it.

// The engine made for a take, or the sentence that says why there is none.
struct RecordingEngineOutcome {
    std::unique_ptr<RecordingEngine> engine;
    QString error;
};

// The desktop as a take records it: its capture and, inside, its pointer (for the Studio's
// clicks and cursor) and the take's Studio sources beside the movie. Main thread; it outlives
// every engine it made.
class RecordingDesktop {
public:
    virtual ~RecordingDesktop() = default;
    // The screens, windows, cameras and microphones.
    virtual std::shared_ptr<MediaCapture> capture() = 0;
    // The capture engine of one take on `capture`, writing the movie at `path`.
    virtual RecordingEngineOutcome makeEngine(const RecordingCaptureConfiguration& configuration, const QString& path,
                                              std::shared_ptr<MediaCapture> capture, Scheduler& scheduler) = 0;
};

// What the module gives. Its entry point is `velmo_recording_capture_module`.
struct RecordingCaptureModule {
    // Null only when the desktop cannot be reached at all.
    RecordingDesktop* (*makeDesktop)();
    // The media work outside a take; each call's encoders and decoders use at most
    // `codecThreads` threads. Needs no display. Null only when it cannot be made.
    RecordingMediaServices* (*makeMediaServices)(int codecThreads);
    // How long the movie at `path` plays, in seconds: the end of the last frame the file holds
    // in full (a capture cut short by a kill plays to there), found by a probe that gives up
    // on a damaged file within its bounds. Nothing when the movie holds no frame a player can
    // show (a damaged file among them); throws std::runtime_error when the file cannot be
    // examined (unreadable, or the probe ran out of time).
    std::optional<double> (*movieDuration)(const QString& path);
    // The Studio's project model, which the Studio session opens, restores and saves projects
    // with (on the real file system). Null only when it cannot be made.
    RecordingStudioProjects* (*makeStudioProjects)();
};

// Opens the module the first time and returns it; null when it cannot be loaded, with the
// reason in `error` when given.
const RecordingCaptureModule* recordingCaptureModule(std::string* error = nullptr);

// Whether the module has been opened in this run (for checks that start-up does not).
bool isRecordingCaptureModuleLoaded();

} // namespace velmo
