#pragma once

#include "RecordingPlayerEngine.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace velmo {

// The answer of a media call: its value, or the sentence that says why there is none; or
// that the call was cancelled through its stop token (no value, no sentence).
template <class T>
struct MediaOutcome {
    std::optional<T> value;
    QString error;
    bool cancelled = false;

    static MediaOutcome success(T made) { return {.value = std::move(made), .error = {}, .cancelled = false}; }
    static MediaOutcome failure(QString sentence) { return {.value = {}, .error = std::move(sentence)}; }
    static MediaOutcome stopped() { return {.value = {}, .error = {}, .cancelled = true}; }
    explicit operator bool() const { return value.has_value(); }
};

// The same for a call that makes something in place (a file) and hands nothing back.
template <>
struct MediaOutcome<void> {
    bool done = false;
    QString error;
    bool cancelled = false;

    static MediaOutcome success() { return {.done = true, .error = {}, .cancelled = false}; }
    static MediaOutcome failure(QString sentence) { return {.done = false, .error = std::move(sentence)}; }
    static MediaOutcome stopped() { return {.done = false, .error = {}, .cancelled = true}; }
    explicit operator bool() const { return done; }
};

// What a movie holds, as a player would find it.
struct RecordingMovieProbe {
    // Seconds, up to the end of the last picture that plays (a take killed while recording
    // is as long as what reached its file, whatever its header says); 0 without a picture.
    double duration = 0;
    // Whether at least one picture decodes: a capture without one cannot be played as a take.
    bool hasVideoFrame = false;
    bool operator==(const RecordingMovieProbe&) const = default;
};

// How far a long call is, 0 to 1; called from the thread the call runs on.
using MediaProgress = std::function<void(double fraction)>;

// The media work outside a take, all of it on FFmpeg inside the recording capture module:
// reading what a movie holds, and (as they arrive) the share-ready MP4, the Studio export and
// render, stills, thumbnails and the player's decoding. Plain values cross, never a QObject
// or an exception: every call answers with an outcome.
//
// Calls block their thread: the program runs them as media jobs (`MediaJobs`, through
// `startMediaCall`), never on the main thread. A long call takes a stop token, which it
// checks where it may stop, and a progress callback. One object serves any number of threads
// at once; the codec threads of one call stay within what it was made with.
class RecordingMediaServices {
public:
    virtual ~RecordingMediaServices() = default;

    // The duration of the movie at `path` and whether a picture of it plays; the reader's
    // sentence when it cannot be read at all (missing, not a movie, damaged beyond its header).
    virtual MediaOutcome<RecordingMovieProbe> probeMovie(const QString& path, std::stop_token stop) = 0;

    // The share-ready MP4 of the take whose capture movie is `source`, written to `destination`
    // within the sharing limit: the take's Studio render when its project applies its effects
    // after recording (`requirePostProcessing`: nothing else will do), else the capture copied
    // or encoded to fit 1920 × 1080. The value is the written file's length in seconds. The
    // source and the Studio folder are never changed; a partial destination is the caller's
    // to remove.
    virtual MediaOutcome<double> makeMP4(const QString& source, const QString& destination, bool requirePostProcessing,
                                         std::stop_token stop, const MediaProgress& progress) = 0;
    // A Studio project (the bytes of its "project.json", its sources in `projectDirectory`)
    // exported with every edit burnt in into the share-ready MP4 `destination`, replaced when
    // there; progress up to 0.85 while rendering, then 1 once the file is in place.
    virtual MediaOutcome<void> exportStudioProject(const QByteArray& project, const QString& projectDirectory,
                                                   const QString& destination, std::stop_token stop,
                                                   const MediaProgress& progress) = 0;

    // ---- The player and the Studio's stills
    // A player of its own: decoding, the Studio composition and the sound on threads of the
    // module, its events through `events` from those threads. Never null.
    virtual std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events events) = 0;
    // The Studio picture of `project` at `seconds`, exactly width × height, RGBA8888 (sRGB); the
    // time is brought within the project (not a time: 0). The project's own sentence when it is
    // not valid or a source cannot be read.
    virtual MediaOutcome<QImage> studioStill(const RecordingStudioProjectText& project, double seconds,
                                             std::stop_token stop) = 0;

    // ---- The cloud cards' pictures
    // The picture of the movie at `path` shown at `seconds`, turned as its track says and
    // scaled down to fit `bound` keeping its shape. With `partial` the file is only the start
    // of the movie: a picture that start does not reach fails (the caller fetches the rest).
    virtual MediaOutcome<QImage> thumbnail(const QString& path, double seconds, QSize bound, bool partial,
                                           std::stop_token stop) = 0;
};

} // namespace velmo
