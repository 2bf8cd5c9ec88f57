#pragma once

#include "CaptureBuffers.h"
#include "RecordingClock.h"
#include "RecordingSelectionHook.h"
#include "RecordingTakeJournal.h"
#include "recording/RecordingError.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace velmo {

// Writes one take's capture movie, its temporary recovery copy: 30 frames a second of H.264
// High composed from the newest picture, then an AAC track for system sound and one for the
// microphone when they are recorded. Key frames come at least every 2 s of take time whatever
// the frame rate, and each starts a fragment that reaches the disk at once, so a take killed at
// any moment plays to within about 2 s of the kill. It keeps the take's clock, which starts at
// the first composed frame and stands still while the take is paused, and passes the raw
// sources and the interaction events to the take's journal (the Studio capture) when there is one.
// Where the journal's source movie holds the very pictures of the capture movie (a screen
// recorded at its own size), the writer writes it too, from the same encoding: one encoder
// and one colour conversion for both files.
//
// Everything runs on the writer's own thread in call order; the public calls return at once,
// `elapsed` and `finish` answer through a future. Nothing slower than a frame runs there: the
// encoder and the text-selection detector have threads of their own. Only the newest picture of each source is
// kept (a new one replaces it, however busy the writer is). A picture of the movie's size goes
// to the encoder's thread as it is; another is scaled into a buffer of a pool. Only so many
// frames are with the encoder at once (framesInFlight, fewer of larger pictures): past that a
// frame is dropped rather than queued.
//
// Sound is placed by its time stamps, which the sources count in samples: a stretch that
// arrives late (a source that delivers in bursts) still lands where it was recorded, the parts
// recorded before the take, during a pause or after its end are cut sample by sample, and
// nothing else of it is dropped. Each track is padded with silence to the take's end.
class RecordingWriter {
public:
    struct Configuration {
        QString path{};
        int width = 0; // output size in pixels, even
        int height = 0;
        bool systemAudio = false;
        bool microphone = false;
        bool cameraOnly = false; // the camera picture is the movie's picture
        bool activityFocus = false; // pointer positions cannot be mapped into the frame
        bool cursorEmbedded = false; // the pointer is part of the captured pictures
    };

    struct Options {
        std::shared_ptr<RecordingClock> clock = RecordingClock::steady();
        std::shared_ptr<RecordingTakeJournal> journal{};
        // Called on the encoder's thread before each frame is encoded.
        std::function<void()> beforeEncodingFrame{};
        // Finds text selections in the pictures of a screen take, on a thread of its own.
        std::shared_ptr<RecordingSelectionHook> selection{};
        // How the movie's bytes reach the disk (MovieWriter::Settings::write); tests fill it.
        std::function<qint64(int fd, const char* data, qint64 size)> movieWrite{};
    };

    // Counts since the take began, readable from any thread.
    struct Statistics {
        qint64 composed = 0; // frames composed and handed to the encoder
        qint64 dropped = 0; // frames dropped because every buffer was in use
        qint64 encoded = 0; // frames the encoder has taken
        qint64 gapFrames = 0; // sound frames the sources filled with silence for what the server lost
    };

    enum class Failure {
        videoSetup,
        audioSetup,
        fileCreation,
        videoWrite,
        audioWrite,
        noFrames,
        finalize,
        storageLimit, // the disk (or the largest file allowed) is full
    };
    static constexpr std::array<Failure, 8> allFailures = {
        Failure::videoSetup, Failure::audioSetup, Failure::fileCreation, Failure::videoWrite,
        Failure::audioWrite, Failure::noFrames,   Failure::finalize,     Failure::storageLimit,
    };
    static QString sentence(Failure failure);

    static constexpr int framesPerSecond = 30;
    // How many frames of this size may be with the encoder at once: as many as fit in 24 MiB,
    // from 2 to 6 (three of 1920 × 1080).
    static int framesInFlight(QSize size);
    // The most take time between key frames, each of which starts a fragment: a kill loses at
    // most the fragment being written, and a slow machine's encoder lag on top, so a second
    // keeps the loss within about 2 s even when the writer runs behind.
    static constexpr double keyFrameSeconds = 1;

    // Creates the movie and starts writing it at take time zero. Throws RecordingError.
    RecordingWriter(const Configuration& configuration, Options options);
    explicit RecordingWriter(const Configuration& configuration);
    // An unfinished take is closed as it stands.
    ~RecordingWriter();

    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Starts composing at 30 Hz on the take's clock, the first tick at once.
    void startClock();
    // The newest pictures; each tick composes from the newest one.
    void setScreen(CaptureFrame frame);
    void setCamera(CaptureFrame frame);
    void appendAudio(CaptureAudio sound, bool microphone);

    // Events and pauses take their time from the moment of the call.
    // A pointer sample: normalised point (absent outside the frame) and, when the cursor's
    // look changed, its image.
    void recordPointer(std::optional<QPointF> point, std::optional<CaptureCursor> cursor = std::nullopt);
    // `ago`, here and below: how long before the call the button changed.
    void recordClick(std::optional<QPointF> point, std::chrono::nanoseconds ago = {});
    // A left press and its release, which may select text.
    void selectionBegan(std::optional<QPointF> point, std::chrono::nanoseconds ago = {});
    void selectionEnded(std::optional<QPointF> point, int clickCount, bool dragged, std::chrono::nanoseconds ago = {});
    // A focus request from the controller: a point to zoom to, or none for the whole frame.
    void focus(std::optional<QPointF> point, double zoom, bool automatic);
    // The camera bubble's corner, such as "bottom-right".
    void setCameraCorner(QString corner);
    void setPaused(bool paused);

    // Waits until the take's first picture is composed, or `limit` has passed: on a busy
    // machine the grab's first picture can come after the user already chose Stop, and a take
    // ended before it would hold no picture at all. False at once for a take whose clock never
    // started (a stop while its sources were opening), since no picture is composed for it.
    bool waitForFirstPicture(std::chrono::milliseconds limit);
    // The take time now, in seconds.
    std::future<double> elapsed();
    // Ends the take now: no frame is composed after this moment, while sound recorded before
    // it is still taken as it arrives. finish() does it when nothing did before.
    void endTake();
    // After endTake(): waits until every sound track has delivered what was recorded up to the
    // end, or `limit` has passed (a source that delivers in bursts hands over its last one late).
    // False when it gave up.
    bool waitForSound(std::chrono::milliseconds limit);
    // Closes the movie; the take's duration in seconds, or a RecordingError. A take stopped by
    // a full disk keeps what reached the file and yields its length.
    std::future<double> finish();

    // Called on the writer's thread, once per failure while the take runs; composition stops.
    void setOnFailure(std::function<void(const RecordingError&)> onFailure);

    Statistics statistics() const;
    // Waits until everything posted so far has been composed and encoded, and the selection
    // detector has looked at it (for callers that feed faster than real time).
    void waitUntilEncoded();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
