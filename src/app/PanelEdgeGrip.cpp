/*
 * Turns left-button drags on a strip of the panel's border into begin, continue and end calls on
 * the panel, which does the resizing. The press hands over the grip's edges once; later moves
 * carry the pointer's position alone.
 */
#include "PanelEdgeGrip.h"

#include "VelmoPanel.h"

#include <QMouseEvent>

namespace velmo {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // "\" for the top-left and bottom-right corners, "/" for the other two.
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

PanelEdgeGrip::PanelEdgeGrip(Qt::Edges edges, VelmoPanel* panel) : QWidget(panel), m_edges(edges), m_panel(panel)
{
    setCursor(cursorFor(edges));
    setAccessibleName(QString());
}

// Sides leave 16 pixels free at both ends for the corner grips. In a 600 x 400 panel the left
// strip is (0, 16, 5, 368) and the bottom-right corner (584, 384, 16, 16). Below 32 pixels a side
// shrinks to length 0, not negative.
QRect PanelEdgeGrip::frameIn(QSize size) const
{
    const int w = size.width(), h = size.height();
    const int t = thickness, c = cornerLength;
    const bool left = m_edges & Qt::LeftEdge, right = m_edges & Qt::RightEdge;
    const bool top = m_edges & Qt::TopEdge, bottom = m_edges & Qt::BottomEdge;
    if ((left || right) && (top || bottom)) {
        const int x = left ? 0 : w - c;
        const int y = top ? 0 : h - c;
        return QRect(x, y, c, c);
    }
    if (left || right)
        return QRect(left ? 0 : w - t, c, t, std::max(h - 2 * c, 0));
    return QRect(c, top ? 0 : h - t, std::max(w - 2 * c, 0), t);
}

void PanelEdgeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Global positions, because the grip's own coordinates shift with the panel during the drag.
    m_panel->beginUserDrag(m_edges, event->globalPosition().toPoint());
}

void PanelEdgeGrip::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    m_panel->continueUserDrag(event->globalPosition().toPoint());
}

void PanelEdgeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_panel->endUserDrag();
}

} // namespace velmo

#include "moc_PanelEdgeGrip.cpp"
