// The automatic plan of a take: zooms that follow focus requests, clicks and text selections,
// and the highlights of selected text.
#include "RecordingStudioClickPlanner.h"
#include "RecordingStudioProject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo {

namespace {

// In seconds from the selection event. This is an upper limit, since the next selection event or
// the end of the take can cut it shorter.
constexpr double selectionLength = 3.6;
constexpr double automaticFocusLength = 3.6;
constexpr double selectionOpacity = 0.8;
// Seconds kept free after a manual zoom's end before a planned zoom may start. No such margin
// applies before a manual zoom's start.
constexpr double manualClearance = 1.1;

using Kind = RecordingStudioEvent::Kind;

bool inUnitRange(double v)
{
    return std::isfinite(v) && v >= 0 && v <= 1;
}

// The first manual zoom from the end that runs past t ends at t.
void endOpenManualZoom(std::vector<RecordingStudioZoom>& zooms, double t)
{
    for (auto it = zooms.rbegin(); it != zooms.rend(); ++it) {
        if (it->automatic || !(it->end > t))
            continue;
        it->end = t;
        return;
    }
}

} // namespace

double RecordingStudioSelectionGeometry::zoom(const std::vector<StudioRect>& regions)
{
    if (regions.empty())
        return 1;
    const StudioRect u = StudioRect::unionOf(regions);
    const double a = 0.82 / std::max(u.size.width + 0.02, 0.01);
    const double b = 0.7 / std::max(u.size.height + 0.02, 0.01);
    return std::clamp(std::min(a, b), 1.0, 2.2);
}

// Walks the clicks in time order and lets the first click of each group set the zoom's time and
// centre. Zooms come out in order and at least `gap` apart, because a click whose zoom would start
// too soon is passed over.
std::vector<RecordingStudioZoom> RecordingStudioClickPlanner::plan(const std::vector<RecordingStudioEvent>& events,
                                                                   double duration)
{
    if (!std::isfinite(duration) || !(duration > 0))
        return {};
    std::vector<const RecordingStudioEvent*> clicks;
    std::vector<const RecordingStudioEvent*> selections;
    for (const auto& e : events) {
        if (e.kind == Kind::click && std::isfinite(e.time) && e.time >= earliestClick && e.time < duration && e.point
            && inUnitRange(e.point->x) && inUnitRange(e.point->y))
            clicks.push_back(&e);
        else if (e.kind == Kind::selection && e.regions && !e.regions->empty())
            selections.push_back(&e);
    }
    std::stable_sort(clicks.begin(), clicks.end(), [](auto* a, auto* b) { return a->time < b->time; });

    std::vector<RecordingStudioZoom> zooms;
    // Minus infinity lets the first click pass the gap test whatever its time.
    double previousEnd = -std::numeric_limits<double>::infinity();
    size_t i = 0;
    while (i < clicks.size()) {
        const double t = clicks[i]->time;
        const StudioPoint p = *clicks[i]->point;
        const double start = std::max(t - leadIn, 0.0);
        // Only this click is dropped, and the zoom before it is not lengthened. The next click is
        // then tried as the start of its own group.
        if (start < previousEnd + gap) {
            ++i;
            continue;
        }
        size_t next = i + 1;
        // Time and distance are both measured from the group's first click, not from the one
        // before, so a chain of clicks cannot drift away from the zoom's centre. The first click
        // that fails either test ends the group.
        while (next < clicks.size() && clicks[next]->time <= t + groupingTime
               && std::hypot(clicks[next]->point->x - p.x, clicks[next]->point->y - p.y) <= groupingDistance)
            ++next;
        const double end = std::min(t + hold, duration);
        double scale = clickScale;
        for (const auto* s : selections) {
            if (s->time < t - selectionBefore || s->time > t + selectionAfter)
                continue;
            const StudioRect u = StudioRect::unionOf(*s->regions);
            const bool contains = p.x >= u.minX() - selectionMargin && p.x < u.maxX() + selectionMargin
                                  && p.y >= u.minY() - selectionMargin && p.y < u.maxY() + selectionMargin;
            // A selection around the click can only lower the scale, so with several of them the
            // widest view wins.
            if (contains)
                scale = std::min(scale, RecordingStudioSelectionGeometry::zoom(*s->regions));
        }
        // A group that yields no zoom leaves `previousEnd` alone and so blocks no later click, but
        // its clicks are still used up.
        if (scale > leastScale) {
            RecordingStudioZoom zoom;
            zoom.start = start;
            zoom.end = end;
            zoom.x = p.x;
            zoom.y = p.y;
            zoom.scale = scale;
            zoom.automatic = true;
            zoom.clickTime = t;
            zoom.holdUntil = t;
            zooms.push_back(zoom);
            previousEnd = end;
        }
        i = next;
    }
    return zooms;
}

