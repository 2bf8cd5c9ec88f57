#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmo {

// What the command line asks of a launch.
struct LaunchArguments {
    // The folder after "--data-directory", made absolute; none selects the default folder.
    std::optional<QString> dataDirectory;
    // Started by the desktop's autostart entry ("--autostart"): the dashboard is not shown.
    bool atLogin = false;
    // The "velmo:" links given, in order (the desktop passes a clicked link this way).
    QStringList links;

    // A workspace in a folder of its own, kept apart from the user's clipboard, login
    // registration and calendar.
    bool isolated() const { return dataDirectory.has_value(); }

    // `arguments` as the process received them, the program first. Only the first
    // "--data-directory" counts, and only when another argument follows it; a relative
    // folder is taken from `workingDirectory`.
    static LaunchArguments parse(const QStringList& arguments, const QString& workingDirectory);

    bool operator==(const LaunchArguments&) const = default;
};

} // namespace velmo
