#pragma once

#include "RecordingStudioProject.h"

#include <vector>

namespace velmo {

// Zoom regions onto the clicks of a take, spaced so that the picture is not always moving.
struct RecordingStudioClickPlanner {
    static constexpr double earliestClick = 0.65;
    static constexpr double leadIn = 1.5;
    static constexpr double hold = 1.15;
    static constexpr double gap = 3.5;
    static constexpr double groupingTime = 0.6;
    static constexpr double groupingDistance = 0.14;
    static constexpr double clickScale = 1.55;
    static constexpr double selectionBefore = 0.2;
    static constexpr double selectionAfter = 1.0;
    static constexpr double selectionMargin = 0.1;
    static constexpr double leastScale = 1.01;

    // In click order; pure.
    static std::vector<RecordingStudioZoom> plan(const std::vector<RecordingStudioEvent>& events, double duration);
};

// The zoom factor that frames a text selection: its lines fill most of the view, within 1…2.2.
struct RecordingStudioSelectionGeometry {
    static double zoom(const std::vector<StudioRect>& regions);
};

} // namespace velmo
