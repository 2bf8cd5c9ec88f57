#pragma once

#include "platform/WindowManagerEvents.h"

#include <QByteArray>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace velmo {

// The window manager's EWMH properties on the root window: _NET_ACTIVE_WINDOW,
// _NET_CURRENT_DESKTOP and _NET_CLIENT_LIST_STACKING. Each change is one property event on a
// connection of our own; nothing is polled. Without a display, or without a window manager
// that keeps these properties, nothing is ever announced.
class X11WindowManagerEvents final : public WindowManagerEvents {
    Q_OBJECT
public:
    explicit X11WindowManagerEvents(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11WindowManagerEvents() override;

    bool isActive() const { return m_display != nullptr; }

private:
    void readEvents();

    Display* m_display = nullptr;
    unsigned long m_activeWindow = 0;
    unsigned long m_currentDesktop = 0;
    unsigned long m_stacking = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmo
