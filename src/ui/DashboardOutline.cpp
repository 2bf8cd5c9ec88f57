/*
 * Builds the painter path for one of three shapes, tested in order: filling the screen gives a
 * plain rectangle, not being attached a rounded one, and anything else the flared docked form.
 */
#include "DashboardOutline.h"

#include <algorithm>

namespace velmo {

double DashboardOutline::shoulder(double height)
{
    return std::min(0.3 * height, 12.0);
}

double DashboardOutline::radius(double height)
{
    // The radius is half of what the shoulder leaves, so both curves fit one side: height 20 gives
    // shoulder 6 and radius 7, while height 100 gives 12 and the cap of 26.
    return std::min(std::max((height - shoulder(height)) * 0.5, 0.0), 26.0);
}

QPainterPath DashboardOutline::path(const QRectF& rect) const
{
    QPainterPath path;
    if (fillsScreen) {
        path.addRect(rect);
        return path;
    }
    if (!attached) {
        path.addRoundedRect(rect, 12, 12);
        return path;
    }
    const double s = shoulder(rect.height());
    const double r = radius(rect.height());
    const double minX = rect.left(), maxX = rect.left() + rect.width();
    const double minY = rect.top(), maxY = rect.top() + rect.height();
    path.moveTo(minX, minY);
    path.lineTo(maxX, minY);
    path.quadTo(maxX - s, minY, maxX - s, minY + s);
    path.lineTo(maxX - s, maxY - r);
    path.quadTo(maxX - s, maxY, maxX - s - r, maxY);
    path.lineTo(minX + s + r, maxY);
    path.quadTo(minX + s, maxY, minX + s, maxY - r);
    path.lineTo(minX + s, minY + s);
    path.quadTo(minX + s, minY, minX, minY);
    path.closeSubpath();
    return path;
}

} // namespace velmo
