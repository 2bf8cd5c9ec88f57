#pragma once

class QWindow;

namespace velmo {

// What one of Velmo's windows asks of the window manager beyond its Qt window flags.
class WindowManagerHints {
public:
    // The window carries no decorations, and the window manager may move and resize it but
    // never maximise, minimise or close it. Set again before every showing: Qt rewrites the
    // hints whenever the window's flags change. Does nothing off X11.
    static void allowOnlyMoveAndResize(QWindow* window);
};

} // namespace velmo
