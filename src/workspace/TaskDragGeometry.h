#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmo {

// The numbers of a task drag, in coordinates with y growing downwards.
namespace TaskDragGeometry {

// A press becomes a drag once the pointer has moved this far.
inline constexpr double dragThreshold = 5;
// While the pointer rests near an edge the list keeps scrolling at this interval.
inline constexpr double autoscrollInterval = 0.06;
inline constexpr double previewHeight = 32;

// Whether the pointer has moved far enough from the press to pick the task up.
bool crossesThreshold(QPointF pressedAt, QPointF location);

// The new top of the visible part of the list, or nothing when the list does not scroll.
// `visibleTop` and `visibleHeight` describe the visible part and `pointerY` the pointer, all in
// the list's own coordinates; the list's content spans `contentTop` to `contentBottom`.
std::optional<double> autoscrollTop(double visibleTop, double visibleHeight, double pointerY, double contentTop,
                                    double contentBottom);

// The preview's width for a title `titleWidth` wide in the preview font.
double previewWidth(double titleWidth);
// Where the preview sits: below and to the right of the pointer, kept inside the window.
QPointF previewOrigin(QPointF pointer, QSizeF preview, QSizeF window);

// How far the pointer is from a row vertically; 0 inside it.
double rowDistance(const QRectF& row, double pointerY);

// The drop hint's top inside a row `rowHeight` high: along the bottom edge when the dragged
// task comes from above (it would land below the row), else along the top edge.
double dropHintY(qsizetype draggedIndex, qsizetype rowIndex, double rowHeight);

} // namespace TaskDragGeometry

} // namespace velmo
