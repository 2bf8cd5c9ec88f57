/*
 * Turns what the zoom and highlight panels ask for into changes of the draft, and works out the
 * labels, ranges and texts they show. A slider or effect change goes through updateZoom or
 * updateHighlight, which look the element up by id, and on into mutate, the single place that
 * stores a draft. Nothing is remembered between calls, so the selected id comes in with each one.
 * The range and time helpers only calculate; addZoom and addHighlight use them and then append
 * through mutate as well.
 */
#include "StudioEdits.h"

#include "recording/VelmoRecording.h"

#include <algorithm>
#include <cmath>

namespace velmo::StudioEdits {

namespace {

using Kind = RecordingStudioHighlight::Kind;

// The first element with that id (a vector of zooms or highlights, const or not), or null.
template <class Items>
auto findIn(Items& items, const std::optional<QUuid>& id) -> decltype(&items.front())
{
    // An empty id stands for no selection and matches nothing; past this test the lambda may
    // dereference it.
    if (!id)
        return nullptr;
    // The result points into the vector itself, so it must not be kept across a change that adds
    // or removes elements.
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == *id; });
    return found == items.end() ? nullptr : &*found;
}

// A duration that is not a number fails the comparison too, so neither add function works out a
// range from one.
bool mayAdd(const StudioDraftTarget& target)
{
    const RecordingStudioProject* draft = target.draft();
    return draft && draft->duration > 0;
}

} // namespace

void mutate(StudioDraftTarget& target, const std::function<void(RecordingStudioProject&)>& edit)
{
    const RecordingStudioProject* draft = target.draft();
    if (!draft)
        return;
    // The edit works on a full copy, so the target sees nothing until it has finished, and an edit
    // that throws leaves the draft as it was.
    RecordingStudioProject copy = *draft;
    edit(copy);
    // The new draft is in place before its save is asked for. The old pointer is not read after
    // this, because the assignment may replace what it points to.
    target.setDraft(std::move(copy));
    target.scheduleDraftSave();
}

void updateZoom(StudioDraftTarget& target, const std::optional<QUuid>& zoomID, const ZoomEdit& edit)
{
    mutate(target, [&](RecordingStudioProject& project) {
        RecordingStudioZoom* zoom = findIn(project.zooms, zoomID);
        // This leaves the lambda only: mutate still assigns the copy and schedules a save, so an
        // outdated id alters no zoom but does not skip those steps.
        if (!zoom)
            return;
        edit(*zoom);
        // Cleared after the edit has run, so the zoom ends up manual whatever the caller's
        // function did to these fields.
        zoom->automatic = false;
        zoom->clickTime.reset();
        zoom->holdUntil.reset();
    });
}

void updateHighlight(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, const HighlightEdit& edit)
{
    mutate(target, [&](RecordingStudioProject& project) {
        RecordingStudioHighlight* highlight = findIn(project.highlights, highlightID);
        if (!highlight)
            return;
        edit(*highlight);
        highlight->automatic = false;
    });
}

void removeZoom(StudioDraftTarget& target, const std::optional<QUuid>& zoomID)
{
    mutate(target, [&](RecordingStudioProject& project) {
        // The id is tested inside the predicate, so an empty one erases nothing. Unlike findIn,
        // which stops at the first match, this goes through the whole vector.
        std::erase_if(project.zooms, [&](const RecordingStudioZoom& zoom) { return zoomID && zoom.id == *zoomID; });
    });
}

void removeHighlight(StudioDraftTarget& target, const std::optional<QUuid>& highlightID)
{
    mutate(target, [&](RecordingStudioProject& project) {
        std::erase_if(project.highlights,
                      [&](const RecordingStudioHighlight& h) { return highlightID && h.id == *highlightID; });
    });
}

TimeRange newRange(double playhead, double duration)
{
    // The playhead the page reports is finite; anything else counts as the start.
    const double at = std::isfinite(playhead) ? playhead : 0;
    // The inner maximum keeps the latest start from falling below 0 in a recording shorter than
    // 0.1 s, which then gets a range over its whole length. The outer one lifts a negative
    // playhead to 0.
    const double start = std::max(std::min(std::max(duration - 0.1, 0.0), at), 0.0);
    return {start, std::min(start + 3, duration)};
}

// A zoom from 4 to 7 is entered at 4.9, one from 4 to 5 at its middle, 4.5. A reversed range gives
// its start, since half of a negative length would land before it.
double zoomEntryTime(double start, double end)
{
    return start + (end < start ? 0 : std::min((end - start) / 2, 0.9));
}

double highlightEntryTime(double start, double end, double duration)
{
    const double t = start + std::min((end - start) / 2, 0.3);
    // std::clamp needs an upper bound no lower than the lower one, so a negative duration counts
    // as 0 here.
    return std::clamp(t, 0.0, std::max(duration, 0.0));
}

