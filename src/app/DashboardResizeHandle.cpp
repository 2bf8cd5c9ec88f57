/*
 * Turns pointer input on one grip into resize callbacks and paints the grip while it is hovered or
 * dragged. The geometry functions decide which pixels of a corner belong to it, and the result
 * becomes the widget's mask. A press stores the panel's frame and the pointer's desktop position,
 * moves report the travel since then, and the release clears the frame. That stored frame is also
 * what marks a drag as running.
 */
#include "DashboardResizeHandle.h"

#include "VelmoPanel.h"

#include "platform/ScreenGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace velmo {

DashboardResizeHandle::DashboardResizeHandle(DashboardResizeEdges edges, QWidget* parent)
    : QWidget(parent)
    , m_edges(edges)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(cursorShape());
    setAccessibleName(QString());
}

Qt::CursorShape DashboardResizeHandle::cursorShape() const
{
    using E = DashboardResizeEdge;
    // Corners are tested first because they carry the bottom flag too, and would otherwise get the
    // vertical cursor.
    if (DashboardResizeGeometry::isCorner(m_edges))
        return m_edges.testFlag(E::left) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    return m_edges.testFlag(E::bottom) ? Qt::SizeVerCursor : Qt::SizeHorCursor;
}

void DashboardResizeHandle::setContourRadius(double radius)
{
    if (m_contourRadius == radius)
        return;
    // The corner mask is cut from this radius, so it has to be rebuilt whenever the radius
    // changes.
    m_contourRadius = radius;
    updateShape();
}

bool DashboardResizeHandle::takesPoint(QPointF point) const
{
    // The band test works on exact coordinates, but this bounds check rounds the point to whole
    // pixels first.
    if (!rect().contains(point.toPoint()))
        return false;
    if (!DashboardResizeGeometry::isCorner(m_edges))
        return true;
    // The band is defined with y growing upwards from the handle's bottom edge.
    const QPointF up(point.x(), height() - point.y());
    return DashboardResizeGeometry::hitsCornerBand(up, QSizeF(size()), m_contourRadius,
                                                   m_edges.testFlag(DashboardResizeEdge::right),
                                                   DashboardResizeGeometry::cornerThickness);
}

void DashboardResizeHandle::updateShape()
{
    // Side and bottom handles use their whole rectangle, so no mask is needed.
    if (!DashboardResizeGeometry::isCorner(m_edges)) {
        clearMask();
        return;
    }
    // One strip per row of pixels covering the pixels whose centres lie in the band: the
    // handle's shape decides both where it takes clicks and where its cursor shows.
    QRegion shape;
    const int w = width(), h = height();
    const bool right = m_edges.testFlag(DashboardResizeEdge::right);
    for (int row = 0; row < h; ++row) {
        int first = -1, last = -1;
        for (int column = 0; column < w; ++column) {
            // Rows count upwards here, as the band test expects. Half a pixel is added to sample
            // the middle of each pixel.
            const QPointF centre(column + 0.5, row + 0.5);
            if (DashboardResizeGeometry::hitsCornerBand(centre, QSizeF(w, h), m_contourRadius, right,
                                                        DashboardResizeGeometry::cornerThickness)) {
                if (first < 0)
                    first = column;
                last = column;
            }
        }
        // Flips the row back to widget coordinates, where y grows downwards: in a handle 26 high,
        // row 0 becomes y = 25, the lowest line.
        if (first >= 0)
            shape += QRect(first, h - 1 - row, last - first + 1, 1);
    }
    // An empty region would mean "no mask"; a handle with no band takes nothing.
    if (shape.isEmpty())
        shape = QRegion(-1, -1, 1, 1);
    // The fallback pixel at (-1, -1) lies outside the widget, so with it the handle has no
    // clickable or visible part.
    setMask(shape);
}

void DashboardResizeHandle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void DashboardResizeHandle::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void DashboardResizeHandle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void DashboardResizeHandle::paintEvent(QPaintEvent*)
{
    // A drag can carry the pointer off the handle, so the grip stays painted until the drag ends
    // even when the hover is gone.
    if (!m_hovered && !isDragging())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 255, 255, 153), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double W = width(), H = height();
    // The grip's marks are placed with y growing upwards from the bottom edge.
    const auto at = [H](double x, double y) { return QPointF(x, H - y); };
    using E = DashboardResizeEdge;
    if (DashboardResizeGeometry::isCorner(m_edges)) {
        const bool left = m_edges.testFlag(E::left);
        // The mark's corner sits up to 20 from the outer side: at W = 36 it is x = 20 on the left
        // and x = 16 on the right. The short arm then runs 5 towards the panel's middle.
        const double a = left ? std::min(W - 8, 20.0) : W - std::min(W - 8, 20.0);
        const double end = left ? a + 5 : a - 5;
        const QPointF points[] = {at(a, 15), at(a, 10), at(end, 10)};
        painter.drawPolyline(points, 3);
    } else if (m_edges.testFlag(E::bottom)) {
        painter.drawLine(at(W / 2 - 11, 3), at(W / 2 + 11, 3));
    } else {
        const double x = m_edges.testFlag(E::left) ? 3 : W - 3;
        painter.drawLine(at(x, H / 2 - 11), at(x, H / 2 + 11));
    }
}

std::optional<QPointF> DashboardResizeHandle::desktopPointer(QMouseEvent* event) const
{
    // Desktop coordinates come from the panel's own screen geometry, so a handle in another kind
    // of window has no pointer position to report.
    const auto* panel = qobject_cast<const VelmoPanel*>(window());
    if (!panel)
        return std::nullopt;
    return panel->screens().fromNative(event->globalPosition());
}

void DashboardResizeHandle::mousePressEvent(QMouseEvent* event)
{
    // Ignoring the event lets Qt offer other buttons to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Runs before the frame is read, so a change the callback makes to the panel's frame is part
    // of the starting point.
    if (onBegin)
        onBegin();
    const auto* panel = qobject_cast<const VelmoPanel*>(window());
    if (!panel) {
        // With no stored frame, isDragging() is false and the following moves and release do
        // nothing.
        m_initialFrame.reset();
        m_initialMouse = QPointF();
        return;
    }
    m_initialFrame = panel->frame();
    // Kept in desktop coordinates, because positions relative to the handle would shift as the
    // resize moves it.
    m_initialMouse = *desktopPointer(event);
    // Popped at the release that ends this drag.
    QGuiApplication::setOverrideCursor(QCursor(cursorShape()));
    update();
}

void DashboardResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_initialFrame)
        return;
    const auto pointer = desktopPointer(event);
    // The travel is measured from the press, not from the previous move, so each call describes
    // the whole drag and rounding does not add up.
    if (pointer && onDrag)
        onDrag(m_edges, *m_initialFrame, *pointer - m_initialMouse);
}

void DashboardResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_initialFrame || event->button() != Qt::LeftButton)
        return;
    // Cleared before onEnd runs, so the callback already sees isDragging() as false.
    m_initialFrame.reset();
    QGuiApplication::restoreOverrideCursor();
    update();
    if (onEnd)
        onEnd();
}

} // namespace velmo

#include "moc_DashboardResizeHandle.cpp"
