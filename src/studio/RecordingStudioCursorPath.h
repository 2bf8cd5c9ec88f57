#pragma once

#include "StudioGeometry.h"

#include <optional>
#include <vector>

namespace velmo {

// S(u) = u³(u(6u − 15) + 10) on u clamped to 0…1; NaN counts as 0.
double smootherstep(double u);

// The pointer's path through a take, raw or smoothed over time; the smoothed path eases back
// to the exact recorded position near every click, so the drawn cursor lands where the user
// clicked.
class RecordingStudioCursorPath {
public:
    struct Sample {
        double time = 0;
        // Absent while the pointer is outside the frame.
        std::optional<StudioPoint> point;
        bool operator==(const Sample&) const = default;
    };

    static constexpr double maximumGap = 0.25;
    static constexpr double smoothingWindow = 0.12;
    static constexpr double smoothingSigma = 0.055;
    static constexpr double anchorEasing = 0.12;

    RecordingStudioCursorPath() = default;
    // Neither list needs to be ordered; the path passes exactly through every valid anchor.
    RecordingStudioCursorPath(const std::vector<Sample>& samples, const std::vector<Sample>& anchors);

    std::optional<StudioPoint> point(double time, bool smoothed) const;

    const std::vector<Sample>& samples() const { return m_samples; }
    const std::vector<Sample>& filtered() const { return m_filtered; }

private:
    std::vector<Sample> m_samples;
    std::vector<Sample> m_filtered;
};

} // namespace velmo
