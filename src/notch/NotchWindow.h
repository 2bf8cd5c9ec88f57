#pragma once

#include <QRect>
#include <QRectF>

#include <functional>

namespace velmo {

// The strip's window as the notch controller drives it. It floats above everything on every
// desktop, the window manager never moves, decorates or focuses it, and a first click on it
// acts. Coordinates are the window system's (y down).
class NotchWindow {
public:
    virtual ~NotchWindow() = default;

    // Moves and resizes the window; the same frame again changes nothing.
    virtual void setFrame(const QRect& frame) = 0;
    // Puts the window on screen, in front of every other window.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // The camera housing in the window's own coordinates: the pointer entering, leaving or
    // moving over it is reported through onPointerActivity. Empty: nothing is reported.
    virtual void setCameraTrackingFrame(const QRectF& frame) = 0;

    std::function<void()> onPointerActivity;
};

} // namespace velmo
