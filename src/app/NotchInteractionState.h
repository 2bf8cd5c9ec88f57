#pragma once

#include <optional>

namespace velmo {

enum class NotchHoverAction { none, open, dismiss };

// The hover machine that opens the dashboard when the pointer rests on the notch and closes
// it once the pointer has stayed away from the notch and the panel for the dismiss delay.
struct NotchInteractionState {
    // Whether pinned tasks are shown at the notch; kept here for the views, not read below.
    bool isTaskPinned = false;
    // The machine believes the dashboard is open.
    bool menuIsOpen = false;
    // The panel was opened or closed by other means: hovering does nothing until the
    // pointer has left the notch, the panel and every protected window.
    bool hoverSuppressed = false;
    // The pointer has been in the notch or the panel since the panel opened; only then can
    // leaving dismiss it.
    bool dismissalArmed = false;
    // Media-clock seconds at which the pointer was first seen outside while armed.
    std::optional<double> leaveStartedAt;

    bool operator==(const NotchInteractionState&) const = default;

    // One step of the machine.
    NotchHoverAction observePointer(bool inNotch, bool inMenu, bool isProtected, double now, double dismissDelay);

    // The state after the panel was shown or hidden by something other than hovering.
    void suppress()
    {
        menuIsOpen = false;
        hoverSuppressed = true;
        dismissalArmed = false;
        leaveStartedAt.reset();
    }
};

} // namespace velmo
