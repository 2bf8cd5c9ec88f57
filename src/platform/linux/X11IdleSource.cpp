/*
 * Connects on the first call, keeps the connection only if the extension is there, and asks the
 * server for the idle time on every call that has one.
 */
#include "X11IdleSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace velmo {

X11IdleSource::X11IdleSource(QByteArray displayName) : m_displayName(std::move(displayName)) {}

X11IdleSource::~X11IdleSource()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<double> X11IdleSource::idleSeconds()
{
    if (!m_opened) {
        m_opened = true;
        Display* display = XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
        if (!display)
            return std::nullopt;
        int eventBase = 0;
        int errorBase = 0;
        if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
            XCloseDisplay(display);
            return std::nullopt;
        }
        // Stored only after the extension check, so a non-null m_display means the query can be
        // made.
        m_display = display;
    }
    if (!m_display)
        return std::nullopt;

    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    const Status status = XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info);
    // Copied out before info is freed, and used only if the query succeeded: 1500 ms becomes 1.5.
    const unsigned long idleMilliseconds = info->idle;
    XFree(info);
    if (!status)
        return std::nullopt;
    return static_cast<double>(idleMilliseconds) / 1000.0;
}

} // namespace velmo
