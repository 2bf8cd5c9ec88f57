#pragma once

#include "StudioEdits.h"

#include <QWidget>

#include <functional>

namespace velmo {

class ValueSlider;

// The "Start" and "End" sliders of a zoom or highlight, over the take's length: the start stays
// at least 0.1 s before the end and never below 0, the end at least 0.1 s after the start and
// never past the end of the take.
class StudioTimeControls : public QWidget {
public:
    explicit StudioTimeControls(QWidget* parent = nullptr);

    void setTimes(const StudioEdits::TimeRange& range, double duration);
    // Called with the new start and end on each move.
    std::function<void(const StudioEdits::TimeRange&)> onChange;

    ValueSlider* start() const { return m_start; }
    ValueSlider* end() const { return m_end; }

private:
    ValueSlider* m_start = nullptr;
    ValueSlider* m_end = nullptr;
    StudioEdits::TimeRange m_range;
    double m_duration = 0;
};

} // namespace velmo
