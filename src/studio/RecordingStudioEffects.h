#pragma once

#include "RecordingStudioMotion.h"
#include "RecordingStudioProject.h"
#include "StudioGeometry.h"

#include <QImage>

#include <optional>
#include <vector>

namespace velmo {

// What one output frame draws besides the picture: the cursor and its trail, click ripples,
// highlights and the motion smear. Positions are normalised to the captured frame (origin at
// the bottom-left, y upward). The defaults draw nothing but the smear's strength is set, so a
// caller that only adds a previous pose gets the usual smear.
struct RecordingStudioEffects {
    struct CursorArtwork {
        QImage image{}; // the cursor bitmap, in pixels
        StudioSize size{}; // its size in points
        StudioPoint hotspot{}; // in points, from the top-left corner
    };

    struct Click {
        StudioPoint point{};
        double age = 0; // seconds since the click
    };

    struct Highlight {
        using Kind = RecordingStudioHighlight::Kind;
        StudioRect rect{};
        double opacity = 1;
        Kind kind = Kind::spotlight;
        // Luminance 0…1 of the text background under a selection, when it was measured.
        std::optional<double> backgroundLuminance{};
    };

    std::optional<StudioPoint> cursor;
    std::optional<CursorArtwork> cursorArtwork; // absent: the default arrow
    double cursorSize = 1.5; // clamped to 0.5…3 when drawn
    double cursorOpacity = 1; // clamped to 0…1 when drawn
    std::optional<StudioPoint> cursorTrail; // the pointer one frame earlier
    std::vector<Click> clicks;
    std::vector<Highlight> highlights;
    double motionBlur = 0.35; // 0…1; 0 draws neither smear nor trail
    std::optional<RecordingStudioMotion::Pose> previousPose;
};

} // namespace velmo
