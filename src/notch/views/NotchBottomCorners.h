#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velmo {

// The strip's outline: square top corners where it meets the screen's edge, and bottom
// corners rounded by `radius`, but never by more than half the width or half the height.
struct NotchBottomCorners {
    double radius = 8;

    // The outline of `rect` (view coordinates, y down).
    QPainterPath path(const QRectF& rect) const;
    // The corners' actual radius in `rect`.
    double effectiveRadius(const QRectF& rect) const;
};

} // namespace velmo
