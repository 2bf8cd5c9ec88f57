#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace velmo::x11 {

// The 32-bit items of a property of that type, at most `maximumItems`; absent when missing,
// mistyped or on a window that no longer exists.
std::optional<std::vector<unsigned long>> readItems(Display* display, Window window, Atom property, Atom type,
                                                    long maximumItems);

// A 32-bit property with one item.
std::optional<unsigned long> readCardinal(Display* display, Window window, Atom property, Atom type);

// The bytes of an 8-bit property of any type, at most `maximumBytes` of them.
std::optional<QByteArray> readBytes(Display* display, Window window, Atom property, long maximumBytes = 4096);

// The window the window manager calls active (EWMH _NET_ACTIVE_WINDOW); absent when none.
std::optional<Window> activeWindow(Display* display);

} // namespace velmo::x11
