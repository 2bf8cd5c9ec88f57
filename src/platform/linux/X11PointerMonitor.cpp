#include "X11PointerMonitor.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velmo {

X11PointerMonitor::X11PointerMonitor(QByteArray displayName, QObject* parent) : PointerMonitor(parent)
{
    // A connection of our own, so the monitor works whatever Qt's platform is.
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    int event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    XIEventMask events{XIAllMasterDevices, int(sizeof(mask)), mask};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &events, 1);
    XFlush(m_display);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
}

X11PointerMonitor::~X11PointerMonitor()
{
    delete m_notifier;
    if (m_display)
        XCloseDisplay(m_display);
}

void X11PointerMonitor::readEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            continue;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            if (raw->detail == Button1 || raw->detail == Button3) {
                // Raw events carry no position; the pointer is where the press happened.
                Window root, child;
                int rootX = 0, rootY = 0, x = 0, y = 0;
                unsigned int buttons = 0;
                XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &buttons);
                XFreeEventData(m_display, cookie);
                Q_EMIT buttonPressed(QPoint(rootX, rootY));
                continue;
            }
        }
        XFreeEventData(m_display, cookie);
    }
}

} // namespace velmo
