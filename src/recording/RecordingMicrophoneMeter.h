#pragma once

#include "platform/MediaCapture.h"

#include <functional>
#include <optional>

namespace velmo {

// Turns a microphone's sound into the level the setup card's meter shows, 0 (silence) to 1.
// It runs on the microphone stream's thread and reports at most about ten times a second,
// whatever the buffer rate: a buffer that arrives within 0.1 s of the last report is skipped
// without reading its samples.
class RecordingMicrophoneMeter {
public:
    // `now` gives seconds on a monotonic clock (the steady clock unless a test injects one).
    explicit RecordingMicrophoneMeter(std::function<double()> now = {});

    // The level of a buffer, or none when it comes too soon after the last report.
    std::optional<double> receive(const CaptureAudio& audio);

    // The RMS power of the first channel in dBFS; −80 dB for a buffer without samples.
    static double decibels(const CaptureAudio& audio);
    // The linear amplitude amplified four times and capped at 1: speech sits well inside the
    // meter instead of at its bottom.
    static double level(double decibels);

private:
    std::function<double()> m_now;
    double m_lastUpdate = 0;
    bool m_reported = false;
};

} // namespace velmo
