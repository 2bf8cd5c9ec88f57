#pragma once

#include <X11/Xlib.h>

namespace velmo {

// Catches the X errors of one connection while it lives, instead of Xlib's default handler,
// which ends the process. Errors of other connections go to the handler that was installed
// before. Xlib reports errors late, so the trap synchronises with the server before it
// answers whether one occurred.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer every request so far; true when any failed.
    bool failed();
    // The error code of the first failure (BadAccess, BadWindow, …), 0 when none.
    int firstError() const;

private:
    Display* m_display;
    XErrorHandler m_previous;
    X11ErrorTrap* m_outer;
    int m_firstError = 0;

    static int handle(Display* display, XErrorEvent* event);
    static X11ErrorTrap* s_current;
};

} // namespace velmo
