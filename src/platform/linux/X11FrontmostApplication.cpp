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
    : m_displayName(std::move(displayName)), m_names(std::move(names))
{
}

X11FrontmostApplication::~X11FrontmostApplication()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11FrontmostApplication::open()
{
    if (!m_opened) {
        m_opened = true;
        m_display = x11::openDisplay(m_displayName);
    }
    return m_display != nullptr;
}

std::optional<FrontApplication> X11FrontmostApplication::frontmost()
{
    if (!open())
        return std::nullopt;
    const std::optional<Window> window = x11::activeWindow(m_display);
    if (!window)
        return std::nullopt;
    FrontApplication application;
    // WM_CLASS holds the instance name and the class name, each ending in a zero byte.
    if (const std::optional<QByteArray> wmClass = x11::readBytes(m_display, *window, XA_WM_CLASS)) {
        const QList<QByteArray> parts = wmClass->split('\0');
        const QByteArray className = parts.size() > 1 && !parts[1].isEmpty() ? parts[1] : parts.value(0);
        if (!className.isEmpty()) {
            const QString identifier = QString::fromLatin1(className);
            application.identifier = identifier;
            application.name = m_names.nameFor(identifier).value_or(identifier);
        }
    }
    return application;
}

} // namespace velmo
