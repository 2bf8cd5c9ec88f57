/*
 * Counts the frames on one gapless track and derives every position from that count. place() and
 * padTo() only decide a position and advance the count, while write() does the appending and keeps
 * no state. Each placement is therefore written once, in the order it was made, or the count and
 * the movie's track part ways.
 */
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

qint64 timeOfFrame(qint64 frame)
{
    return frame * mediaTimescale / CaptureAudio::sampleRate;
}

} // namespace

std::optional<ContiguousAudio::Placement> ContiguousAudio::place(qint64 time, qsizetype frames)
{
    if (frames <= 0)
        return std::nullopt;
    const auto offset =
        qsizetype(std::llround(double(time - timeOfFrame(m_written)) * CaptureAudio::sampleRate / mediaTimescale));
    Placement placement{.time = timeOfFrame(m_written)};
    // With 48,000 frames on the track, a stretch stamped 1.04 s is 1,920 frames ahead and is
    // joined on directly; one stamped 1.06 s is 2,880 ahead and gets all 2,880 as silence. The
    // very first stretch has no tolerance. A negative offset, sound stamped before the track's
    // end, adds nothing.
    if (offset > (m_started ? gapFrames : 0))
        placement.silenceFrames = offset;
    m_started = true;
    m_written += placement.silenceFrames + frames;
    return placement;
}

std::optional<ContiguousAudio::Placement> ContiguousAudio::padTo(qint64 end)
{
    const auto missing = qsizetype(std::llround(double(end - timeOfFrame(m_written)) * CaptureAudio::sampleRate / mediaTimescale));
    if (missing <= 0)
        return std::nullopt;
    Placement placement{.time = timeOfFrame(m_written), .silenceFrames = missing};
    m_started = true;
    m_written += missing;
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
    if (sound.frames() > 0)
        movie.appendAudio(track, sound.samples.constData(), sound.frames(), time);
}

} // namespace velmo
