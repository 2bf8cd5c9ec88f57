#include "OwnPointerPresses.h"

#include <QMouseEvent>

namespace velmo {

namespace {

// How long a press of ours explains a report of the monitor, and how far apart the two may be
// (the monitor reports whole pixels of the screen).
constexpr double recentSeconds = 1.0;
constexpr int nearPixels = 2;

} // namespace

OwnPointerPresses::OwnPointerPresses(std::function<double()> now, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_monitor([this](QObject* receiver, QEvent* event) {
        observe(receiver, event);
        return false;
    })
{}

bool OwnPointerPresses::receivedRecently(QPoint position) const
{
    if (!m_position)
        return false;
    const QPoint distance = position - *m_position;
    return std::abs(distance.x()) <= nearPixels && std::abs(distance.y()) <= nearPixels
           && m_now() - m_time <= recentSeconds;
}

void OwnPointerPresses::observe(QObject* receiver, QEvent* event)
{
    // A press travels up the widget tree; every delivery carries the same global position.
    if (event->type() == QEvent::MouseButtonPress && receiver->isWidgetType()) {
        m_position = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        m_time = m_now();
    }
}

} // namespace velmo

#include "moc_OwnPointerPresses.cpp"
