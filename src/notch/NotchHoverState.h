#pragma once

namespace velmo {

// What the notch's pointer check remembers between checks.
struct NotchHoverState {
    // The pointer was inside the camera rectangle at the last check.
    bool isInside = false;
    // Hover reports are suspended (while the dashboard is open).
    bool isSuspended = false;

    bool operator==(const NotchHoverState&) const = default;
};

} // namespace velmo
