#pragma once

#include "CaptureBuffers.h"
#include "RecordingClock.h"
#include "RecordingSelectionHook.h"
#include "RecordingTakeJournal.h"
#include "recording/RecordingError.h"

#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace velmo {

// Writes one take's capture movie, its temporary recovery copy: 30 frames a second of H.264
// High composed from the newest picture, then an AAC track for system sound and one for the
// microphone when they are recorded, in 5-second fragments so that an interrupted take still
// plays. It keeps the take's clock, which starts at the first composed frame and stands still
// while the take is paused, and passes the raw sources and the interaction events to the
// take's journal (the Studio capture) when there is one.
//
// Everything runs on the writer's own thread in call order; the public calls return at once,
// `elapsed` and `finish` answer through a future. Composed frames go to the encoder's thread
// in buffers from a pool of six: when all six are still being encoded, a frame is dropped
// rather than queued.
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
        // Finds text selections in the composed frames of a screen take.
        std::shared_ptr<RecordingSelectionHook> selection{};
    };

    // Counts since the take began, readable from any thread.
    struct Statistics {
        qint64 composed = 0; // frames composed and handed to the encoder
        qint64 dropped = 0; // frames dropped because every buffer was in use
        qint64 encoded = 0; // frames the encoder has taken
    };

    enum class Failure {
        videoSetup,
        audioSetup,
        fileCreation,
        videoWrite,
        audioWrite,
        noFrames,
        finalize,
    };
    static constexpr std::array<Failure, 7> allFailures = {
        Failure::videoSetup, Failure::audioSetup, Failure::fileCreation, Failure::videoWrite,
        Failure::audioWrite, Failure::noFrames,   Failure::finalize,
    };
    static QString sentence(Failure failure);

    static constexpr int framesPerSecond = 30;
    static constexpr int poolSize = 6;
    static constexpr double fragmentSeconds = 5;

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
    void recordClick(std::optional<QPointF> point);
    // A left press and its release, which may select text.
    void selectionBegan(std::optional<QPointF> point);
    void selectionEnded(std::optional<QPointF> point, int clickCount, bool dragged);
    // A focus request from the controller: a point to zoom to, or none for the whole frame.
    void focus(std::optional<QPointF> point, double zoom, bool automatic);
    // The camera bubble's corner, such as "bottom-right".
    void setCameraCorner(QString corner);
    void setPaused(bool paused);

    // The take time now, in seconds.
    std::future<double> elapsed();
    // Closes the movie; the take's duration in seconds, or a RecordingError.
    std::future<double> finish();

    // Called on the writer's thread, once per failure while the take runs; composition stops.
    void setOnFailure(std::function<void(const RecordingError&)> onFailure);

    Statistics statistics() const;
    // Waits until everything posted so far has been composed and encoded (for callers that
    // feed faster than real time).
    void waitUntilEncoded();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
