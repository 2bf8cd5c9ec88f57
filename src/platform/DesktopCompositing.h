#pragma once

namespace velmo {

// Whether the desktop blends windows: only with a compositing manager does a window's
// transparent part show what lies behind it. Without one it shows black, so a window that
// wants the desktop to show through must draw something readable on black instead.
class DesktopCompositing {
public:
    // Asks the X server whether a compositing manager owns the screen's _NET_WM_CM_S<n>
    // selection; false without an X display.
    static bool isActive();
};

} // namespace velmo
