/*
 * Each press is judged against the one stored before it, and a release only reads that stored
 * press, so presses must be reported in order.
 */
#include "ClickCounter.h"

#include <cstdlib>

namespace velmo {

int ClickCounter::press(Button button, quint32 timeMs, QPoint position)
{
    int count = 1;
    if (m_last && m_last->button == button) {
        // Unsigned arithmetic keeps the pause right across the clock's wrap-around.
        const quint32 pause = timeMs - m_last->time;
        const QPoint moved = position - m_last->position;
        if (pause <= quint32(m_interval) && std::abs(moved.x()) <= m_distance && std::abs(moved.y()) <= m_distance)
            count = m_last->count + 1;
    }
    // Stored even when a series breaks, so the next press is measured from this one.
    m_last = Last{button, timeMs, position, count};
    return count;
}

int ClickCounter::release(Button button) const
{
    return m_last && m_last->button == button ? m_last->count : 1;
}

} // namespace velmo
