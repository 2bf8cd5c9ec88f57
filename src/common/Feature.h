#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace velmo {

class NotchSlotSource;

// A feature's answer when Velmo is asked to quit.
enum class QuitReadiness {
    now, // nothing holds the quit
    later, // the feature finishes its work first and then calls the `done` it was given
    refused, // Velmo stays open; the feature has told the user why
};

// Who asks Velmo to quit, which decides how long the work in progress may hold it.
enum class QuitRequest {
    // The Quit command: the user is there, so work may finish first while a countdown shows,
    // which the user can cut short.
    user,
    // A signal (SIGTERM, SIGINT, SIGHUP) or the end of the desktop session: whoever asks waits
    // briefly before killing Velmo, so work that could take long (an upload, an MP4 being
    // prepared, a render) stops at once, keeping what it has for the next start.
    system,
};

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
    // Where it stands among the commands of its menu and among the global hot keys, lowest
    // first; commands with the same order keep the order they were added in, the shell's own
    // first, then each feature's in launch order. A menu keeps its groups in the order their
    // first commands stand. The menus the features share place their pages by these numbers:
    // the Clipboard 100, the Tasks page 200, the sections 300 and their own order, Settings
    // 800, the guide 900, hiding and quitting Velmo 1000. The View menu lists the sections and
    // pages by their keys instead.
    int order = 0;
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
    // The dashboard goes away: what plays or previews on it stops. `byHover`: it closed by itself
    // after the pointer left it, which is no leave of what it shows.
    virtual void dashboardClosing(bool /*byHover*/) {}
    // Every 15 seconds while Velmo runs.
    virtual void maintenanceTick(bool /*dashboardVisible*/) {}

    // ---- Links and quitting
    // A link to Velmo that another application opened; true when the feature took it.
    virtual bool openLink(const QUrl& /*link*/) { return false; }
    // Asked before Velmo quits. A feature whose work would be lost answers `later` and calls
    // `done` once it is finished (possibly before this returns), or `refused`. A feature with
    // nothing started (a controller never made) answers `now` without making anything. Asked
    // again while Velmo waits (a signal after the Quit command), the feature answers again:
    // a system request then stops what still runs.
    virtual QuitReadiness prepareToQuit(QuitRequest /*request*/, std::function<void()> /*done*/)
    {
        return QuitReadiness::now;
    }
    // The session is about to end or be saved: writes what must not be lost; false when it
    // could not, which should keep the session from ending.
    virtual bool saveForSessionEnd() { return true; }

    // ---- The notch strip
    // What the feature shows in the strip's leading slot (a reminder, a take's controls) and
    // what those controls do; none when it shows nothing there. The feature owns it for its
    // whole life; the shell hands it to the notch at launch.
    virtual NotchSlotSource* notchSlots() { return nullptr; }
};

} // namespace velmo
