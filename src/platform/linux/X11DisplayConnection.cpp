/*
 * Opens Xlib connections in two ways: an object that connects on demand and keeps the result, and
 * a function that hands its caller a new connection to close.
 */
#include "X11DisplayConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <thread>

namespace velmo::x11 {

namespace {

constexpr int displayConnectAttempts = 3;

} // namespace

DisplayConnection::DisplayConnection(QByteArray name) : m_name(std::move(name)) {}

DisplayConnection::~DisplayConnection()
{
    if (m_display)
        XCloseDisplay(m_display);
}

_XDisplay* DisplayConnection::get()
{
    // The flag is set before trying, so a failed opening is final: later calls return null at once
    // instead of sleeping through the attempts again.
    if (!m_opened) {
        m_opened = true;
        for (int attempt = 0; attempt < displayConnectAttempts && !m_display; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_display = XOpenDisplay(m_name.isEmpty() ? nullptr : m_name.constData());
        }
    }
    return m_display;
}

_XDisplay* openXInputDisplay(const QByteArray& name, int& opcode, int& minor)
{
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return nullptr;
    // These go in as the version wanted, 2.2, and come back as the one the server will speak.
    int event = 0, error = 0, major = 2;
    minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

} // namespace velmo::x11