// Rebuilds every zoom from the events, so zooms already in the list are lost. Of the highlights,
// only the automatic selection ones are replaced.
void RecordingStudioProject::generateZooms()
{
    const bool afterwards = effectsAppliedAfterRecording.value_or(false);
    zooms.clear();
    std::erase_if(highlights, [](const RecordingStudioHighlight& h) {
        return h.automatic.value_or(false) && h.kind == RecordingStudioHighlight::Kind::selection;
    });

    std::vector<const RecordingStudioEvent*> ordered;
    ordered.reserve(events.size());
    for (const auto& e : events)
        ordered.push_back(&e);
    // Sorting pointers leaves `events` in its own order, and events at equal times keep their
    // sequence. The steps below rely on time order to close what an earlier event opened.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->time < b->time; });

    // Indices, since appending may move the elements.
    std::optional<size_t> selectionZoom;
    std::vector<size_t> selectionHighlights;
    for (const auto* e : ordered) {
        switch (e->kind) {
        case Kind::selection: {
            // Any selection event closes the previous one, even one without regions. A selection
            // at 2 s would run to 5.6 s, but another event at 4 s ends it there.
            if (selectionZoom && e->time < zooms[*selectionZoom].end)
                zooms[*selectionZoom].end = e->time;
            for (const size_t h : selectionHighlights)
                if (e->time < highlights[h].end)
                    highlights[h].end = e->time;
            selectionHighlights.clear();
            selectionZoom.reset();
            if (!e->regions || e->regions->empty())
                break;
            // For an event later than `duration` this end falls before the start, and the entry is
            // removed at the bottom.
            const double end = std::min(e->time + selectionLength, duration);
            if (!afterwards) {
                RecordingStudioZoom zoom;
                zoom.start = e->time;
                zoom.end = end;
                const StudioPoint c = StudioRect::unionOf(*e->regions).center();
                zoom.x = c.x;
                zoom.y = c.y;
                zoom.scale = RecordingStudioSelectionGeometry::zoom(*e->regions);
                zoom.automatic = true;
                zoom.textSelection = true;
                zooms.push_back(zoom);
                selectionZoom = zooms.size() - 1;
            }
            for (const auto& r : *e->regions) {
                RecordingStudioHighlight h;
                h.start = e->time;
                h.end = end;
                h.x = r.origin.x;
                h.y = r.origin.y;
                h.width = r.size.width;
                h.height = r.size.height;
                h.kind = RecordingStudioHighlight::Kind::selection;
                h.opacity = selectionOpacity;
                h.backgroundLuminance = e->backgroundLuminance;
                h.automatic = true;
                highlights.push_back(h);
                selectionHighlights.push_back(highlights.size() - 1);
            }
            break;
        }
        case Kind::reset: endOpenManualZoom(zooms, e->time); break;
        case Kind::focus: {
            // Leaving before the call below means an ignored focus request does not end an open
            // manual zoom.
            if (!e->point || (afterwards && e->automatic))
                break;
            endOpenManualZoom(zooms, e->time);
            RecordingStudioZoom zoom;
            zoom.start = e->time;
            // A manual focus stays open to the end of the take until a later reset or accepted
            // focus shortens it.
            zoom.end = std::min(duration, e->automatic ? e->time + automaticFocusLength : duration);
            zoom.x = e->point->x;
            zoom.y = e->point->y;
            zoom.scale = std::clamp(e->zoom, 1.0, 2.2);
            zoom.automatic = e->automatic;
            zooms.push_back(zoom);
            break;
        }
        case Kind::cursor:
        case Kind::click: break;
        }
    }

    if (afterwards && !cameraOnly) {
        std::vector<RecordingStudioZoom> manual;
        // A separate copy, because `zooms` grows inside the loop below. Planned zooms are checked
        // against the manual ones only, as the planner already spaces its own.
        std::copy_if(zooms.begin(), zooms.end(), std::back_inserter(manual), [](auto& z) { return !z.automatic; });
        for (auto& planned : RecordingStudioClickPlanner::plan(events, duration)) {
            const bool clashes = std::any_of(manual.begin(), manual.end(), [&](const RecordingStudioZoom& q) {
                // With a manual zoom from 5 to 8, a planned one starting at 9 is dropped, since 9
                // < 9.1, while one starting at 9.2 stays.
                return q.start < planned.end && planned.start < q.end + manualClearance;
            });
            if (!clashes)
                zooms.push_back(std::move(planned));
        }
    }

    // The strict comparison keeps entries of zero length, such as a zoom closed at the moment it
    // began.
    std::erase_if(zooms, [](const RecordingStudioZoom& z) { return z.end < z.start; });
    std::erase_if(highlights, [](const RecordingStudioHighlight& h) { return h.end < h.start; });
}

} // namespace velmo
