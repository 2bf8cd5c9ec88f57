#pragma once

#include <QString>

#include <cstdint>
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

// The version of the table below and of every interface that crosses with it. Raise it with
// any change that a module built before it would misread: a field of the table added, moved or
// retyped, a virtual function added to or changed in an interface the module hands over or is
// handed, a record that crosses changed. The program uses a module only when the module was
// built with the same number, so a stale module left installed beside a newer program (or a
// newer one beside an older program) is refused with a sentence instead of being called.
inline constexpr std::uint64_t recordingCaptureModuleVersion = 2;

// What the module gives. Its entry point is `velmo_recording_capture_module`, a function that
// takes nothing and returns the table; that signature never changes.
struct RecordingCaptureModule {
    // recordingCaptureModuleVersion as the module was built. Always first, and as wide as a
    // pointer, so that it can be read from a module of any version, even one whose table
    // began with a function.
    std::uint64_t version;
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

// Opens the module the first time and returns it; null when it cannot be loaded or is of
// another version, with the reason in `error` when given (the sentence a take's start shows).
const RecordingCaptureModule* recordingCaptureModule(std::string* error = nullptr);

// Opens the module file `file` (looked for as Velmo's modules are, then at `buildPath`) each
// time it is called, and checks its table as below. For tests; the program uses the above.
const RecordingCaptureModule* openRecordingCaptureModule(const char* file, const char* buildPath, std::string* error);

// The table a module's entry point gave, checked before anything else of it is used: `table`
// itself when it is of the program's version, else null with the reason in `error`. `file` is
// the module's file name, which the reason names.
const RecordingCaptureModule* checkedRecordingCaptureModule(const RecordingCaptureModule* table,
                                                            const std::string& file, std::string& error);

// Whether the module has been opened in this run (for checks that start-up does not).
bool isRecordingCaptureModuleLoaded();

} // namespace velmo
