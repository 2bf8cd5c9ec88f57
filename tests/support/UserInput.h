#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velmo::test {

// Mouse and key events as the window system would deliver them to a widget, with positions in
// the widget's coordinates: the steps of a click or a drag one at a time.
struct UserInput {
    static void send(QWidget& target, QEvent::Type type, QPointF local, Qt::MouseButtons buttons,
                     Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, local, target.mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
    static void press(QWidget& target, QPointF local)
    {
        send(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    }
    static void moveTo(QWidget& target, QPointF local) { send(target, QEvent::MouseMove, local, Qt::LeftButton); }
    static void release(QWidget& target, QPointF local)
    {
        send(target, QEvent::MouseButtonRelease, local, Qt::NoButton, Qt::LeftButton);
    }
    static void click(QWidget& target, QPointF local)
    {
        press(target, local);
        release(target, local);
    }
    // A point of `over` in `target`'s coordinates.
    static QPointF pointOver(QWidget& target, QWidget& over, QPointF inOver)
    {
        return target.mapFromGlobal(over.mapToGlobal(inOver));
    }
    static void key(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(&target, &event);
    }
};

} // namespace velmo::test
