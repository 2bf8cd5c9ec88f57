#pragma once

#include "platform/PointerMonitor.h"

namespace velmo::test {

// Mouse presses and motion that happen when a test says so.
class FakePointerMonitor final : public PointerMonitor {
public:
    using PointerMonitor::PointerMonitor;

    void press(QPoint position) { Q_EMIT buttonPressed(position); }
    // Motion is announced only while watched, as the desktop's would be.
    void move()
    {
        ++m_serial;
        if (m_watched)
            Q_EMIT moved();
    }

    void setMotionWatched(bool watched) override { m_watched = watched; }
    bool isMotionWatched() const override { return m_watched; }
    quint64 motionSerial() override { return m_serial; }

private:
    bool m_watched = false;
    quint64 m_serial = 0;
};

} // namespace velmo::test
