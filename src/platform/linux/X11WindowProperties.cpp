#include "X11WindowProperties.h"

#include "X11ErrorTrap.h"

#include <X11/Xatom.h>

namespace velmo::x11 {

std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type)
{
    X11ErrorTrap trap(display);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &actualFormat,
                                          &count, &remaining, &data);
    std::optional<unsigned long> value;
    if (status == Success && !trap.failed() && actualType == type && actualFormat == 32 && count == 1 && data)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

std::optional<QByteArray> readBytes(Display* display, Window window, Atom property, long maximumBytes)
{
    X11ErrorTrap trap(display);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, (maximumBytes + 3) / 4, False,
                                          AnyPropertyType, &actualType, &actualFormat, &count, &remaining, &data);
    std::optional<QByteArray> value;
    if (status == Success && !trap.failed() && actualType != None && actualFormat == 8 && data)
        value = QByteArray(reinterpret_cast<const char*>(data), qsizetype(std::min<unsigned long>(count, maximumBytes)));
    if (data)
        XFree(data);
    return value;
}

std::optional<Window> activeWindow(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const std::optional<unsigned long> window = readCardinal(display, DefaultRootWindow(display), active, XA_WINDOW);
    if (!window || *window == None)
        return std::nullopt;
    return Window(*window);
}

} // namespace velmo::x11
