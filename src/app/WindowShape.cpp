#include "WindowShape.h"

#include <QBitmap>
#include <QPainter>

namespace velmo {

QRegion WindowShape::region(const QPainterPath& outline, QSize size)
{
    if (size.isEmpty())
        return QRegion();
    // Rasterised without antialiasing: a pixel belongs to the shape when its centre lies
    // inside, the same rule at all four corners (a polygon's region leans to one side).
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawPath(outline);
    painter.end();
    return QRegion(bitmap);
}

} // namespace velmo
