/*
 * Turns moves of the two sliders into new time ranges. Each move goes through StudioEdits with the
 * range last given to setTimes, and only an accepted result reaches onChange. The handlers leave
 * m_range as it is, so the owner has to pass the new range back through setTimes before the next
 * move can build on it.
 */
#include "StudioTimeControls.h"

#include "ValueSlider.h"

#include <QVBoxLayout>

namespace velmo {

StudioTimeControls::StudioTimeControls(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_start = new ValueSlider(QStringLiteral("Start"), this);
    m_end = new ValueSlider(QStringLiteral("End"), this);
    column->addWidget(m_start);
    column->addWidget(m_end);
    connect(m_start, &ValueSlider::moved, this, [this](double v) {
        if (const auto moved = StudioEdits::startMoved(m_range, v); moved && onChange)
            onChange(*moved);
    });
    connect(m_end, &ValueSlider::moved, this, [this](double v) {
        if (const auto moved = StudioEdits::endMoved(m_range, m_duration, v); moved && onChange)
            onChange(*moved);
    });
}

void StudioTimeControls::setTimes(const StudioEdits::TimeRange& range, double duration)
{
    m_range = range;
    m_duration = duration;
    const double upper = StudioEdits::timeUpperBound(duration);
    // Both sliders span the whole take; the distance between start and end is kept by the move
    // handlers.
    for (ValueSlider* slider : {m_start, m_end}) {
        slider->setRange(0, upper);
        const double seconds = slider == m_start ? range.start : range.end;
        slider->setValue(seconds, StudioEdits::secondsText(seconds));
    }
}

} // namespace velmo
