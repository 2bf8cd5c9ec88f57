/*
 * Builds the strip's outline, with both bottom curves using the radius that effectiveRadius()
 * allows.
 */
#include "NotchBottomCorners.h"

#include <algorithm>

namespace velmo {

double NotchBottomCorners::effectiveRadius(const QRectF& rect) const
{
    // A rectangle 100 by 12 limits a radius of 8 to 6; a negative radius gives 0.
    return std::max(0.0, std::min(rect.width() / 2, std::min(rect.height() / 2, radius)));
}

QPainterPath NotchBottomCorners::path(const QRectF& rect) const
{
    const double r = effectiveRadius(rect);
    QPainterPath path;
    path.moveTo(rect.left(), rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom() - r);
    // The rectangle's own corner is the control point, so the curve leaves and meets the straight
    // edges without a kink.
    path.quadTo(rect.right(), rect.bottom(), rect.right() - r, rect.bottom());
    path.lineTo(rect.left() + r, rect.bottom());
    path.quadTo(rect.left(), rect.bottom(), rect.left(), rect.bottom() - r);
    path.closeSubpath();
    return path;
}

} // namespace velmo
