/*
 * Lays the focus ring over a flat tool button by passing its focus and paint events on to
 * FocusRing.
 */
#include "TaskRowButton.h"

#include "ui/FocusRing.h"

#include <QPainter>

namespace velmo {

TaskRowButton::TaskRowButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // Tab alone gives focus, so a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TaskRowButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (FocusRing::shows(*this)) {
        QPainter painter(this);
        FocusRing::paint(painter, *this, QRectF(rect()));
    }
}

void TaskRowButton::focusInEvent(QFocusEvent* event)
{
    QToolButton::focusInEvent(event);
    FocusRing::focusIn(*this, *event);
}

} // namespace velmo

#include "moc_TaskRowButton.cpp"
