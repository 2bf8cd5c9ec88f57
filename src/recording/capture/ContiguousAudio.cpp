#include "ContiguousAudio.h"

#include "CaptureBuffers.h"
#include "media/MediaTime.h"
#include "media/MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmo {

namespace {

// Silence is written in stretches of at most this many frames.
constexpr qsizetype silenceChunk = 4800;

} // namespace

std::optional<ContiguousAudio::Placement> ContiguousAudio::place(qint64 time, qsizetype frames)
{
    if (frames <= 0)
        return std::nullopt;
    const qint64 end = m_written * mediaTimescale / CaptureAudio::sampleRate;
    const auto offset = qsizetype(std::llround(double(time - end) * CaptureAudio::sampleRate / mediaTimescale));
    Placement placement{.time = end};
    if (offset > toleranceFrames)
        placement.silenceFrames = offset;
    else if (offset < -toleranceFrames)
        placement.skipFrames = -offset;
    if (placement.skipFrames >= frames)
        return std::nullopt;
    m_written += placement.silenceFrames + frames - placement.skipFrames;
    return placement;
}

void ContiguousAudio::write(MovieWriter& movie, int track, const CaptureAudio& sound, const Placement& placement)
{
    qint64 time = placement.time;
    if (placement.silenceFrames > 0) {
        const std::vector<float> silence(
            size_t(std::min(placement.silenceFrames, silenceChunk) * CaptureAudio::channels), 0.0f);
        for (qsizetype left = placement.silenceFrames; left > 0;) {
            const qsizetype n = std::min(left, silenceChunk);
            movie.appendAudio(track, silence.data(), n, time);
            time += n * mediaTimescale / CaptureAudio::sampleRate;
            left -= n;
        }
    }
    movie.appendAudio(track, sound.samples.constData() + placement.skipFrames * CaptureAudio::channels,
                      sound.frames() - placement.skipFrames, time);
}

} // namespace velmo
