#include "platform/WindowManagerHints.h"

#include <QGuiApplication>
#include <QWindow>

#include "X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmo {

namespace {

// The Motif window-manager hints, which every common X11 window manager reads: which of its
// functions apply to the window and which decorations it draws.
constexpr unsigned long hintFunctions = 1UL << 0;
constexpr unsigned long hintDecorations = 1UL << 1;
constexpr unsigned long functionResize = 1UL << 1;
constexpr unsigned long functionMove = 1UL << 2;

Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

void WindowManagerHints::allowOnlyMoveAndResize(QWindow* window)
{
    Display* display = qtDisplay();
    if (!window || !display)
        return;
    // flags, functions, decorations, input mode, status
    long hints[5] = {long(hintFunctions | hintDecorations), long(functionMove | functionResize), 0, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    X11ErrorTrap trap(display);
    XChangeProperty(display, Window(window->winId()), motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(display);
}

} // namespace velmo
