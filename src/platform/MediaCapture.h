#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmo {

// What a take can record and the streams that deliver it: the screens and windows of the
// desktop, cameras, microphones and the sound the computer plays. On Linux they are XRandR
// outputs and EWMH client windows captured through the Composite extension, V4L2 capture
// nodes and PulseAudio sources (platform/linux/); tests put synthetic sources behind the
// same interfaces.

// A picture from the screen or the camera: BGRA (Format_ARGB32_Premultiplied or RGB32),
// y-down, any size. `time` is at the media timescale on the clock the stream was given.
struct CaptureFrame {
    QImage image{};
    qint64 time = 0;
};

// A stretch of sound: interleaved float samples at 48 kHz stereo (a source resamples what it
// reads to that). `time` is that of the first sample: a source anchors its first stretch to
// the clock once and times every later one by the samples delivered before it, so stretches
// follow one another exactly however late or in whatever bursts they arrive.
struct CaptureAudio {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    QList<float> samples{}; // channels × frames values
    qint64 time = 0;
    // Silence standing in for sound the server reported lost (an overrun): it keeps the
    // samples after it in their place.
    bool gap = false;

    qsizetype frames() const { return samples.size() / channels; }
};

// A screen as the capture sees it. `frame` is in global desktop pixels, y-down.
struct CaptureDisplay {
    QString id{}; // the XRandR output name, equal to QScreen::name()
    QRect frame{};
};

// A top-level window of another application, before any listing rule is applied.
struct CaptureWindow {
    quint64 id = 0; // the X window id
    qint64 pid = 0; // 0 when the window does not say
    QString title{};
    QString owner{}; // the application's name: WM_CLASS, else /proc/<pid>/comm
    QRect frame{}; // global desktop pixels, y-down, without the window manager's frame
    bool onScreen = true;
};

// A camera or a microphone.
struct CaptureDevice {
    QString id{}; // stable across runs: the V4L2 node's by-id path or the Pulse source name
    QString name{}; // what the user sees
};

// Thrown by the backend when a stream cannot be opened; `what()` is a sentence for the log
// or, where the caller has none of its own, for the user.
class MediaCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One running source. Callbacks arrive on a thread of the stream's own; `onFrame` or
// `onAudio` never after stop() has returned. `onStopped` reports a stream that ended by
// itself (the window closed, the device was unplugged), at most once, never after stop().
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual void stop() = 0;
};

struct VideoStreamRequest {
    QSize size{}; // the pictures are scaled to this size (even, at least 2×2)
    int framesPerSecond = 30;
    bool showsCursor = true; // the pointer drawn into the pictures
    std::function<qint64()> clock{}; // stamps each frame
    std::function<void(CaptureFrame)> onFrame{};
    std::function<void(const QString& reason)> onStopped{};
};

struct AudioStreamRequest {
    std::function<qint64()> clock{};
    std::function<void(CaptureAudio)> onAudio{};
    std::function<void(const QString& reason)> onStopped{};
};

class MediaCapture {
public:
    virtual ~MediaCapture() = default;

    // Whether the desktop can be captured at all (on X11: a usable display).
    virtual bool screenAccess() const = 0;
    virtual std::vector<CaptureDisplay> displays() const = 0;
    // Top-level windows front to back; Velmo's own are included (the listing rules drop them).
    virtual std::vector<CaptureWindow> windows() const = 0;

    // Whether the camera or the microphone may be used (the device node opens, the sound
    // server answers). Tests inject refusals.
    virtual bool cameraAccess() const = 0;
    virtual bool microphoneAccess() const = 0;
    virtual std::vector<CaptureDevice> cameras() const = 0;
    virtual std::vector<CaptureDevice> microphones() const = 0;
    // The system's default device, if there is one.
    virtual std::optional<CaptureDevice> defaultCamera() const = 0;
    virtual std::optional<CaptureDevice> defaultMicrophone() const = 0;

    // Windows left out of display pictures (Velmo's notch strip, camera bubble and dashboard),
    // read by display streams for every picture.
    virtual void setExcludedWindows(std::function<std::vector<quint64>()> excluded) = 0;
    // Those windows as they are now; the Studio's pointer monitor leaves clicks on them out of
    // a take.
    virtual std::vector<quint64> excludedWindows() const = 0;

    // Throw MediaCaptureError.
    virtual std::unique_ptr<CaptureStream> display(const QString& displayID, VideoStreamRequest request) = 0;
    virtual std::unique_ptr<CaptureStream> window(quint64 windowID, VideoStreamRequest request) = 0;
    // A camera delivers its own size when `request.size` is empty. V4L2 is exclusive: one
    // stream per camera at a time.
    virtual std::unique_ptr<CaptureStream> camera(const QString& deviceID, VideoStreamRequest request) = 0;
    virtual std::unique_ptr<CaptureStream> microphone(const QString& deviceID, AudioStreamRequest request) = 0;
    // What the computer plays (the default sink's monitor), this process's own playback left out.
    virtual std::unique_ptr<CaptureStream> systemAudio(AudioStreamRequest request) = 0;
};

} // namespace velmo
