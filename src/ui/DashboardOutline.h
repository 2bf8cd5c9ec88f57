#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velmo {

// The dashboard's clipping outline. Docked, the top edge spans the full width and flares
// into the body through two concave shoulders, like the bottom corners of the notch; the
// body is narrower by the shoulder on each side and has rounded bottom corners. Paths are
// built with y growing downwards (the top edge at rect.y()), as widgets draw.
struct DashboardOutline {
    bool attached = false;
    bool fillsScreen = false;

    QPainterPath path(const QRectF& rect) const;

    // The shoulder and bottom-corner radius of a docked outline of this height.
    static double shoulder(double height);
    static double radius(double height);
};

} // namespace velmo
