#pragma once

#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {

class NotchSlotSource;
struct NotchEnvironment;

// The notch strip as the shell drives it. The notch's feature offers it; the shell starts it
// at launch and tells it what the dashboard and the pins do. Until it is started, and after
// it is hidden, nothing is on the screen and every call but start() changes nothing visible.
class NotchStrip {
public:
    // What the strip's controls ask of the shell.
    struct ShellActions {
        // The camera area (or the eyes) was clicked: show or hide the pinned tasks.
        std::function<void()> togglePins;
        // A pinned-task chip was clicked: unpin that task.
        std::function<void(const QUuid&)> hidePinned;
        // The pointer entered or left the camera area.
        std::function<void()> hoverChanged;
        // The strip's frame on the desktop moved, grew, shrank or went away.
        std::function<void()> stripFrameChanged;
    };

    virtual ~NotchStrip() = default;

    // Makes the strip on the desktop `environment` describes, with the features' leading-slot
    // sources (none skipped), computed but not yet shown.
    virtual void start(const NotchEnvironment& environment, ShellActions actions,
                       const std::vector<NotchSlotSource*>& slotSources) = 0;
    // Turns the strip on, watches the desktop and shows it.
    virtual void show() = 0;
    // Takes the strip off the screen and stops watching.
    virtual void hide() = 0;
    // Recomputes the strip and shows, moves or hides its window.
    virtual void refreshWindows() = 0;
    // The dashboard is open: the strip steps aside unless it has news. Takes effect at the
    // next refresh.
    virtual void setDashboardVisible(bool visible) = 0;
    // Hover reports stop while the dashboard is open. Takes effect at the next refresh.
    virtual void setHoverSuspended(bool suspended) = 0;
    // Whether the pinned tasks are hidden; refreshes the strip.
    virtual void setPinsHidden(bool hidden) = 0;
    // The camera area on the desktop; none before the first refresh or without a screen.
    virtual std::optional<QRectF> cameraScreenFrame() const = 0;
    // The whole strip on the desktop while its window is shown (a reminder or a take widens
    // it past the camera area); none while it is hidden.
    virtual std::optional<QRectF> stripScreenFrame() const = 0;
};

} // namespace velmo
