#pragma once

#include "studio/RecordingStudioProject.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// Where the Studio editor's edits go: the session's draft, assigned whole once per edit, and
// the draft file's delayed write. The recording controller's Studio session answers it in the
// program; tests answer it with a plain value.
class StudioDraftTarget {
public:
    virtual ~StudioDraftTarget() = default;
    // The draft being edited; null while no Studio session is open.
    virtual const RecordingStudioProject* draft() const = 0;
    virtual void setDraft(RecordingStudioProject project) = 0;
    // Writes the draft file once the edits pause (350 ms after the last one).
    virtual void scheduleDraftSave() = 0;
};

// The Studio editor's edits of a draft's zooms and highlights and what its panels show of
// them. Plain functions on the main thread: the panels call them with the selection they keep.
// Every change of the draft is one assignment through `mutate`, so observers see one change
// per edit; an edit of an automatically planned zoom or highlight makes it manual.
namespace StudioEdits {

using ZoomEdit = std::function<void(RecordingStudioZoom&)>;
using HighlightEdit = std::function<void(RecordingStudioHighlight&)>;

// ---- The edit path
// Applies `edit` to a copy of the draft, assigns the copy back and schedules the draft's write;
// nothing without a draft.
void mutate(StudioDraftTarget& target, const std::function<void(RecordingStudioProject&)>& edit);
// Edits the zoom (highlight) with that id and marks it manual: a zoom's `automatic` false and
// its click timing cleared (whether it frames a text selection stays), a highlight's
// `automatic` false. Without such an element the draft is stored back unchanged.
void updateZoom(StudioDraftTarget& target, const std::optional<QUuid>& zoomID, const ZoomEdit& edit);
void updateHighlight(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, const HighlightEdit& edit);
// Removes every zoom (highlight) with that id; the others keep their order.
void removeZoom(StudioDraftTarget& target, const std::optional<QUuid>& zoomID);
void removeHighlight(StudioDraftTarget& target, const std::optional<QUuid>& highlightID);

// ---- Adding at the playhead
// A new zoom or highlight starts at the playhead, but never after `duration` − 0.1 s nor before
// 0, and lasts 3 s or up to the end of the recording.
struct TimeRange {
    double start = 0;
    double end = 0;
    bool operator==(const TimeRange&) const = default;
};
TimeRange newRange(double playhead, double duration);

struct AddedZoom {
    QUuid id;
    // Where the page puts the playhead: inside the new zoom, up to 0.9 s after its start.
    double seekTime = 0;
};
// Appends a manual zoom at the playhead, focused on the centre at 1.65×, after calling `seek`
// with the time to show (the page then selects it and waits for its focus to be picked).
// Nothing, and no seek, without a draft or when the draft's duration is not above 0.
std::optional<AddedZoom> addZoom(StudioDraftTarget& target, double playhead, const std::function<void(double)>& seek);
// Appends a manual spotlight over the middle of the frame at the playhead and gives its id; no
// seek (the page's selection change moves the playhead). Same guards as `addZoom`.
std::optional<QUuid> addHighlight(StudioDraftTarget& target, double playhead);

// Where the playhead goes when a zoom is chosen: up to 0.9 s into it, never past its middle.
double zoomEntryTime(double start, double end);
// The same for a highlight, up to 0.3 s into it; brought within 0 to `duration`.
double highlightEntryTime(double start, double end, double duration);

// ---- The start and end sliders
// Both run over 0 to this: the duration, and at least 0.01.
double timeUpperBound(double duration);
// Moving "Start" to `v`: the start stays at least 0.1 s before the end and never below 0.
// None for a value that is not a number.
std::optional<TimeRange> startMoved(const TimeRange& range, double v);
// Moving "End" to `v`: at least 0.1 s after the start and never beyond the duration.
std::optional<TimeRange> endMoved(const TimeRange& range, double duration, double v);
// "12.3s".
QString secondsText(double seconds);

// ---- The value sliders
struct SliderRange {
    double lower = 0;
    double upper = 1;
    bool operator==(const SliderRange&) const = default;
    // A stored value outside the range is shown at its nearer end.
    double shown(double value) const;
};
// (value × 100) rounded half away from zero, then "%": 0.58 reads "58%", 0.125 "13%".
QString percentText(double value);
// Two decimals and the multiplication sign: 1.65 reads "1.65×".
QString factorText(double value);

enum class ZoomSlider { strength, horizontal, vertical };
QString label(ZoomSlider slider);
SliderRange range(ZoomSlider slider);
double value(ZoomSlider slider, const RecordingStudioZoom& zoom);
QString valueText(ZoomSlider slider, const RecordingStudioZoom& zoom);
// Moves the selected zoom's slider to `v` (a value that is not a number changes nothing).
void setZoomSlider(StudioDraftTarget& target, const std::optional<QUuid>& zoomID, ZoomSlider slider, double v);

enum class HighlightSlider { left, bottom, width, height, strength };
// "Left", "Bottom", "Width", "Height", and for the strength by effect: "Outside dimming",
// "Blur strength" or "Highlight strength".
QString label(HighlightSlider slider, RecordingStudioHighlight::Kind kind);
// The position and size ranges depend on the rest of the area, so that it stays in the frame.
SliderRange range(HighlightSlider slider, const RecordingStudioHighlight& highlight);
double value(HighlightSlider slider, const RecordingStudioHighlight& highlight);
QString valueText(HighlightSlider slider, const RecordingStudioHighlight& highlight);
// The value a move to `v` stores: "Left" keeps the area's right edge in the frame, "Bottom" its
// top edge; the others store `v`.
double movedValue(HighlightSlider slider, const RecordingStudioHighlight& highlight, double v);
void setHighlightSlider(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, HighlightSlider slider,
                        double v);

// ---- The "Effect" picker
struct EffectRow {
    QString title;
    QString value;
};
// "Highlight" ("selection"), "Spotlight" ("spotlight") and "Blur" ("blur"), in that order.
std::vector<EffectRow> effectRows();
// The value of each row: "selection", "spotlight" or "blur".
QString kindValue(RecordingStudioHighlight::Kind kind);
// The kind of a row's value; any other value gives a spotlight.
RecordingStudioHighlight::Kind kindOf(const QString& value);
void setHighlightKind(StudioDraftTarget& target, const std::optional<QUuid>& highlightID, const QString& value);

// ---- The pickers' rows
// "3 · 1:02:05 · Auto": the 1-based position, the start, and whether it was planned.
QString zoomRow(int index, const RecordingStudioZoom& zoom);
// "2 · 0:14".
QString highlightRow(int index, const RecordingStudioHighlight& highlight);

// The selected element: the first with that id, or null.
const RecordingStudioZoom* findZoom(const RecordingStudioProject& project, const std::optional<QUuid>& id);
const RecordingStudioHighlight* findHighlight(const RecordingStudioProject& project, const std::optional<QUuid>& id);

} // namespace StudioEdits

} // namespace velmo
