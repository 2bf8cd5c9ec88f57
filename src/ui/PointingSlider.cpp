#include "PointingSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace velmo {

PointingSlider::PointingSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

int PointingSlider::valueAt(QPoint point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    // The handle's centre travels from half a handle in from one end of the groove to the other.
    const int length = horizontal ? handle.width() : handle.height();
    const int first = (horizontal ? groove.x() : groove.y()) + length / 2;
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    const int at = (horizontal ? point.x() : point.y()) - first;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at, std::max(span, 1), option.upsideDown);
}

void PointingSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint point = event->position().toPoint();
        // A press on the handle drags it as it stands; elsewhere the handle comes to the point
        // first (one move, as a key's), and the press then holds it there.
        if (!handle.contains(point))
            setValue(valueAt(point));
    }
    QSlider::mousePressEvent(event);
}

} // namespace velmo

#include "moc_PointingSlider.cpp"
