#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace velmo {

// What the capture sources hand to a take's writers, by value between threads (QImage and
// QList share their data implicitly). Times are host-clock times at the media timescale
// (RecordingClock::now()), the clock the take's timeline is kept on.

// A picture from the screen or the camera: BGRA (Format_ARGB32_Premultiplied or RGB32),
// y-down, any size.
struct CaptureFrame {
    QImage image{};
    qint64 time = 0;
};

// A stretch of sound: interleaved float samples. The take's writers take 48 kHz stereo only;
// a capture source delivers that (resampling, where needed, is the source's work).
struct CaptureAudio {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    QList<float> samples{}; // channels × frames values
    qint64 time = 0; // of the first sample

    qsizetype frames() const { return samples.size() / channels; }
};

// A sampled system cursor: its PNG bytes, its size in points and its hot spot from the
// top-left corner, identified by a SHA-256 of its bytes and geometry (64 lower-case hex digits).
struct CaptureCursor {
    QString id{};
    QByteArray png{};
    QSizeF size{};
    QPointF hotspot{};

    bool operator==(const CaptureCursor&) const = default;
};

} // namespace velmo
