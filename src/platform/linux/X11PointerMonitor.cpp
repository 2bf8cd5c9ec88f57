#include "X11PointerMonitor.h"
#include "X11DisplayConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velmo {

X11PointerMonitor::X11PointerMonitor(QByteArray displayName, QObject* parent) : PointerMonitor(parent)
{
    // A connection of our own, so the monitor works whatever Qt's platform is.
    int minor = 0;
    m_display = x11::openXInputDisplay(displayName, m_opcode, minor);
    if (!m_display)
        return;
    // Touch screens move the pointer without raw motion; their raw touch events need 2.2.
    m_hasRawTouch = minor >= 2;
    selectEvents();
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
}

X11PointerMonitor::~X11PointerMonitor()
{
    if (m_watchesMotion)
        QCoreApplication::instance()->removeEventFilter(this);
    delete m_notifier;
    if (m_display)
        XCloseDisplay(m_display);
}

void X11PointerMonitor::selectEvents()
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    if (m_watchesMotion) {
        XISetMask(mask, XI_RawMotion);
        if (m_hasRawTouch) {
            XISetMask(mask, XI_RawTouchBegin);
            XISetMask(mask, XI_RawTouchUpdate);
        }
    }
    XIEventMask events{XIAllMasterDevices, int(sizeof(mask)), mask};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &events, 1);
    XFlush(m_display);
}

void X11PointerMonitor::setMotionWatched(bool watched)
{
    if (!m_display || !QCoreApplication::instance() || watched == m_watchesMotion)
        return;
    m_watchesMotion = watched;
    selectEvents();
    // Whatever happened while nobody watched is unknown.
    ++m_motionSerial;
    if (watched)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

quint64 X11PointerMonitor::motionSerial()
{
    // Unwatched, the pointer may always have moved. Watched, motion the event loop has not
    // read yet counts on its next turn, which announces it through moved().
    return m_watchesMotion ? m_motionSerial : ++m_motionSerial;
}

bool X11PointerMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer over Velmo's own windows: this also catches warps onto and off them.
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TabletMove:
    case QEvent::TouchUpdate: ++m_motionSerial; break;
    default: break;
    }
    return PointerMonitor::eventFilter(watched, event);
}

void X11PointerMonitor::readEvents()
{
    bool sawMotion = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            continue;
        switch (cookie->evtype) {
        case XI_RawMotion:
        case XI_RawTouchBegin:
        case XI_RawTouchUpdate:
            sawMotion = true;
            ++m_motionSerial;
            break;
        case XI_RawButtonPress: {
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
            break;
        }
        default: break;
        }
        XFreeEventData(m_display, cookie);
    }
    if (sawMotion && m_watchesMotion)
        Q_EMIT moved();
}

} // namespace velmo

#include "moc_X11PointerMonitor.cpp"
