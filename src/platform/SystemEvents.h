#pragma once

#include <QObject>

namespace velmo {

// Moments when the user stops working without telling Velmo: the machine is about to sleep,
// or the session loses the screen (locked, switched away from, or the screen saver or display
// sleep took over). The application shell pauses the running task on them.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void willSleep();
    void sessionResigned();
    void didWake();
};

} // namespace velmo
