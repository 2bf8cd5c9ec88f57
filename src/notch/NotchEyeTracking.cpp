/*
 * Turns a pointer position into one offset that both pupils share. Rounding in offset() and the
 * comparison in setOffsets() work together: a move too small to change the rounded values emits
 * nothing.
 */
#include "NotchEyeTracking.h"

#include <algorithm>
#include <cmath>

namespace velmo {

void NotchEyeTracking::setOffsets(const NotchEyeOffsets& offsets)
{
    if (offsets == m_offsets)
        return;
    m_offsets = offsets;
    Q_EMIT offsetsChanged();
}

QSizeF NotchEyeTracking::offset(QPointF cursor, const QRectF& screen)
{
    const double width = screen.width();
    const double height = screen.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return QSizeF(0, 0);
    // Desktop y grows upwards, the view's downwards: a pointer below the centre gives a
    // positive dy, which moves the pupils down.
    const double dx = (cursor.x() - screen.center().x()) / (width / 2);
    const double dy = (screen.center().y() - cursor.y()) / (height / 2);
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return QSizeF(0, 0);
    // Up to a distance of 1 the offset grows in proportion; beyond it the direction stays and the
    // length is cut to 1. In the lower right corner dx and dy are 1 and t is about 1.414, which
    // gives 1.28 sideways and 2.12 down.
    const double t = std::max(std::hypot(dx, dy), 1.0);
    const auto quantised = [](double v) { return std::round(v * 50) / 50; };
    return QSizeF(quantised(dx / t * maximumSideways), quantised(dy / t * maximumVertical));
}

void NotchEyeTracking::follow(QPointF cursor, const QRectF& screen)
{
    const QSizeF both = offset(cursor, screen);
    setOffsets(NotchEyeOffsets{both, both});
}

} // namespace velmo

#include "moc_NotchEyeTracking.cpp"
