#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace velmo {

class NotchSlotSource;

// A command a subsystem adds to the main menu, the tray's View menu and the windows' shortcuts.
struct FeatureCommand {
    // Stable identifier, also the action's object name ("newNote").
    QString id;
    QString title;
    // Portable key text ("Ctrl+Shift+N"); empty for none.
    QString shortcut;
    std::function<void()> run;
};

// What the shell needs of a subsystem: it is made with the shell, launched once, and shut down
// once when the application quits. A subsystem is its folder plus one of these, registered in
// one place in the shell (AppFeatures).
class Feature {
public:
    virtual ~Feature() = default;

    // Starts what runs for the whole session. A workspace is usable once the guide was
    // finished and while it is not in recovery; some work waits for that.
    virtual void launch(bool workspaceUsable) = 0;
    // The user finished the guide: what waited for a usable workspace starts now.
    virtual void workspaceBecameUsable() {}
    // Stops timers, cancels requests in flight and releases what the subsystem holds.
    virtual void shutdown() = 0;
    virtual std::vector<FeatureCommand> commands() const { return {}; }

    // ---- The notch strip
    // What the feature shows in the strip's leading slot (a reminder, a take's controls) and
    // what those controls do; none when it shows nothing there. The feature owns it for its
    // whole life; the shell hands it to the notch at launch.
    virtual NotchSlotSource* notchSlots() { return nullptr; }
};

} // namespace velmo
