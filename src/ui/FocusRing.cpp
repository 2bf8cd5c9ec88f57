/*
 * Marks on the widget itself, as a dynamic property, whether the keyboard brought its focus;
 * shows() reads that mark when the control paints.
 */
#include "FocusRing.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace velmo::FocusRing {

namespace {

const char* const visibleProperty = "velmoFocusVisible";

} // namespace

void focusIn(QWidget& widget, const QFocusEvent& event)
{
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: widget.setProperty(visibleProperty, true); break;
    // The window coming back, or a menu closing, returns the focus as it was.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason: break;
    default: widget.setProperty(visibleProperty, false); break;
    }
    widget.update();
}

bool shows(const QWidget& widget)
{
    // A widget that never went through focusIn has no such property, and the invalid QVariant
    // reads as false.
    return widget.hasFocus() && widget.isActiveWindow() && widget.property(visibleProperty).toBool();
}

void paint(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = widget.palette().color(QPalette::Active, QPalette::Highlight);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 wide pen straddles its path, so insetting by 1 keeps the stroke inside: for x from 0
    // to 100 the path runs 1 to 99.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace velmo::FocusRing
