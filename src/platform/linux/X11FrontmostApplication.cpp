/*
 * Finds the active window over a connection opened on demand, reads its class property and derives
 * from it an identifier and a name to show.
 */
#include "X11FrontmostApplication.h"

#include "X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmo {

std::shared_ptr<FrontmostApplication> FrontmostApplication::system()
{
    return std::make_shared<X11FrontmostApplication>();
}

X11FrontmostApplication::X11FrontmostApplication(QByteArray displayName, DesktopEntryNames names)
    : m_display(std::move(displayName))
    , m_names(std::move(names))
{}

std::optional<FrontApplication> X11FrontmostApplication::frontmost()
{
    Display* display = m_display.get();
    if (!display)
        return std::nullopt;
    const std::optional<Window> window = x11::activeWindow(display);
    if (!window)
        return std::nullopt;
    FrontApplication application;
    // WM_CLASS holds the instance name and the class name, each ending in a zero byte.
    if (const std::optional<QByteArray> wmClass = x11::readBytes(display, *window, XA_WM_CLASS)) {
        // The bytes "term\0Term\0" split into "term", "Term" and an empty part, so the class is at
        // index 1; when it is missing or empty the instance name stands in.
        const QList<QByteArray> parts = wmClass->split('\0');
        const QByteArray className = parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts.value(0);
        if (!className.isEmpty()) {
            const QString identifier = QString::fromLatin1(className);
            application.identifier = identifier;
            application.name = m_names.nameFor(identifier).value_or(identifier);
        }
    }
    // A window without a usable class still gives a result, with neither field filled in; nullopt
    // is kept for no display or no active window.
    return application;
}

} // namespace velmo
