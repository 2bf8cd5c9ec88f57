#pragma once

#include "RecordingStudioCursorSnapshot.h"

#include <QImage>
#include <QList>

namespace velmo {

// What the capture sources hand to a take's writers, by value between threads (QImage and
// QList share their data implicitly). Times are at the media timescale: host-clock times
// (RecordingClock::now()) as the sources deliver them, take time once the writer has retimed
// them for the Studio's journal.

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

// A sampled system cursor: the Studio's cursor snapshot, one type for the writer and the
// sampler.
using CaptureCursor = RecordingStudioCursorSnapshot;

} // namespace velmo
