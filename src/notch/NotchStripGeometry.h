#pragma once

#include <QRectF>

namespace velmo {

// The strip's layout around the camera housing, in desktop coordinates (y up): the leading
// slot left of the housing, and right of it either the second task or the eyes.
struct NotchStripGeometry {
    // The margin kept between a slot and the edge of the area beside the housing.
    static constexpr double edgeMargin = 8;

    NotchStripGeometry(const QRectF& camera, double preferredTaskWidth, double availableLeft, bool showsTask,
                       double preferredSecondTaskWidth, double availableRight, bool showsEyes);

    double taskWidth = 0;
    double secondTaskWidth = 0;
    double eyesWidth = 0;
    // The strip's unrounded frame: as high as the housing, grown by the slots on either side.
    QRectF frame;

    // The smallest rectangle of whole points that holds `rect` (rounded outwards).
    static QRectF integral(const QRectF& rect);
};

} // namespace velmo