std::optional<AddedZoom> addZoom(StudioDraftTarget& target, double playhead, const std::function<void(double)>& seek)
{
    // Passing this guard also means that draft() is not null, which the dereference below relies
    // on.
    if (!mayAdd(target))
        return std::nullopt;
    const TimeRange range = newRange(playhead, target.draft()->duration);
    RecordingStudioZoom zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = range.start;
    zoom.end = range.end;
    zoom.x = 0.5;
    zoom.y = 0.5;
    zoom.scale = 1.65;
    zoom.automatic = false;
    const AddedZoom added{zoom.id, zoomEntryTime(range.start, range.end)};
    // The playhead moves first, so that the preview the new draft reloads shows the zoom.
    if (seek)
        seek(added.seekTime);
    // mutate reads the draft again, so a change made to it during the seek is kept and the zoom is
    // appended to the newer version.
    mutate(target, [&](RecordingStudioProject& project) { project.zooms.push_back(zoom); });
    return added;
}

std::optional<QUuid> addHighlight(StudioDraftTarget& target, double playhead)
{
    if (!mayAdd(target))
        return std::nullopt;
    const TimeRange range = newRange(playhead, target.draft()->duration);
    RecordingStudioHighlight highlight;
    highlight.id = QUuid::createUuid();
    highlight.start = range.start;
    highlight.end = range.end;
    // A quarter in from the left and bottom with half the frame's size leaves a quarter free on
    // the other two sides, so the area is centred.
    highlight.x = 0.25;
    highlight.y = 0.25;
    highlight.width = 0.5;
    highlight.height = 0.5;
    highlight.kind = Kind::spotlight;
    highlight.opacity = 0.58;
    mutate(target, [&](RecordingStudioProject& project) { project.highlights.push_back(highlight); });
    return highlight.id;
}

double timeUpperBound(double duration)
{
    // A duration that is not a number fails the comparison and gives 0.01 as well, so the slider
    // keeps a range of some width.
    return duration >= 0.01 ? duration : 0.01;
}

std::optional<TimeRange> startMoved(const TimeRange& range, double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // With the end at 5, a move to 4.97 is held at 4.9.
    return TimeRange{std::min(v, std::max(range.end - 0.1, 0.0)), range.end};
}

std::optional<TimeRange> endMoved(const TimeRange& range, double duration, double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // The duration is applied last and wins over the 0.1 s gap: with the start at 9.95 in a 10 s
    // recording, the end becomes 10.
    return TimeRange{range.start, std::min(std::max(v, range.start + 0.1), duration)};
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1) + QLatin1Char('s');
}

double SliderRange::shown(double value) const
{
    return std::min(std::max(value, lower), upper);
}

QString percentText(double value)
{
    // Far beyond any slider, but kept within what a whole number holds.
    const double percent = std::isfinite(value) ? std::clamp(value * 100, -1e15, 1e15) : 0;
    return QString::number(std::llround(percent)) + QLatin1Char('%');
}

QString factorText(double value)
{
    return QString::number(value, 'f', 2) + QChar(0x00D7);
}

QString label(ZoomSlider slider)
{
    switch (slider) {
    case ZoomSlider::strength: return QStringLiteral("Zoom strength");
    case ZoomSlider::horizontal: return QStringLiteral("Horizontal position");
    case ZoomSlider::vertical: return QStringLiteral("Vertical position");
    }
    return {};
}

SliderRange range(ZoomSlider slider)
{
    return slider == ZoomSlider::strength ? SliderRange{1, 2.2} : SliderRange{0, 1};
}

double value(ZoomSlider slider, const RecordingStudioZoom& zoom)
{
    switch (slider) {
    case ZoomSlider::strength: return zoom.scale;
    case ZoomSlider::horizontal: return zoom.x;
    case ZoomSlider::vertical: return zoom.y;
    }
    return 0;
}

QString valueText(ZoomSlider slider, const RecordingStudioZoom& zoom)
{
    return slider == ZoomSlider::strength ? factorText(zoom.scale) : percentText(value(slider, zoom));
}

void setZoomSlider(StudioDraftTarget& target, const std::optional<QUuid>& zoomID, ZoomSlider slider, double v)
{
    // Checked before updateZoom, so a rejected value neither marks the zoom manual nor schedules a
    // save.
    if (!std::isfinite(v))
        return;
    updateZoom(target, zoomID, [&](RecordingStudioZoom& zoom) {
        switch (slider) {
        case ZoomSlider::strength: zoom.scale = v; break;
        case ZoomSlider::horizontal: zoom.x = v; break;
        case ZoomSlider::vertical: zoom.y = v; break;
        }
    });
}

