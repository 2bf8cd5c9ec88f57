#pragma once

#include <QWidget>

namespace velmo {

class VelmoPanel;

// A thin strip along an edge or in a corner of the free panel: dragging it resizes the panel
// from that edge. Like the docked panel's handles it is no control and carries no accessible
// name: the panel's size is for the pointer to drag.
class PanelEdgeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 5;
    static constexpr int cornerLength = 16;

    PanelEdgeGrip(Qt::Edges edges, VelmoPanel* panel);

    Qt::Edges edges() const { return m_edges; }
    // The strip's rectangle inside a panel of `size`.
    QRect frameIn(QSize size) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges m_edges;
    VelmoPanel* m_panel;
};

} // namespace velmo
