#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace velmo {

class NotchSlotSource;

// A command of Velmo: the shell's own and those a subsystem contributes. The main menu, the
// tray's View and Help menus, the windows' shortcuts and the global hot keys are built from
// these, by id, so a subsystem adds a menu item or a hot key without the shell naming it.
// Every member has a default, so a command names only what it needs ({.id = …, .menu = …}).
struct FeatureCommand {
    // Where the command's shortcut works.
    enum class Context {
        // Carried by every window of Velmo: its shortcut works wherever Velmo has the focus.
        window,
        // Only while its page is shown in the focused dashboard, where its shortcut goes ahead
        // of a window command with the same keys.
        page,
        // On no window: reached by id only (a menu, the tray item, a global hot key).
        global,
    };

    // Stable identifier, also the action's object name ("newNote").
    QString id = {};
    QString title = {};
    // Portable key text ("Ctrl+Shift+N"); empty for none.
    QString shortcut = {};
    std::function<void()> run = {};
    // The main menu it sits in, by the menu's name ("viewMenu"); empty for none.
    QString menu = {};
    // A menu keeps its groups in the order they first appear, each group's commands in the
    // order they were added, and a separator between two groups.
    QString group = {};
    Context context = Context::window;
    // A page command's page, by its saved name ("clipboard").
    QString page = {};
    // Whether it may run now; none for always. Asked before it runs, when the focus moves and
    // when a menu opens.
    std::function<bool()> enabled = {};
    // The global hot key that may run it from any application (portable text, "Ctrl+Alt+V",
    // "Meta+T" for Super+T); empty: it is never bound as one.
    QString hotKey = {};
    // Its hot key is grabbed only once the user switched the capture shortcuts on after the
    // guide; otherwise whenever global shortcuts are.
    bool hotKeyOptIn = false;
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
