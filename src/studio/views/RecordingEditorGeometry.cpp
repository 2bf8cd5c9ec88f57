/*
 * Maps view positions to frame fractions and fits the picture into its area. Both ends of a drag
 * go through point(), so rectangle() inherits its checks, clamping and y flip.
 */
#include "RecordingEditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace velmo::RecordingEditorGeometry {

std::optional<StudioPoint> point(QPointF point, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    const double x = std::clamp(point.x() / w, 0.0, 1.0);
    // In a 200 × 100 view, (50, 25) gives x 0.25 and y 0.75.
    const double y = 1 - std::clamp(point.y() / h, 0.0, 1.0);
    return StudioPoint{x, y};
}

std::optional<StudioRect> rectangle(QPointF from, QPointF to, QSizeF size)
{
    const std::optional<StudioPoint> a = point(from, size);
    const std::optional<StudioPoint> b = point(to, size);
    if (!a || !b)
        return std::nullopt;
    // Minimum and absolute difference make the drag's direction irrelevant.
    const StudioRect r{{std::min(a->x, b->x), std::min(a->y, b->y)}, {std::abs(a->x - b->x), std::abs(a->y - b->y)}};
    if (r.size.width < 0.01 || r.size.height < 0.01)
        return std::nullopt;
    return r;
}

double aspectRatio(qint64 width, qint64 height)
{
    if (width <= 0)
        return 1;
    return double(width) / double(height > 1 ? height : 1);
}

QRectF pictureRect(QRectF area, double ratio)
{
    if (!area.isValid() || !std::isfinite(ratio) || ratio <= 0)
        return {};
    // Full width is tried first: ratio 2 in a 400 × 100 area gives 400 × 200, too tall, so it
    // becomes 200 × 100, 100 from the left edge.
    QSizeF fitted(area.width(), area.width() / ratio);
    if (fitted.height() > area.height())
        fitted = QSizeF(area.height() * ratio, area.height());
    return {area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

} // namespace velmo::RecordingEditorGeometry
