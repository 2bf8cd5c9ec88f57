/*
 * Works out, from numbers alone, where a bottom-left-origin panel can be gripped and what frame a
 * drag gives it. One function lays out five handle rectangles and the contour radius, another
 * tests a point against the curved band in a corner handle, and a third turns the pointer's travel
 * into a new frame. No state is kept between calls, so results depend on the arguments alone.
 */
#include "DashboardResizeGeometry.h"

#include <algorithm>
#include <cmath>

namespace velmo {

bool DashboardResizeGeometry::hitsCornerBand(QPointF point, QSizeF size, double r, bool right, double t)
{
    const double x = point.x(), y = point.y();
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height())
        return false;
    // Distance from the outer side, so one formula serves both corners: in a 36-wide handle, x =
    // 30 gives d = 6 on the right.
    const double d = right ? size.width() - x : x;
    // Handled first because the curve below divides by r.
    if (r <= 0)
        return d <= t || y <= t;
    if (d >= r)
        return y <= t;
    if (y >= r)
        return d <= t;
    // Inside the square of the rounded corner, whose edge is sqrt(d / r) + sqrt(y / r) = 1.
    const double curveD = r * std::pow(1 - std::sqrt(y / r), 2);
    // With r = 26 and y = 6.5 the curve is at d = 26 * (1 - 0.5)^2 = 6.5. Half a unit of slack
    // keeps points on the outline itself.
    if (d < curveD - 0.5)
        return false; // outside the panel
    const double curveY = r * std::pow(1 - std::sqrt(d / r), 2);
    return std::min(y - curveY, d - curveD) <= t;
}

QRectF DashboardResizeGeometry::resizedFrame(const QRectF& initial, QPointF delta, DashboardResizeEdges edges,
                                             const QRectF& screen, QSizeF minimum)
{
    const double cx = initial.x() + initial.width() / 2;
    const double top = initial.y() + initial.height();
    // The centre stays put, so the nearer screen side limits the width: centre 400 on a screen
    // from 0 to 1000 allows 800.
    const double maxW = std::max(2 * std::min(screen.x() + screen.width() - cx, cx - screen.x()), 1.0);
    const double maxH = std::max(top - screen.y(), 1.0);
    double widthChange = 0;
    if (edges.testFlag(DashboardResizeEdge::right))
        widthChange = 2 * delta.x();
    else if (edges.testFlag(DashboardResizeEdge::left))
        widthChange = -2 * delta.x();
    // y grows upwards, so dragging the bottom edge down enlarges the panel.
    const double heightChange = edges.testFlag(DashboardResizeEdge::bottom) ? -delta.y() : 0;
    // The pointer's travel counts twice because both sides move. The minimum is itself capped at
    // maxW, so on a small screen the screen's limit wins.
    const double w = std::min(std::max(std::min(maxW, minimum.width()), initial.width() + widthChange), maxW);
    const double h = std::min(std::max(std::min(maxH, minimum.height()), initial.height() + heightChange), maxH);
    return QRectF(cx - w / 2, top - h, w, h);
}

DashboardHandleLayout DashboardHandleLayout::compute(QSizeF bounds, bool attached, bool fillsScreen, bool hasFixedSize,
                                                     double notchInset)
{
    const double W = bounds.width(), H = bounds.height();
    const double s = fillsScreen ? 0 : std::min(0.3 * H, 12.0);
    const double g = fillsScreen ? 22 : 26;
    const double c = fillsScreen ? 22 : 36;
    const double t = std::max(notchInset, 12.0);
    const double e = DashboardResizeGeometry::edgeThickness;
    const double b = DashboardResizeGeometry::bottomThickness;
    using E = DashboardResizeEdge;

    DashboardHandleLayout layout;
    layout.hidden = !attached || hasFixedSize;
    layout.contourRadius = fillsScreen ? 0 : std::min((H - s) * 0.5, 26.0);
    const double sideHeight = std::max(H - g - t, 0.0);
    layout.handles[0] = {E::left, QRectF(s, g, e, sideHeight)};
    layout.handles[1] = {E::right, QRectF(W - s - e, g, e, sideHeight)};
    layout.handles[2] = {E::bottom, QRectF(s + c, 0, std::max(W - 2 * (s + c), 0.0), b)};
    layout.handles[3] = {E::left | E::bottom, QRectF(s, 0, c, g)};
    layout.handles[4] = {E::right | E::bottom, QRectF(W - s - c, 0, c, g)};
    return layout;
}

} // namespace velmo
