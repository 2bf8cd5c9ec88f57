#pragma once

#include "studio/StudioGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmo {

// The Studio preview's picture and the frame's own coordinates: a point of the picture as
// shown (origin at its top-left, y downwards, in view points) becomes a fraction of the
// captured frame with the origin at the bottom-left and y upwards, as a Studio project keeps
// it. Pure functions.
namespace RecordingEditorGeometry {

// The frame's point under `point` of a picture shown at `size`, each coordinate brought within
// 0 to 1; none unless the size is finite and above 0 and the point finite.
std::optional<StudioPoint> point(QPointF point, QSizeF size);
// The frame's rectangle spanned by a drag from `from` to `to`, its origin at the bottom-left;
// none when either end does not map or when it is thinner or lower than a hundredth of the
// frame (exactly a hundredth is enough).
std::optional<StudioRect> rectangle(QPointF from, QPointF to, QSizeF size);

// Width over height of the picture of a captured frame of `width` × `height` pixels: a height
// of 1 or less counts as 1, and a frame without width (which no valid project has) is shown
// square rather than as nothing.
double aspectRatio(qint64 width, qint64 height);
// Where the picture stands in a preview area of `area`: as large as fits with that ratio,
// centred.
QRectF pictureRect(QRectF area, double ratio);

} // namespace RecordingEditorGeometry

} // namespace velmo
