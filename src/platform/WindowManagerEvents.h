#pragma once

#include <QObject>

namespace velmo {

// What the window manager announces about the desktop as a whole: another window became
// active, the user switched to another desktop, or windows were restacked (one raised or
// turned full screen). Windows that must stay in front of everything put themselves back on
// top when they hear it.
class WindowManagerEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void activeWindowChanged();
    void currentDesktopChanged();
    void stackingChanged();
};

} // namespace velmo
