#pragma once

#include "RecordingTakeJournal.h"

#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// What the take writer asks of a text-selection detector while a screen is recorded. Called on
// the writer's thread only, with take times in seconds and points normalised to the captured
// frame (y upward; absent off the recorded display). The events it hands back are journalled
// as they are.
class RecordingSelectionHook {
public:
    using Event = RecordingTakeJournal::Event;

    virtual ~RecordingSelectionHook() = default;

    // A left press; an event when it ends a selection still being shown.
    virtual std::optional<Event> began(std::optional<QPointF> point, double time) = 0;
    // Its release; `unmapped` when the take's positions cannot be mapped into the frame.
    virtual void ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped, bool dragged) = 0;
    // A frame just composed; an event once a selection is confirmed. Cheap unless a gesture
    // awaits its result or a snapshot is due.
    virtual std::optional<Event> frame(const QImage& composed, double time) = 0;
    // Whether frame() at `time` would look at its picture. A tick that drops its frame for a busy
    // encoder still composes one for the detector then: the screen often stays still after a
    // selection, and the moments just after the release are the ones the detector needs.
    virtual bool wantsFrame(double time) const = 0;
    // The take paused: what was collected no longer matches the screen.
    virtual void reset() = 0;
};

// Made for each screen take by the feature that builds the capture engine, so that recording
// never names the Studio.
using RecordingSelectionHookFactory = std::function<std::unique_ptr<RecordingSelectionHook>()>;

} // namespace velmo
