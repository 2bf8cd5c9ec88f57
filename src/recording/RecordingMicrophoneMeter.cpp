/*
 * Turns microphone buffers into meter levels: receive drops those that come too soon, decibels
 * averages the power of the first channel, and level maps that to the 0 to 1 scale.
 */
#include "RecordingMicrophoneMeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmo {

namespace {

// The shortest time between two reports, in seconds.
constexpr double reportInterval = 0.1;
// What a buffer without a channel to measure counts as.
constexpr double silentDecibels = -80;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

RecordingMicrophoneMeter::RecordingMicrophoneMeter(std::function<double()> now)
    : m_now(now ? std::move(now) : std::function<double()>(steadySeconds))
{}

std::optional<double> RecordingMicrophoneMeter::receive(const CaptureAudio& audio)
{
    const double now = m_now();
    // The flag lets the first buffer through whatever the clock reads; after that, a gap of
    // exactly 0.1 s is still skipped.
    if (m_reported && !(now - m_lastUpdate > reportInterval))
        return std::nullopt;
    m_reported = true;
    m_lastUpdate = now;
    return level(decibels(audio));
}

double RecordingMicrophoneMeter::decibels(const CaptureAudio& audio)
{
    const qsizetype frames = audio.frames();
    if (frames <= 0)
        return silentDecibels;
    double sum = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const double sample = audio.samples[frame * CaptureAudio::channels];
        sum += sample * sample;
    }
    // All-zero samples give minus infinity here, which level turns into 0.
    return 10 * std::log10(sum / double(frames));
}

double RecordingMicrophoneMeter::level(double decibels)
{
    // An RMS of 0.1 is -20 dB and shows as 0.4; the cap is reached at an RMS of 0.25, about -12
    // dB.
    return std::min(4 * std::pow(10.0, decibels / 20), 1.0);
}

} // namespace velmo
