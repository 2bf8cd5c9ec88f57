/*
 * Reads which window is active and brings another one to the front, over an X connection of its
 * own. frontmost and activate both call open first, because the other helpers use the display it
 * stores. activate asks the window manager when that lists the request as supported, and otherwise
 * acts on the window itself.
 */
#include "X11ApplicationActivation.h"

#include <QGuiApplication>

#include "X11ErrorTrap.h"
#include "X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace velmo {

namespace {

// Source indication of an activation request: a pager or taskbar acting for the user, which
// window managers honour without their focus-stealing prevention.
constexpr long sourcePager = 2;

} // namespace

X11ApplicationActivation::X11ApplicationActivation(QByteArray displayName) : m_connection(std::move(displayName)) {}

X11ApplicationActivation::~X11ApplicationActivation() = default;

bool X11ApplicationActivation::open()
{
    m_display = m_connection.get();
    return m_display != nullptr;
}

std::optional<RunningApplication> X11ApplicationActivation::frontmost()
{
    if (!open())
        return std::nullopt;
    const std::optional<Window> window = x11::activeWindow(m_display);
    if (!window)
        return std::nullopt;
    RunningApplication application;
    application.window = *window;
    const Atom pid = XInternAtom(m_display, "_NET_WM_PID", False);
    // Process 0 stands for a window that does not publish its process; the window alone is still
    // enough for activate.
    application.processID = qint64(x11::readCardinal(m_display, *window, pid, XA_CARDINAL).value_or(0));
    return application;
}

bool X11ApplicationActivation::isActive()
{
    // Asks Qt about this application, so it needs no X connection here.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Needs an open display. A missing list of supported atoms counts as no support.
bool X11ApplicationActivation::windowManagerActivates()
{
    const Atom supported = XInternAtom(m_display, "_NET_SUPPORTED", False);
    const Atom activeWindow = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const std::optional<std::vector<unsigned long>> atoms =
        x11::readItems(m_display, DefaultRootWindow(m_display), supported, XA_ATOM, 4096);
    return atoms && std::find(atoms->begin(), atoms->end(), activeWindow) != atoms->end();
}

void X11ApplicationActivation::activate(const RunningApplication& application)
{
    if (application.window == 0 || !open())
        return;
    const Window window = Window(application.window);
    const Window root = DefaultRootWindow(m_display);
    // The window may be closed at any moment, and Xlib's default error handler would end the
    // process over a bad window.
    X11ErrorTrap trap(m_display);
    if (windowManagerActivates()) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = sourcePager;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;
        // The event names the window to activate but is sent to the root, where these masks bring
        // it to the window manager.
        XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // A window that went away in the meantime is no failure worth reporting.
        XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    }
    // Xlib keeps requests in a buffer; without the flush they could wait there until the
    // connection is next used.
    XFlush(m_display);
}

} // namespace velmo
