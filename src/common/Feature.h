#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace velmo {

class NotchController;

// A feature's answer when Velmo is asked to quit.
enum class QuitReadiness {
    now, // nothing holds the quit
    later, // the feature finishes its work first and then calls the `done` it was given
    refused, // Velmo stays open; the feature has told the user why
};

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
// one place in the shell (AppFeatures). A feature makes and owns its controllers; the shell
// asks it the questions below instead of asking its controllers.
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

    // ---- The dashboard
    // Whether what the feature shows on the dashboard keeps it open when the pointer leaves
    // (an editor or a setup in use).
    virtual bool holdsDashboardOpen() const { return false; }
    // The dashboard is about to show its page; the page and section are already chosen.
    virtual void dashboardOpening() {}
    // The dashboard goes away: what plays or previews on it stops.
    virtual void dashboardClosing() {}
    // Every 15 seconds while Velmo runs.
    virtual void maintenanceTick(bool /*dashboardVisible*/) {}
    // The notch strip exists: the feature connects what it shows there.
    virtual void notchCreated(NotchController& /*notch*/) {}

    // ---- Links and quitting
    // A link to Velmo that another application opened; true when the feature took it.
    virtual bool openLink(const QUrl& /*link*/) { return false; }
    // Asked before Velmo quits. A feature whose work would be lost answers `later` and calls
    // `done` once it is finished (possibly before this returns), or `refused`. A feature with
    // nothing started (a controller never made) answers `now` without making anything.
    virtual QuitReadiness prepareToQuit(std::function<void()> /*done*/) { return QuitReadiness::now; }
    // The session is about to end or be saved: writes what must not be lost; false when it
    // could not, which should keep the session from ending.
    virtual bool saveForSessionEnd() { return true; }
};

} // namespace velmo
