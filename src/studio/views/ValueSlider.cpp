/*
 * Maps a range of real numbers onto the whole steps of a QSlider and back. valueAt and positionOf
 * are the two directions, both resting on m_lower, m_upper and m_steps, which setRange alone
 * changes. A move by the user goes through valueChanged to `moved`, and to `settled` once no drag
 * is under way. setRange and setValue raise m_showing around their own changes, so that the same
 * signal stays silent for them.
 */
#include "ValueSlider.h"

#include "ui/DashboardControls.h"
#include "ui/PointingSlider.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo {

ValueSlider::ValueSlider(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(DashboardControls::sizedFont(m_label->font(), 12));
    m_valueText = new QLabel(this);
    m_valueText->setTextFormat(Qt::PlainText);
    m_valueText->setFont(DashboardControls::sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_valueText);
    column->addLayout(row);
    // A press on the track moves the value there, then drags it.
    m_slider = new PointingSlider(Qt::Horizontal, this);
    m_slider->setAccessibleName(label);
    m_slider->setRange(0, m_steps);
    column->addWidget(m_slider);
    setRange(0, 1);

    // On the value, not the mouse: a key, the wheel and a screen reader's Value move it too.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        // Read before the emit, as the slider may be gone afterwards.
        const bool dragging = m_slider->isSliderDown();
        // What hears the move may rebuild the page around this slider.
        QPointer<ValueSlider> self(this);
        Q_EMIT moved(valueAt(position));
        if (self && !dragging)
            Q_EMIT self->settled();
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { Q_EMIT settled(); });
}

QString ValueSlider::label() const
{
    return m_label->text();
}

void ValueSlider::setLabel(const QString& label)
{
    m_label->setText(label);
    m_slider->setAccessibleName(label);
}

void ValueSlider::setTextRowVisible(bool visible)
{
    m_label->setVisible(visible);
    m_valueText->setVisible(visible);
    layout()->setSpacing(visible ? 5 : 0);
}

void ValueSlider::setRange(double lower, double upper, double step)
{
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper || !std::isfinite(step) || step < 0)
        return;
    // Taken before the bounds change, because value() converts the position with them.
    const double shown = value();
    m_lower = lower;
    m_upper = upper;
    const double span = upper - lower;
    // A range of 0 to 10 with step 0.5 gets 20 steps. At least one step remains, so valueAt has a
    // divisor, and at most 10000.
    m_steps =
        step > 0 && span > 0 ? std::clamp(int(std::lround(span / step)), 1, continuousSteps * 10) : continuousSteps;
    m_showing = true;
    m_slider->setRange(0, m_steps);
    // A key or a screen reader's increment moves a hundredth of the range, a page a tenth.
    m_slider->setSingleStep(std::max(1, m_steps / 100));
    m_slider->setPageStep(std::max(1, m_steps / 10));
    // The same value sits elsewhere in a new range: 0.5 is position 500 of 1000 in 0 to 1, but 250
    // in 0 to 2.
    m_slider->setValue(positionOf(shown));
    m_showing = false;
}

void ValueSlider::setValue(double value, const QString& text)
{
    if (!std::isfinite(value))
        return;
    m_valueText->setText(text);
    m_slider->setAccessibleDescription(text);
    m_showing = true;
    m_slider->setValue(positionOf(value));
    m_showing = false;
}

double ValueSlider::value() const
{
    return valueAt(m_slider->value());
}

QString ValueSlider::valueText() const
{
    return m_valueText->text();
}

bool ValueSlider::isDragging() const
{
    return m_slider->isSliderDown();
}

double ValueSlider::valueAt(int position) const
{
    // The last step returns the bound itself, free of rounding error.
    if (position >= m_steps)
        return m_upper;
    return m_lower + (m_upper - m_lower) * position / m_steps;
}

int ValueSlider::positionOf(double value) const
{
    const double span = m_upper - m_lower;
    if (!(span > 0))
        return 0;
    const double fraction = (std::clamp(value, m_lower, m_upper) - m_lower) / span;
    // Rounds to the nearest step: in 0 to 10 with 20 steps, 3.3 gives 6.6, so position 7, which
    // reads back as 3.5.
    return int(std::lround(fraction * m_steps));
}

} // namespace velmo

#include "moc_ValueSlider.cpp"
