#pragma once

#include <QObject>
#include <QPoint>

namespace velmo {

// The pointer anywhere on the desktop, also over other applications' windows: button presses
// always, and motion while someone watches it.
class PointerMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for motion reports. Only a monitor that can see motion starts watching; it then
    // announces motion through moved() and counts it in motionSerial().
    virtual void setMotionWatched(bool watched) { Q_UNUSED(watched); }
    // Whether motion is being watched: only then does an unchanged motionSerial() mean that
    // the pointer stayed where it was.
    virtual bool isMotionWatched() const { return false; }
    // Grows whenever the pointer may have moved since the last call; unwatched, at every call.
    // Asking costs no round trip to the window system.
    virtual quint64 motionSerial() { return 0; }

Q_SIGNALS:
    // A left or right button went down; the position is in global screen coordinates.
    void buttonPressed(QPoint position);
    // The pointer moved (one report for a burst of motion). It carries no position: ask the
    // screen geometry.
    void moved();
};

} // namespace velmo
