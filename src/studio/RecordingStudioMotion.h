#pragma once

#include "StudioGeometry.h"

#include <optional>

namespace velmo {

// The virtual camera of a rendered take: a pose and an eased transition to the next one,
// driven by focus requests. Automatic requests hold for a while, then glide back.
struct RecordingStudioMotion {
    struct Pose {
        StudioPoint center{0.5, 0.5};
        // 1 shows the whole frame, 2 half its width and height.
        double zoom = 1;
        bool operator==(const Pose&) const = default;
        static Pose full() { return {}; }
    };

    static constexpr double automaticHold = 3.6;
    static constexpr double returnDuration = 1.1;

    Pose from;
    Pose target;
    double began = 0;
    double duration = 0.8;
    std::optional<double> returnAt;
    bool isManuallyFocused = false;

    bool operator==(const RecordingStudioMotion&) const = default;

    Pose pose(double time) const;
    // An absent point (or a non-finite one) goes back to the whole frame.
    void focus(std::optional<StudioPoint> point, double zoom, double time, bool automatic,
               std::optional<double> transitionDuration = std::nullopt);
    // The part of the source rectangle a pose shows.
    static StudioRect crop(const StudioRect& source, const Pose& pose);
    // A screen point in the captured frame, normalised; absent outside it (its right and top
    // edges included) and for anything not finite. The pointer monitor's own rule.
    static std::optional<StudioPoint> normalized(StudioPoint point, const StudioRect& within);
};

} // namespace velmo
