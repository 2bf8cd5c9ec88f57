#include "X11ErrorTrap.h"

namespace velmo {

X11ErrorTrap* X11ErrorTrap::s_current = nullptr;

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display), m_outer(s_current)
{
    // Requests made before the trap belong to whoever made them.
    XSync(m_display, False);
    s_current = this;
    m_previous = XSetErrorHandler(&X11ErrorTrap::handle);
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    s_current = m_outer;
}

bool X11ErrorTrap::failed()
{
    XSync(m_display, False);
    return m_firstError != 0;
}

int X11ErrorTrap::firstError() const
{
    return m_firstError;
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* event)
{
    for (X11ErrorTrap* trap = s_current; trap; trap = trap->m_outer) {
        if (trap->m_display == display) {
            if (trap->m_firstError == 0)
                trap->m_firstError = event->error_code;
            return 0;
        }
    }
    // Not ours: the innermost trap knows the handler that was there before any of them.
    X11ErrorTrap* outermost = s_current;
    while (outermost && outermost->m_outer)
        outermost = outermost->m_outer;
    if (outermost && outermost->m_previous)
        return outermost->m_previous(display, event);
    return 0;
}

} // namespace velmo
