/*
 * Finds the foreground colour that the X11 system tray publishes for its icons. foreground() looks
 * up the owner of the tray selection, copies that window's colour property and leaves the checking
 * to parseForeground(). The result is absent without an X11 display, a tray or a usable property.
 */
#include "platform/TrayColors.h"

#include <QByteArray>
#include <QGuiApplication>

#include "X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmo {

std::optional<QColor> TrayColors::parseForeground(const std::vector<unsigned long>& values)
{
    // The property holds four colours of three 16-bit channels. All twelve values must be in
    // range, though only the first three are used: one 0x10000 rejects the whole set.
    if (values.size() < 12)
        return std::nullopt;
    for (size_t i = 0; i < 12; ++i) {
        if (values[i] > 0xffff)
            return std::nullopt;
    }
    QColor color;
    color.setRgba64(QRgba64::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]), 0xffff));
    return color;
}

std::optional<QColor> TrayColors::foreground()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // The tray selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const Window manager = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False));
    if (manager == None)
        return std::nullopt;

    X11ErrorTrap trap(display); // the tray may go away while it is asked
    const Atom colors = XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, manager, colors, 0, 12, False, XA_CARDINAL, &actualType, &actualFormat, &count,
                           &remaining, &data)
            == Success
        && actualType == XA_CARDINAL && actualFormat == 32 && data) {
        // Xlib stores format 32 items as longs, whatever their width.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    if (trap.failed())
        return std::nullopt;
    return parseForeground(values);
}

} // namespace velmo
