/*
 * Advances the hover state by one pointer observation and returns the action to take; suppression
 * is tested first, then the open state, then the closed one.
 */
#include "NotchInteractionState.h"

namespace velmo {

NotchHoverAction NotchInteractionState::observePointer(bool inNotch, bool inMenu, bool isProtected, double now,
                                                       double dismissDelay)
{
    if (hoverSuppressed) {
        if (inNotch || inMenu || isProtected)
            return NotchHoverAction::none;
        // The step goes on from here but cannot open the dashboard, as the pointer is outside the
        // notch.
        hoverSuppressed = false;
    }
    if (menuIsOpen) {
        if (inNotch || inMenu) {
            dismissalArmed = true;
            leaveStartedAt.reset();
            return NotchHoverAction::none;
        }
        if (isProtected) {
            leaveStartedAt.reset();
            return NotchHoverAction::none;
        }
        if (!dismissalArmed)
            return NotchHoverAction::none;
        // With a delay of 0.5, being outside at 10.0 starts the clock, 10.3 waits and 10.5
        // dismisses. Coming back or protection clears the start, so the full delay begins anew.
        if (!leaveStartedAt) {
            leaveStartedAt = now;
            return NotchHoverAction::none;
        }
        if (now - *leaveStartedAt >= dismissDelay) {
            menuIsOpen = false;
            hoverSuppressed = false;
            dismissalArmed = false;
            leaveStartedAt.reset();
            return NotchHoverAction::dismiss;
        }
        return NotchHoverAction::none;
    }
    if (inNotch && !isProtected) {
        menuIsOpen = true;
        dismissalArmed = true;
        hoverSuppressed = false;
        leaveStartedAt.reset();
        return NotchHoverAction::open;
    }
    return NotchHoverAction::none;
}

} // namespace velmo
