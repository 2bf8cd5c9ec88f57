#include "ContiguousAudio.h"

#include "CaptureBuffers.h"
#include "media/MediaTime.h"

#include <cmath>

namespace velmo {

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

} // namespace velmo
