#pragma once

#include "RecordingStudioSelection.h"
#include "recording/capture/RecordingSelectionHook.h"

namespace velmo {

// The take writer's text-selection detector: snapshots of the composed frames every 0.12 s, the
// gestures, and the "selection" events to journal: one with the lines when a selection is
// confirmed, and one without lines when a new gesture begins while that selection is shown
// (for 3.6 s of take time).
class RecordingStudioSelectionHook final : public RecordingSelectionHook {
public:
    static constexpr double shownFor = 3.6;

    static RecordingSelectionHookFactory factory();

    std::optional<Event> began(std::optional<QPointF> point, double time) override;
    void ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped, bool dragged) override;
    std::optional<Event> frame(const QImage& composed, double time) override;
    bool wantsFrame(double time) const override;
    void reset() override;

    const RecordingStudioSelection& detector() const { return m_detector; }

private:
    RecordingStudioSelection m_detector;
    // The take time the selection last journalled was found at.
    std::optional<double> m_shownSince;
};

} // namespace velmo
