#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

// One block of a lane of the Studio timeline: a zoom or a highlight of the draft.
struct StudioTimelineEvent {
    QUuid id;
    double start = 0;
    double end = 0;
    bool operator==(const StudioTimelineEvent&) const = default;
};

// Where the Studio timeline draws its blocks along a track of a given width, what they say and
// which one a point hits. Pure functions.
namespace StudioTimelineGeometry {

// The length the track stands for: the duration, and at least 0.01 s.
double extent(double duration);

struct Block {
    double x = 0;
    double width = 0;
    bool operator==(const Block&) const = default;
};
// At its start's place on the track (within it), as long as its share of the take (at most
// the whole track) and at least 6 points wide; a block near the end may reach past the track.
Block block(const StudioTimelineEvent& event, double duration, double trackWidth);
// "Zoom from 0:03 to 0:06".
QString tooltip(const QString& lane, const StudioTimelineEvent& event);
// The block under `x` (points from the track's leading edge): where blocks overlap, the one
// drawn last, which lies on top.
std::optional<std::size_t> hit(const std::vector<StudioTimelineEvent>& events, double duration, double trackWidth,
                               double x);

} // namespace StudioTimelineGeometry

} // namespace velmo
