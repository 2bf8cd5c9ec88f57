#pragma once

#include "RecordingStudioProject.h"

#include <optional>
#include <vector>

namespace velmo {

// What the Studio preview's compositor is told about a composition: the project to render, how
// long the composition runs and which source tracks hold the screen (or, in a camera-only take,
// the camera) and the camera bubble's pictures. One object per composition: a composition
// rebuilt after an edit carries a new one, and the compositor builds a new renderer for it.
struct RecordingStudioVideoInstruction {
    RecordingStudioVideoInstruction(RecordingStudioProject project, double duration, int screenID,
                                    std::optional<int> cameraID)
        : duration(duration)
        , screenID(screenID)
        , cameraID(cameraID)
        , project(std::move(project))
    {
        requiredSourceTrackIDs.push_back(screenID);
        if (cameraID)
            requiredSourceTrackIDs.push_back(*cameraID);
    }

    // From the composition's start, seconds.
    double start = 0;
    double duration = 0;
    // Every frame is composed; none passes a source through unchanged.
    bool enablePostProcessing = true;
    bool containsTweening = true;
    static constexpr int noTrack = 0;
    int passthroughTrackID = noTrack;
    std::vector<int> requiredSourceTrackIDs;
    int screenID = noTrack;
    std::optional<int> cameraID;
    RecordingStudioProject project;
};

} // namespace velmo
