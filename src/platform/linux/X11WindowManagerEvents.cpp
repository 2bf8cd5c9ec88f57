/*
 * Watches the root window over a separate X connection and turns property changes into signals.
 * The constructor subscribes and ties the connection's socket to readEvents(), which drains the
 * queue before it emits.
 */
#include "X11WindowManagerEvents.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace velmo {

X11WindowManagerEvents::X11WindowManagerEvents(QByteArray displayName, QObject* parent) : WindowManagerEvents(parent)
{
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    m_activeWindow = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    m_currentDesktop = XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False);
    m_stacking = XInternAtom(m_display, "_NET_CLIENT_LIST_STACKING", False);
    // Other clients select on the root window too; X keeps each client's mask apart.
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    // Nothing else here would push the subscription out before the event loop starts waiting on
    // the socket.
    XFlush(m_display);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11WindowManagerEvents::readEvents);
}

X11WindowManagerEvents::~X11WindowManagerEvents()
{
    // The notifier watches the connection's descriptor, so it goes before the connection closes.
    delete m_notifier;
    if (m_display)
        XCloseDisplay(m_display);
}

void X11WindowManagerEvents::readEvents()
{
    // A burst of changes (a window manager rewrites several properties at once) is told once.
    bool active = false, desktop = false, stacking = false;
    // Drained completely, since events already in Xlib's queue would not make the socket readable
    // again.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != PropertyNotify)
            continue;
        const Atom atom = event.xproperty.atom;
        active = active || atom == m_activeWindow;
        desktop = desktop || atom == m_currentDesktop;
        stacking = stacking || atom == m_stacking;
    }
    // Emitted after the loop, so three changes of one property in a burst give one signal.
    if (active)
        Q_EMIT activeWindowChanged();
    if (desktop)
        Q_EMIT currentDesktopChanged();
    if (stacking)
        Q_EMIT stackingChanged();
}

} // namespace velmo

#include "moc_X11WindowManagerEvents.cpp"
