/*
 * Maps times in a take to places on a track, and a place back to a block. The hit test measures
 * with the same function that gives the drawn place and width, so a block widened to the minimum
 * can be hit over all of that width.
 */
#include "StudioTimelineGeometry.h"

#include "recording/VelmoRecording.h"

#include <algorithm>
#include <cmath>

namespace velmo::StudioTimelineGeometry {

namespace {

constexpr double minimumBlockWidth = 6;

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

} // namespace

double extent(double duration)
{
    // A NaN duration fails the comparison and so also gives 0.01.
    return duration >= 0.01 ? duration : 0.01;
}

Block block(const StudioTimelineEvent& event, double duration, double trackWidth)
{
    const double d = extent(duration);
    const double w = std::max(finiteOrZero(trackWidth), 0.0);
    // For a 10 s take on a 200 point track, 3 to 6 s gives x 60 and width 60; 9.9 to 10 s gives x
    // 198 and width 6, ending at 204. Values that are not finite become 0 first, because clamping
    // would let NaN through.
    const double share = std::clamp(finiteOrZero((event.end - event.start) / d), 0.0, 1.0);
    const double place = std::clamp(finiteOrZero(event.start / d), 0.0, 1.0);
    return {place * w, std::max(share * w, minimumBlockWidth)};
}

QString tooltip(const QString& lane, const StudioTimelineEvent& event)
{
    return lane + QStringLiteral(" from ") + VelmoRecording::clock(event.start) + QStringLiteral(" to ")
           + VelmoRecording::clock(event.end);
}

std::optional<std::size_t> hit(const std::vector<StudioTimelineEvent>& events, double duration, double trackWidth,
                               double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    // The test runs before the decrement, so the unsigned index goes from the last block down to 0
    // without wrapping.
    for (std::size_t i = events.size(); i-- > 0;) {
        const Block b = block(events[i], duration, trackWidth);
        if (x >= b.x && x < b.x + b.width)
            return i;
    }
    return std::nullopt;
}

} // namespace velmo::StudioTimelineGeometry
