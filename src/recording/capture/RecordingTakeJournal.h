#pragma once

#include "CaptureBuffers.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// What the take writer hands to the take's editable Studio sources beside the capture movie:
// the raw frames and sound at take time, the interaction events and the cursor images. The
// Studio capture implements it; the writer calls it on its own thread only, and every call
// may throw RecordingError, which stops the take's composition.
class RecordingTakeJournal {
public:
    // An interaction event at take time (seconds); points are normalised to the captured
    // frame, origin bottom-left, y up.
    struct Event {
        enum class Kind { cursor, click, focus, reset, selection };

        Kind kind = Kind::cursor;
        double time = 0;
        std::optional<QPointF> point{};
        double zoom = 1.65;
        bool automatic = true;
        std::optional<QString> cursorAssetID{};
        // A detected text selection: its lines (normalised, y up) and the luminance of the
        // background they covered; no lines when a selection ends.
        std::optional<std::vector<QRectF>> regions{};
        std::optional<double> backgroundLuminance{};

        bool operator==(const Event&) const = default;
    };

    // The take a journal is opened for: the capture movie it sits beside, the captured frame
    // and what is recorded, with the look the Studio starts the project with.
    struct Take {
        QString capturePath{};
        int width = 0; // pixels
        int height = 0;
        bool cameraOnly = false;
        bool cursorEmbedded = false;
        bool microphone = false;
        bool systemAudio = false;
        bool studio = true; // the Studio frame around the picture
        bool autoZoom = true;
        bool smoothCursor = true;
        double cursorScale = 1.5;
        // The picture source delivers pictures of the capture movie's size (a screen captured
        // at the size it is recorded at): its movie can be the capture movie's copy.
        bool sourceAtMovieSize = false;
    };

    virtual ~RecordingTakeJournal() = default;

    // Where the writer is to write the picture source's movie as a copy of the capture movie
    // (the same pictures and sound, encoded once for both, the microphone's track first), when
    // the journal keeps it so; nothing when the journal writes it from the frames itself.
    virtual std::optional<QString> sourceMovieCopy() const { return std::nullopt; }

    // The picture source (the screen, or the camera of a camera-only take) and the newest
    // camera frame, at take time `time` (media timescale).
    virtual void appendFrame(const CaptureFrame& source, const std::optional<CaptureFrame>& camera, qint64 time) = 0;
    // Sound already moved to take time.
    virtual void appendAudio(const CaptureAudio& sound, bool microphone) = 0;
    virtual void record(const Event& event) = 0;
    // Stores a cursor image; returns the identifier events refer to it by.
    virtual QString storeCursor(const CaptureCursor& cursor) = 0;
    virtual void setCameraCorner(const QString& corner) = 0;
    // The capture movie is complete; `duration` in seconds.
    virtual void finish(double duration) = 0;
};

// Opens a take's journal (throws RecordingError). The capture engine is handed one by the
// feature that builds it, so that recording never names the Studio.
using RecordingTakeJournalFactory =
    std::function<std::unique_ptr<RecordingTakeJournal>(const RecordingTakeJournal::Take&)>;

} // namespace velmo
