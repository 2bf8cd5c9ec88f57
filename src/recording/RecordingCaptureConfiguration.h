#pragma once

#include "RecordingSources.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace velmo {

// What the screen stream of a take captures: one display or one window.
struct RecordingCaptureTarget {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    QString displayID{}; // the output name
    quint64 windowID = 0; // the X window id

    bool operator==(const RecordingCaptureTarget&) const = default;
};

// The devices and Studio choices a start request carries.
struct RecordingCaptureOptions {
    bool systemAudio = false;
    bool microphone = false;
    bool camera = false;
    QString cameraID{}; // "" is the system's default device
    QString microphoneID{};
    bool studio = true;
    bool autoZoom = true;
    bool smoothCursor = true;
    double cursorScale = 1.5;

    bool operator==(const RecordingCaptureOptions&) const = default;
};

// Everything a take is started from. Kept while the take runs, so that starting over records
// exactly the same again.
struct RecordingCaptureConfiguration {
    std::optional<RecordingCaptureTarget> filter{}; // none: a camera-only take
    int width = 0; // requested pixels; the engine scales them down to what it records
    int height = 0;
    QString sourceID{}; // the choice the take was started with
    bool systemAudio = false;
    bool microphone = false;
    bool camera = false;
    QString cameraID{};
    QString microphoneID{};
    bool studio = true;
    bool autoZoom = true;
    // The captured display's frame in the pointer's desktop coordinates (y up); none unless
    // the take records one whole display that is still attached.
    std::optional<QRectF> sourceFrame{};
    bool smoothCursor = true;
    double cursorScale = 1.5;

    bool operator==(const RecordingCaptureConfiguration&) const = default;

    // Builds a take's configuration from the choice. A camera take records the camera at
    // 1280×720 without a screen; otherwise `listed` (the listed or picked entry) decides, and
    // without one it throws RecordingError "Select a screen or window first.". `displays` are
    // the screens attached now, for the frame of a recorded display.
    static RecordingCaptureConfiguration build(bool cameraTake, const RecordingSource* listed,
                                               const QString& selectedSource, const RecordingCaptureOptions& options,
                                               const std::vector<CaptureDisplay>& displays);
    // A display's frame in desktop coordinates with y upward: X11's y-down desktop mirrored
    // about the root window's height, which spans every output.
    static QRectF desktopFrame(const QRect& frame, const std::vector<CaptureDisplay>& displays);
};

} // namespace velmo
