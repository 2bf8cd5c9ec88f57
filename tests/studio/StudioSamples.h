/*
 * Short builders for the events, zooms, highlights and projects of the Studio tests. Each sets
 * only the fields it is given, so the others keep the defaults of their type; times are in seconds
 * and positions are fractions of the frame.
 */
#pragma once

#include "studio/RecordingStudioProject.h"

#include <QString>

namespace velmo::test {

inline RecordingStudioEvent studioEvent(RecordingStudioEvent::Kind kind, double time,
                                        std::optional<StudioPoint> point = std::nullopt)
{
    RecordingStudioEvent e;
    e.kind = kind;
    e.time = time;
    e.point = point;
    return e;
}

inline RecordingStudioEvent click(double time, StudioPoint point = {0.5, 0.5})
{
    return studioEvent(RecordingStudioEvent::Kind::click, time, point);
}

// An empty list of regions is a valid event too: it stands for the selection being cleared.
inline RecordingStudioEvent selection(double time, std::vector<StudioRect> regions)
{
    auto e = studioEvent(RecordingStudioEvent::Kind::selection, time);
    e.regions = std::move(regions);
    return e;
}

inline RecordingStudioEvent focus(double time, std::optional<StudioPoint> point, double zoom, bool automatic)
{
    auto e = studioEvent(RecordingStudioEvent::Kind::focus, time, point);
    e.zoom = zoom;
    e.automatic = automatic;
    return e;
}

// Sets no identifier and leaves `automatic` at its default; a test that depends on either sets it
// itself.
inline RecordingStudioZoom zoomRegion(double start, double end, double x, double y, double scale = 1.65)
{
    RecordingStudioZoom z;
    z.start = start;
    z.end = end;
    z.x = x;
    z.y = y;
    z.scale = scale;
    return z;
}

inline RecordingStudioHighlight highlightRegion(double start, double end, double x, double y, double width,
                                                double height)
{
    RecordingStudioHighlight h;
    h.start = start;
    h.end = end;
    h.x = x;
    h.y = y;
    h.width = width;
    h.height = height;
    return h;
}

// A valid 1920 × 1080 screen take of the given length, recorded with effects applied afterwards.
inline RecordingStudioProject studioProject(const QString& folder, double duration = 60)
{
    RecordingStudioProject p;
    // The closing slash makes the URL name a folder, so relative file names resolve inside it and
    // not beside it.
    p.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    p.duration = duration;
    p.width = 1920;
    p.height = 1080;
    p.effectsAppliedAfterRecording = true;
    return p;
}

// The same character 64 times, so keys made from different digits are sure to differ.
inline QString cursorKey(char digit = 'a')
{
    return QString(64, QLatin1Char(digit));
}

} // namespace velmo::test
