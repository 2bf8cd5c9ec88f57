/*
 * Mirrors rectangles and points between y-up and y-down coordinates, finds the screen a frame
 * overlaps most, and parses a notch size and carves it out of a screen's description. The
 * conversions and the search draw on the subclass's flip line and screens; the notch functions
 * work on their arguments alone.
 */
#include "ScreenGeometry.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace velmo {

QRectF ScreenGeometry::toNative(const QRectF& rect) const
{
    // The top edge becomes the origin: with the flip line at 1080, y 100 and height 200 give 780,
    // and the same formula turns 780 back into 100.
    return QRectF(rect.x(), nativeFlipLine() - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF ScreenGeometry::toNative(const QPointF& point) const
{
    return QPointF(point.x(), nativeFlipLine() - point.y());
}

std::optional<ScreenDescription> ScreenGeometry::screenContaining(const QRectF& frame) const
{
    std::optional<ScreenDescription> best;
    double bestArea = 0;
    for (const ScreenDescription& screen : screens()) {
        const QRectF common = screen.frame.intersected(frame);
        const double area = common.width() * common.height();
        // Strictly greater, so a frame that merely touches a screen finds none, and the earlier
        // screen wins a tie.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

std::optional<QSize> parseNotchSize(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().toLower().split('x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okWidth = false, okHeight = false;
    const int width = parts[0].toInt(&okWidth);
    const int height = parts[1].toInt(&okHeight);
    if (!okWidth || !okHeight || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

ScreenDescription withVirtualNotch(ScreenDescription screen, QSize notch)
{
    // Desktop rectangles grow upwards: y() is the bottom edge, y() + height() the top edge.
    const QRectF frame = screen.frame;
    const double height = std::min<double>(notch.height(), frame.height());
    const double width = std::min<double>(notch.width(), frame.width());
    // A 200 by 32 notch on a 1920 by 1080 screen at the origin leaves 860 on either side, above a
    // band bottom of 1048.
    const double side = (frame.width() - width) / 2;
    const double bandBottom = frame.y() + frame.height() - height;
    screen.safeAreaTopInset = height;
    screen.auxiliaryTopLeftArea = QRectF(frame.x(), bandBottom, side, height);
    screen.auxiliaryTopRightArea = QRectF(frame.x() + side + width, bandBottom, side, height);
    // The band of the notch is no place for windows, as a menu bar would not be.
    const QRectF visible = screen.visibleFrame;
    // The top edge can only come down: a panel reaching below the band keeps its own limit.
    const double visibleTop = std::min(visible.y() + visible.height(), bandBottom);
    screen.visibleFrame = QRectF(visible.x(), visible.y(), visible.width(), std::max(0.0, visibleTop - visible.y()));
    return screen;
}

} // namespace velmo
