#pragma once

#include "NotchTaskTextLayout.h"

#include <functional>

namespace velmo {

class DesktopAppearance;
class PointerMonitor;
class Scheduler;
class ScreenEvents;
class ScreenGeometry;
class SystemEvents;
class WindowManagerEvents;

// The desktop the notch lives on. Every observer may be missing: what it would tell then
// simply never arrives.
struct NotchEnvironment {
    ScreenGeometry* screens = nullptr; // none: the real desktop
    Scheduler* scheduler = nullptr; // none: the main scheduler
    // Screens come, go or move.
    ScreenEvents* screenEvents = nullptr;
    // Another window became active, another desktop was shown, windows were restacked.
    WindowManagerEvents* windowManagerEvents = nullptr;
    // The machine woke up.
    SystemEvents* systemEvents = nullptr;
    // The pointer moving anywhere on the desktop.
    PointerMonitor* pointerMonitor = nullptr;
    // Announces changes of the desktop's wish for reduced motion.
    DesktopAppearance* appearance = nullptr;
    // Whether motion is to be reduced now; none: never.
    std::function<bool()> reduceMotion;
    // Whether the desktop shows through the strip's transparent parts; none: whether a
    // compositing manager runs.
    std::function<bool()> desktopShowsThrough;
    // How the chips' titles are measured.
    NotchTaskTextLayout textLayout;
};

} // namespace velmo
