#pragma once

#include <QFlags>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velmo {

// The edges a resize handle moves.
enum class DashboardResizeEdge { left = 1, right = 2, bottom = 4 };
Q_DECLARE_FLAGS(DashboardResizeEdges, DashboardResizeEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(DashboardResizeEdges)

// Sizes and pure geometry of the docked dashboard's resize handles. Coordinates grow upwards
// (origin at the bottom left), as in the desktop's geometry.
struct DashboardResizeGeometry {
    static constexpr double edgeThickness = 12; // width of the side handles
    static constexpr double bottomThickness = 10; // height of the bottom handle
    static constexpr double cornerThickness = 10; // band the corner handles respond to

    // Whether a point of a corner handle of `size` lies in the band along the outline's
    // rounded corner of `radius`, measured from the outer side (`right` for the lower-right
    // corner). A radius of 0 gives an L-shaped band along the side and the bottom.
    static bool hitsCornerBand(QPointF point, QSizeF size, double radius, bool right, double thickness);

    // The frame after dragging `edges` by `delta` from `initial`: resized symmetrically about
    // the initial centre with the top edge kept, at least `minimum` (unless the screen is
    // smaller) and never beyond the screen's room either side of the centre and below the top.
    static QRectF resizedFrame(const QRectF& initial, QPointF delta, DashboardResizeEdges edges,
                               const QRectF& screenBounds, QSizeF minimum);

    static bool isCorner(DashboardResizeEdges edges)
    {
        return edges.testFlag(DashboardResizeEdge::bottom)
               && (edges.testFlag(DashboardResizeEdge::left) || edges.testFlag(DashboardResizeEdge::right));
    }
};

// The handles' frames as the container lays them out, in the container's coordinates (y up).
struct DashboardHandleLayout {
    struct Handle {
        DashboardResizeEdges edges;
        QRectF frame;
    };
    // In the order left, right, bottom, lower-left, lower-right.
    Handle handles[5];
    double contourRadius = 0;
    bool hidden = true;

    static DashboardHandleLayout compute(QSizeF bounds, bool attached, bool fillsScreen, bool hasFixedSize,
                                         double notchInset);
};

} // namespace velmo
