#pragma once

#include "RecordingTakeJournal.h"

#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// What the take writer asks of a text-selection detector while a screen is recorded. Called on
// one thread only, the writer's detection thread (RecordingSelectionWorker), in the take's
// order, with take times in seconds and points normalised to the captured frame (y upward;
// absent off the recorded display). The events it hands back are journalled as they are.
class RecordingSelectionHook {
public:
    using Event = RecordingTakeJournal::Event;

    virtual ~RecordingSelectionHook() = default;

    // A left press; an event when it ends a selection still being shown.
    virtual std::optional<Event> began(std::optional<QPointF> point, double time) = 0;
    // Its release; `unmapped` when the take's positions cannot be mapped into the frame.
    virtual void ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped, bool dragged) = 0;
    // The picture of a tick at `time` as the source delivered it (any size; the detector looks
    // at a small snapshot of it); an event once a selection is confirmed. Cheap unless a
    // gesture awaits its result or a snapshot is due.
    virtual std::optional<Event> frame(const QImage& picture, double time) = 0;
    // Whether frame() at `time` would look at its picture.
    virtual bool wantsFrame(double time) const = 0;
    // The take paused: what was collected no longer matches the screen.
    virtual void reset() = 0;
};

// Made for each screen take by the feature that builds the capture engine, so that recording
// never names the Studio.
using RecordingSelectionHookFactory = std::function<std::unique_ptr<RecordingSelectionHook>()>;

} // namespace velmo
