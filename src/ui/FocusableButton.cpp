/*
 * Handles an unmodified Return itself, passes other keys to QAbstractButton, and hands each focus
 * arrival to FocusRing once the base class has seen it.
 */
#include "FocusableButton.h"

#include "FocusRing.h"

#include <QKeyEvent>

namespace velmo {

void FocusableButton::keyPressEvent(QKeyEvent* event)
{
    // Holding the key down clicks once, since its auto-repeats fail this test.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier
        && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FocusableButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    FocusRing::focusIn(*this, *event);
}

void FocusableButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace velmo

#include "moc_FocusableButton.cpp"
