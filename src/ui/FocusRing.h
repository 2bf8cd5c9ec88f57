#pragma once

#include <QRectF>

class QFocusEvent;
class QPainter;
class QWidget;

namespace velmo {

// The ring a dashboard control draws around itself while it holds the keyboard focus, in the
// palette's highlight colour, so a keyboard user always sees where the keys go. Controls that
// draw themselves (drag handles, toolbar actions, row buttons) share it.
//
// Like the desktop's own controls, the ring shows for focus that the keyboard brought (Tab,
// Shift+Tab, a shortcut) and stays while the control keeps it; a click, a drag or the window
// choosing its first control on activation does not show it.
namespace FocusRing {

// Call from the control's focusInEvent: remembers how the focus came.
void focusIn(QWidget& widget, const QFocusEvent& event);
// Whether `widget` should show the ring now.
bool shows(const QWidget& widget);
// Draws the ring just inside `rect`, with the control's corner radius.
void paint(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius = 6);

} // namespace FocusRing

} // namespace velmo
