#pragma once

#include <QtGlobal>

#include <optional>

namespace velmo {

// A window of some application on the desktop, as far as the desktop tells it.
struct RunningApplication {
    quint64 window = 0;
    qint64 processID = 0; // 0 when the window does not say

    bool operator==(const RunningApplication&) const = default;
};

// Which application the user works in, and giving the focus back to it. Velmo's panels take
// the focus when summoned and hand it back to the application the user came from.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;

    // Knows no windows and activates nothing: for desktops that tell nothing.
    static ApplicationActivation& none();

    // The application whose window is active, when known.
    virtual std::optional<RunningApplication> frontmost() = 0;
    // Whether one of Velmo's own windows is active.
    virtual bool isActive() = 0;
    // Asks the desktop to activate the application's window, ahead of other applications.
    virtual void activate(const RunningApplication& application) = 0;
};

} // namespace velmo
