#pragma once

#include <QImage>
#include <QList>

namespace velmo {

// The pictures and sound a take's capture hands to its writers, by value between threads
// (implicit sharing, never raw pointers). Times are take time in 600,000ths of a second, the media timescale.

// One picture: BGRA (QImage::Format_ARGB32_Premultiplied) shown from `time` on.
struct CaptureFrame {
    QImage image;
    qint64 time = 0;
};

// A run of sound: interleaved stereo float samples at 48 kHz starting at `time`.
struct CaptureAudio {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    QList<float> samples;
    qint64 time = 0;

    // Sample frames (one sample per channel); a trailing half frame does not count.
    qsizetype frames() const { return samples.size() / channels; }
};

} // namespace velmo
