/*
 * Feeds pointer gestures and composed frames to the selection detector and turns its results into
 * events. began() and ended() pass the gesture on, while frame() samples the picture and returns
 * the event once a selection is confirmed. m_shownSince links the two sides: frame() sets it, and
 * the next began() uses it to report the end.
 */
#include "RecordingStudioSelectionHook.h"

#include <cmath>

namespace velmo {

namespace {

std::optional<StudioPoint> studioPoint(std::optional<QPointF> point)
{
    if (!point)
        return std::nullopt;
    return StudioPoint{point->x(), point->y()};
}

RecordingSelectionHook::Event selectionEvent(double time)
{
    return {.kind = RecordingSelectionHook::Event::Kind::selection, .time = time};
}

} // namespace

RecordingSelectionHookFactory RecordingStudioSelectionHook::factory()
{
    return [] { return std::make_unique<RecordingStudioSelectionHook>(); };
}

std::optional<RecordingSelectionHook::Event> RecordingStudioSelectionHook::began(std::optional<QPointF> point,
                                                                                 double time)
{
    m_detector.begin(studioPoint(point), time);
    if (!m_shownSince)
        return std::nullopt;
    // A new gesture ends the selection on screen: an event without lines says so.
    m_shownSince.reset();
    return selectionEvent(time);
}

void RecordingStudioSelectionHook::ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped,
                                         bool dragged)
{
    m_detector.end(studioPoint(point), time, clickCount, unmapped, dragged);
}

std::optional<RecordingSelectionHook::Event> RecordingStudioSelectionHook::frame(const QImage& composed, double time)
{
    // Expiry comes before the sampling check, so frames that are not sampled count too. It returns
    // no event of its own.
    if (m_shownSince && time - *m_shownSince >= shownFor)
        m_shownSince.reset();
    // Snapshots only as often as the detector keeps them: most frames cost nothing here.
    if (!wantsFrame(time))
        return std::nullopt;
    auto snapshot = RecordingStudioSelection::snapshot(composed);
    if (!snapshot)
        return std::nullopt;
    const auto found = m_detector.observe(std::move(*snapshot), time);
    if (!found)
        return std::nullopt;
    m_shownSince = time;
    Event event = selectionEvent(time);
    // A list that is present marks a found selection; the event from began() leaves it unset.
    event.regions.emplace();
    for (const StudioRect& r : found->regions)
        event.regions->push_back(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
    event.backgroundLuminance = found->backgroundLuminance;
    return event;
}

bool RecordingStudioSelectionHook::wantsFrame(double time) const
{
    // Must match the check in observe(), or frames would be scaled down only to be refused.
    return std::isfinite(time) && time - m_detector.lastSample() >= RecordingStudioSelection::sampleInterval - 1e-9;
}

void RecordingStudioSelectionHook::reset()
{
    // A fresh detector forgets its last sample time, so times may start again from a lower value
    // without being refused.
    m_detector = RecordingStudioSelection();
}

} // namespace velmo
