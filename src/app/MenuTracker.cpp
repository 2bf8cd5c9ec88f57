/*
 * Keeps a count of open menus from the Show and Hide events an event monitor reports.
 */
#include "MenuTracker.h"

#include "EventMonitor.h"

#include <QEvent>
#include <QMenu>

#include <algorithm>

namespace velmo {

MenuTracker::MenuTracker() = default;

MenuTracker::~MenuTracker() = default;

void MenuTracker::start()
{
    if (m_monitor)
        return;
    m_monitor = std::make_unique<EventMonitor>([this](QObject* receiver, QEvent* event) {
        if (!qobject_cast<QMenu*>(receiver))
            return false;
        // A menu already open when watching starts may send only its Hide, so the count is held at
        // 0 instead of reaching -1.
        if (event->type() == QEvent::Show)
            ++m_depth;
        else if (event->type() == QEvent::Hide)
            m_depth = std::max(0, m_depth - 1);
        return false;
    });
}

void MenuTracker::stop()
{
    m_monitor.reset();
    m_depth = 0;
}

} // namespace velmo
