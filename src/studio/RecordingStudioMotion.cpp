/*
 * Computes where the virtual camera looks at a given time and which part of the source that shows.
 * focus() stores a single transition, from the pose at that moment to a clamped target, and pose()
 * evaluates it, with the glide back if one is due, without changing any state. crop() then turns a
 * pose into a source rectangle.
 */
#include "RecordingStudioMotion.h"
#include "RecordingStudioCursorPath.h"

#include "recording/RecordingFramePoint.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

RecordingStudioMotion::Pose blend(const RecordingStudioMotion::Pose& a, const RecordingStudioMotion::Pose& b, double e)
{
    return {{a.center.x + (b.center.x - a.center.x) * e, a.center.y + (b.center.y - a.center.y) * e},
            a.zoom + (b.zoom - a.zoom) * e};
}

} // namespace

RecordingStudioMotion::Pose RecordingStudioMotion::pose(double t) const
{
    if (!std::isfinite(t))
        return Pose::full();
    // Once due, the glide back takes over from the first transition. It starts from the full
    // target without a jump, because focus() limits a transition to 3.0 s and the hold lasts 3.6 s
    // from the request.
    if (returnAt && t >= *returnAt)
        return blend(target, Pose::full(), smootherstep((t - *returnAt) / returnDuration));
    // A zero-length transition gives 0 ÷ 0 at its start, which smootherstep counts as 0.
    return blend(from, target, smootherstep((t - began) / duration));
}

void RecordingStudioMotion::focus(std::optional<StudioPoint> point, double zoom, double t, bool automatic,
                                  std::optional<double> d)
{
    if (!std::isfinite(t))
        return;
    const bool finitePoint = point && std::isfinite(point->x) && std::isfinite(point->y);
    // A manual request that really zooms in locks out automatic ones, including automatic resets.
    // A manual request without a point, or with a zoom of 1 or less, lifts that lock.
    const bool real = finitePoint && std::isfinite(zoom) && zoom > 1;
    if (!automatic)
        isManuallyFocused = real;
    else if (isManuallyFocused)
        return;
    // Must come before the fields below change: pose() still reads the old transition here, so a
    // request in mid-move continues from the picture now showing.
    from = pose(t);
    began = t;
    if (!finitePoint || !std::isfinite(zoom)) {
        target = Pose::full();
        duration = !d ? returnDuration : (*d < 0.15 ? 0.15 : std::min(*d, 3.0));
        returnAt.reset();
        return;
    }
    const double z = std::clamp(zoom, 1.0, 2.2);
    // Half the visible share of the frame, which keeps the view inside it: at zoom 2 the centre
    // stays within 0.25 to 0.75, so a point at x = 0.9 gives 0.75. At zoom 1 both limits are 0.5.
    const double m = 0.5 / z;
    target = {{std::clamp(point->x, m, 1 - m), std::clamp(point->y, m, 1 - m)}, z};
    duration = !d ? (from.zoom > 1.05 ? 0.85 : 0.8) : std::clamp(*d, 0.15, 3.0);
    returnAt = automatic ? std::optional(t + automaticHold) : std::nullopt;
}

StudioRect RecordingStudioMotion::crop(const StudioRect& source, const Pose& pose)
{
    const double z = std::max(pose.zoom, 1.0);
    const double w = source.size.width / z;
    const double h = source.size.height / z;
    // Keeps the crop inside the source even for a pose that focus() did not clamp: a width of 1920
    // at zoom 2 and centre 0.1 gives 192 - 480 = -288, which becomes 0.
    const double x = std::min(std::max(source.size.width * pose.center.x - w / 2, 0.0), source.size.width - w);
    const double y = std::min(std::max(source.size.height * pose.center.y - h / 2, 0.0), source.size.height - h);
    return {{source.minX() + x, source.minY() + y}, {w, h}};
}

std::optional<StudioPoint> RecordingStudioMotion::normalized(StudioPoint point, const StudioRect& within)
{
    const auto p = recordingFramePoint(QPointF(point.x, point.y),
                                       QRectF(within.origin.x, within.origin.y, within.size.width, within.size.height));
    if (!p)
        return std::nullopt;
    return StudioPoint{p->x(), p->y()};
}

} // namespace velmo
