#pragma once

#include <QPoint>

#include <optional>

namespace velmo {

// Counts multiple clicks the way the desktop does where the window system reports raw presses
// only: a press of the same button soon enough after the previous one, and near enough to it,
// continues the series; anything else starts a new one.
class ClickCounter {
public:
    enum class Button { left, right };

    // `intervalMs`: the longest pause between presses of one series; `distance`: how far (in
    // pixels, along each axis) a press may lie from the previous one.
    ClickCounter(int intervalMs, int distance) : m_interval(intervalMs), m_distance(distance) {}

    // A press at `timeMs` (the window system's millisecond clock, which wraps around) gives its
    // click count.
    int press(Button button, quint32 timeMs, QPoint position);
    // A release gives the count of the button's last press (1 when there was none).
    int release(Button button) const;

private:
    struct Last {
        Button button;
        quint32 time;
        QPoint position;
        int count;
    };
    int m_interval;
    int m_distance;
    std::optional<Last> m_last;
};

} // namespace velmo
