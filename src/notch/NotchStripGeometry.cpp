/*
 * Divides the room beside the housing into slots and derives the strip's frame from them.
 */
#include "NotchStripGeometry.h"

#include "NotchEyesMetrics.h"

#include <algorithm>
#include <cmath>

namespace velmo {

NotchStripGeometry::NotchStripGeometry(const QRectF& camera, double preferredTaskWidth, double availableLeft,
                                       bool showsTask, double preferredSecondTaskWidth, double availableRight,
                                       bool showsEyes)
{
    // Without a task all slots stay 0 and the frame is the camera rectangle itself.
    if (showsTask) {
        taskWidth = std::max(0.0, std::min(availableLeft - edgeMargin, preferredTaskWidth));
        secondTaskWidth = std::max(0.0, std::min(availableRight - edgeMargin, preferredSecondTaskWidth));
        const double shoulder = NotchEyesMetrics::shoulderWidth;
        // This tests the second task's preferred width, not the granted one, so a second task
        // squeezed to 0 still keeps the eyes out. The eyes need 44 + 8 = 52 on the right.
        if (showsEyes && taskWidth > 0 && preferredSecondTaskWidth == 0 && shoulder + edgeMargin <= availableRight)
            eyesWidth = shoulder;
    }
    frame = QRectF(camera.x() - taskWidth, camera.y(), taskWidth + camera.width() + secondTaskWidth + eyesWidth,
                   camera.height());
}

QRectF NotchStripGeometry::integral(const QRectF& rect)
{
    // Edges are rounded, not the size: x 10.4 with width 20.3 spans 10 to 31, so 21 wide.
    const double left = std::floor(rect.x());
    const double bottom = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double top = std::ceil(rect.y() + rect.height());
    return QRectF(left, bottom, right - left, top - bottom);
}

} // namespace velmo
