#pragma once

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <optional>

namespace velmo {

// A point of the screen within a recorded frame, normalised to it (0…1 each way, in the
// frame's own orientation); absent unless everything is finite, the frame has a size and
// holds the point (its minimum edges count as inside, its maximum edges not). The pointer
// monitor maps what it sees with it, and the Studio the journal's points, so that both agree
// at the edges.
inline std::optional<QPointF> recordingFramePoint(QPointF point, const QRectF& frame)
{
    const double x = point.x(), y = point.y();
    const double minX = frame.x(), minY = frame.y(), w = frame.width(), h = frame.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(w)
        || !std::isfinite(h) || w <= 0 || h <= 0)
        return std::nullopt;
    if (x < minX || x >= minX + w || y < minY || y >= minY + h)
        return std::nullopt;
    return QPointF((x - minX) / w, (y - minY) / h);
}

} // namespace velmo
