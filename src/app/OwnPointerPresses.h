#pragma once

#include "EventMonitor.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

namespace velmo {

// The last mouse press one of Velmo's own windows received, popups included. The desktop-wide
// pointer monitor reports presses on a connection of its own, so its report can be handled
// after the press already closed the menu it landed on: where the pointer is then says
// nothing about where the press went, but this does.
class OwnPointerPresses : public QObject {
    Q_OBJECT
public:
    // `now`: monotonic seconds.
    explicit OwnPointerPresses(std::function<double()> now, QObject* parent = nullptr);

    // Whether one of our windows received a press at `position` (global, within a couple of
    // pixels) in the last second.
    bool receivedRecently(QPoint position) const;

private:
    void observe(QObject* receiver, QEvent* event);

    std::function<double()> m_now;
    std::optional<QPoint> m_position;
    double m_time = 0;
    // Last, so that it stops watching before the state it writes goes.
    EventMonitor m_monitor;
};

} // namespace velmo
