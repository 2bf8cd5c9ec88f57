/*
 * Pure arithmetic for dragging a task: when a drag starts, how the list scrolls, and where the
 * preview and the drop hint go.
 */
#include "TaskDragGeometry.h"

#include <algorithm>
#include <cmath>

namespace velmo::TaskDragGeometry {

bool crossesThreshold(QPointF pressedAt, QPointF location)
{
    const QPointF d = location - pressedAt;
    return std::hypot(d.x(), d.y()) >= dragThreshold;
}

std::optional<double> autoscrollTop(double visibleTop, double visibleHeight, double pointerY, double contentTop,
                                    double contentBottom)
{
    // A list 400 high has zones of 28 at its edges, one 60 high zones of 15. With the top at 100
    // and the pointer at 110, the step is 110 - 128 = -18 and the new top 89.2.
    const double zone = std::min(0.25 * visibleHeight, 28.0);
    const double visibleBottom = visibleTop + visibleHeight;
    double step = 0;
    if (pointerY < visibleTop + zone)
        step = pointerY - (visibleTop + zone);
    else if (pointerY > visibleBottom - zone)
        step = pointerY - (visibleBottom - zone);
    else
        return std::nullopt;
    double top = visibleTop + 0.6 * step;
    top = std::max(top, contentTop);
    // The inner max keeps content shorter than the view at its top.
    top = std::min(top, std::max(contentTop, contentBottom - visibleHeight));
    if (std::abs(top - visibleTop) <= 0.25)
        return std::nullopt;
    return top;
}

double previewWidth(double titleWidth)
{
    return std::clamp(titleWidth + 24, 100.0, 360.0);
}

QPointF previewOrigin(QPointF pointer, QSizeF preview, QSizeF window)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const double x = std::clamp(pointer.x() + 12, 0.0, std::max(window.width() - preview.width(), 0.0));
    const double y = std::clamp(pointer.y() + 12, 0.0, std::max(window.height() - preview.height(), 0.0));
    return {x, y};
}

double rowDistance(const QRectF& row, double pointerY)
{
    return std::max({row.top() - pointerY, pointerY - row.bottom(), 0.0});
}

double dropHintY(qsizetype draggedIndex, qsizetype rowIndex, double rowHeight)
{
    return draggedIndex < rowIndex ? std::max(rowHeight - 1, 0.0) : 0.0;
}

} // namespace velmo::TaskDragGeometry