QString label(HighlightSlider slider, Kind kind)
{
    // The first four sliders return here whatever the kind; only the strength goes on to the
    // second switch.
    switch (slider) {
    case HighlightSlider::left: return QStringLiteral("Left");
    case HighlightSlider::bottom: return QStringLiteral("Bottom");
    case HighlightSlider::width: return QStringLiteral("Width");
    case HighlightSlider::height: return QStringLiteral("Height");
    case HighlightSlider::strength: break;
    }
    switch (kind) {
    case Kind::spotlight: return QStringLiteral("Outside dimming");
    case Kind::blur: return QStringLiteral("Blur strength");
    case Kind::selection: return QStringLiteral("Highlight strength");
    }
    return {};
}

SliderRange range(HighlightSlider slider, const RecordingStudioHighlight& h)
{
    // An area 0.5 wide can have its left edge from 0 to 0.5. At full width the upper end is 0.001
    // instead of 0, so the range does not collapse to a point. With the left edge at 0.25, the
    // width may grow to 0.75.
    switch (slider) {
    case HighlightSlider::left: return {0, std::max(1 - h.width, 0.001)};
    case HighlightSlider::bottom: return {0, std::max(1 - h.height, 0.001)};
    case HighlightSlider::width: return {0.01, std::max(1 - h.x, 0.01)};
    case HighlightSlider::height: return {0.01, std::max(1 - h.y, 0.01)};
    case HighlightSlider::strength: return {0.1, 1};
    }
    return {};
}

double value(HighlightSlider slider, const RecordingStudioHighlight& h)
{
    switch (slider) {
    case HighlightSlider::left: return h.x;
    case HighlightSlider::bottom: return h.y;
    case HighlightSlider::width: return h.width;
    case HighlightSlider::height: return h.height;
    case HighlightSlider::strength: return h.opacity;
    }
    return 0;
}

QString valueText(HighlightSlider slider, const RecordingStudioHighlight& h)
{
    return percentText(value(slider, h));
}

double movedValue(HighlightSlider slider, const RecordingStudioHighlight& h, double v)
{
    // At a width of 0.5, a move to 0.8 stores 0.5. At full width the limit is 0, so the 0.001 that
    // range() allows there is never stored.
    switch (slider) {
    case HighlightSlider::left: return std::min(v, 1 - h.width);
    case HighlightSlider::bottom: return std::min(v, 1 - h.height);
    case HighlightSlider::width:
    case HighlightSlider::height:
    case HighlightSlider::strength: break;
    }
    return v;
}

void setHighlightSlider(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, HighlightSlider slider,
                        double v)
{
    if (!std::isfinite(v))
        return;
    updateHighlight(target, highlightID, [&](RecordingStudioHighlight& h) {
        // Worked out on the element in the copied draft, so the limit comes from the width and
        // height being stored with it.
        const double stored = movedValue(slider, h, v);
        switch (slider) {
        case HighlightSlider::left: h.x = stored; break;
        case HighlightSlider::bottom: h.y = stored; break;
        case HighlightSlider::width: h.width = stored; break;
        case HighlightSlider::height: h.height = stored; break;
        case HighlightSlider::strength: h.opacity = stored; break;
        }
    });
}

std::vector<EffectRow> effectRows()
{
    // The values come from kindValue, so that kindOf can turn a chosen row back into its kind.
    return {{QStringLiteral("Highlight"), kindValue(Kind::selection)},
            {QStringLiteral("Spotlight"), kindValue(Kind::spotlight)},
            {QStringLiteral("Blur"), kindValue(Kind::blur)}};
}

QString kindValue(Kind kind)
{
    switch (kind) {
    case Kind::spotlight: return QStringLiteral("spotlight");
    case Kind::blur: return QStringLiteral("blur");
    case Kind::selection: return QStringLiteral("selection");
    }
    return QStringLiteral("spotlight");
}

// Has to stay the inverse of kindValue: a kind added there but not here would come back as a
// spotlight.
Kind kindOf(const QString& value)
{
    if (value == QLatin1String("blur"))
        return Kind::blur;
    if (value == QLatin1String("selection"))
        return Kind::selection;
    return Kind::spotlight;
}

void setHighlightKind(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, const QString& value)
{
    updateHighlight(target, highlightID, [&](RecordingStudioHighlight& h) { h.kind = kindOf(value); });
}

QString zoomRow(int index, const RecordingStudioZoom& zoom)
{
    QString row = QString::number(index + 1) + QStringLiteral(" · ") + VelmoRecording::clock(zoom.start);
    if (zoom.automatic)
        row += QStringLiteral(" · Auto");
    return row;
}

QString highlightRow(int index, const RecordingStudioHighlight& highlight)
{
    // Unlike zoomRow, this gives an automatic highlight no mark.
    return QString::number(index + 1) + QStringLiteral(" · ") + VelmoRecording::clock(highlight.start);
}

const RecordingStudioZoom* findZoom(const RecordingStudioProject& project, const std::optional<QUuid>& id)
{
    return findIn(project.zooms, id);
}

const RecordingStudioHighlight* findHighlight(const RecordingStudioProject& project, const std::optional<QUuid>& id)
{
    return findIn(project.highlights, id);
}

} // namespace velmo::StudioEdits
