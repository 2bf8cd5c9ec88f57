#pragma once

#include "RecordingStudioCursorPath.h"
#include "RecordingStudioEffects.h"
#include "RecordingStudioMotion.h"
#include "RecordingStudioProject.h"
#include "RecordingStudioRenderer.h"

#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmo {

// Renders a validated Studio project at any instant of its take: works out the camera pose
// (its zooms, and the pan towards the pointer inside click zooms), the cursor with its captured
// artwork, the click ripples, highlights and motion blur, and hands them with the source
// pictures to a frame renderer of the project's size. Everything that does not depend on time
// is planned once, here; a changed project needs a new renderer.
//
// Not synchronised: `image` and `cursorArtwork` fill the cursor image cache, so one thread at a
// time uses an instance.
class RecordingStudioProjectRenderer {
public:
    using Pose = RecordingStudioMotion::Pose;
    using CursorArtwork = RecordingStudioEffects::CursorArtwork;

    // A cursor image file larger than this, or an image wider or higher, is never drawn.
    static constexpr qint64 largestCursorFileBytes = 524288;
    static constexpr int largestCursorSide = 512;

    explicit RecordingStudioProjectRenderer(RecordingStudioProject project);

    // The camera at a time; a time that is not a number counts as the start.
    Pose pose(double time) const;
    // The captured cursor image in use at a time; loads it from the project folder the first
    // time, and remembers for good an image that could not be used.
    std::optional<CursorArtwork> cursorArtwork(double time);
    // What the frame at a time draws besides the pictures.
    RecordingStudioEffects effects(double time);
    // The output frame at a time, of the project's width × height.
    QImage image(const QImage& screen, const std::optional<QImage>& camera, double time);

    const RecordingStudioProject& project() const { return m_project; }
    // The frame renderer of the project's size that `image` draws with.
    const RecordingStudioRenderer& frameRenderer() const { return m_renderer; }
    RecordingStudioRenderer& frameRenderer() { return m_renderer; }
    // The camera plan: from each time on, the pose is that motion's.
    const std::vector<std::pair<double, RecordingStudioMotion>>& transitions() const { return m_transitions; }

private:
    void planCamera();

    RecordingStudioProject m_project;
    RecordingStudioRenderer m_renderer;
    RecordingStudioCursorPath m_cursor;
    std::vector<std::pair<double, RecordingStudioMotion>> m_transitions;
    std::vector<RecordingStudioEvent> m_clicks;
    std::vector<RecordingStudioZoom> m_plannedClicks;
    std::vector<RecordingStudioZoom> m_manualZooms;
    std::vector<RecordingStudioZoom> m_zooms;
    std::vector<RecordingStudioEvent> m_cursorEvents;
    std::map<QString, CursorArtwork> m_cursorImages;
    std::set<QString> m_missingCursorImages;
};

} // namespace velmo
