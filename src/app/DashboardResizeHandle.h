#pragma once

#include "DashboardResizeGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmo {

// A thin grip along the docked dashboard's left, right or bottom edge, or in a lower corner.
// A corner takes the pointer only within its band along the outline's rounded corner, so a
// click outside the panel's shape, or deep inside it, reaches the view below.
class DashboardResizeHandle : public QWidget {
    Q_OBJECT

public:
    explicit DashboardResizeHandle(DashboardResizeEdges edges, QWidget* parent = nullptr);

    DashboardResizeEdges edges() const { return m_edges; }
    double contourRadius() const { return m_contourRadius; }
    void setContourRadius(double radius);
    bool hovered() const { return m_hovered; }
    bool isDragging() const { return m_initialFrame.has_value(); }

    // Whether the handle takes a point given in its own (widget) coordinates.
    bool takesPoint(QPointF point) const;

    std::function<void()> onBegin;
    // Edges, the panel's frame at the start and the pointer's travel, in desktop coordinates.
    std::function<void(DashboardResizeEdges, const QRectF&, QPointF)> onDrag;
    std::function<void()> onEnd;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateShape();
    Qt::CursorShape cursorShape() const;
    std::optional<QPointF> desktopPointer(QMouseEvent* event) const;

    DashboardResizeEdges m_edges;
    double m_contourRadius = 0;
    bool m_hovered = false;
    std::optional<QRectF> m_initialFrame;
    QPointF m_initialMouse;
};

} // namespace velmo
