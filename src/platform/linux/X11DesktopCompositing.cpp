/*
 * Asks the X server, over Qt's own connection, whether a compositing manager runs on the default
 * screen; without a Qt GUI application on X11 there is no connection and the answer is false.
 */
#include "platform/DesktopCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>

namespace velmo {

bool DesktopCompositing::isActive()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    // Compositing managers announce themselves by owning this selection (EWMH).
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

} // namespace velmo
