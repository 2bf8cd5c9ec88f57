/*
 * Reads window properties through Xlib and returns them as owned values. readProperty() makes the
 * request under an error trap, copies the data and frees Xlib's buffer; the public functions build
 * on it and check type, format and size.
 */
#include "X11WindowProperties.h"

#include "X11ErrorTrap.h"

#include <X11/Xatom.h>

namespace velmo::x11 {

namespace {

struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::vector<unsigned long> items; // format 32, as Xlib hands them out
    QByteArray bytes; // format 8
};

std::optional<Property> readProperty(Display* display, Window window, Atom property, Atom type, long longs)
{
    X11ErrorTrap trap(display);
    Property result;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, longs, False, type, &result.type,
                                          &result.format, &result.count, &remaining, &data);
    // A missing property reports success with type None, so the status alone is not enough.
    const bool read = status == Success && !trap.failed() && result.type != None && data;
    // Format 32 items arrive as longs, so they are copied by item, not by 4 bytes.
    if (read && result.format == 32)
        result.items.assign(reinterpret_cast<unsigned long*>(data),
                            reinterpret_cast<unsigned long*>(data) + result.count);
    else if (read && result.format == 8)
        result.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(result.count));
    if (data)
        XFree(data);
    if (!read)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<std::vector<unsigned long>> readItems(Display* display, Window window, Atom property, Atom type,
                                                    long maximumItems)
{
    std::optional<Property> read = readProperty(display, window, property, type, maximumItems);
    // On a type mismatch the server reports the actual type and no items; without this check that
    // would look like an empty property.
    if (!read || read->type != type || read->format != 32)
        return std::nullopt;
    return std::move(read->items);
}

std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type)
{
    // At most one item is requested, so a longer property yields its first item and only an empty
    // one fails the size check.
    const std::optional<std::vector<unsigned long>> items = readItems(display, window, property, type, 1);
    if (!items || items->size() != 1)
        return std::nullopt;
    return items->front();
}

std::optional<QByteArray> readBytes(Display* display, Window window, Atom property, long maximumBytes)
{
    // Lengths are requested in 4-byte units, rounded up: 10 bytes ask for 3 units, and the 12
    // bytes that may come are cut back to 10 below.
    std::optional<Property> read = readProperty(display, window, property, AnyPropertyType, (maximumBytes + 3) / 4);
    if (!read || read->format != 8)
        return std::nullopt;
    return read->bytes.left(maximumBytes);
}

std::optional<Window> activeWindow(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const std::optional<unsigned long> window = readCardinal(display, DefaultRootWindow(display), active, XA_WINDOW);
    // A window manager may set the property to None when no window is active.
    if (!window || *window == None)
        return std::nullopt;
    return Window(*window);
}

} // namespace velmo::x11
