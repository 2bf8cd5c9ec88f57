#pragma once

#include <QDir>
#include <QString>

namespace velmo::AppStartup {

// The status item's autosave name: the key its position is remembered under.
inline const QString statusItemAutosaveName = QStringLiteral("VelmoClipboard");

// Whether Velmo may register itself to start at login. Only an installed Velmo does, so a
// build being tried out never leaves an autostart entry behind: the executable (symbolic
// links resolved) must lie under /usr/, /opt/ or the user's ~/.local/ (resolved too), and
// no folder between there and the executable may be a build or source tree (a folder named
// "build…", or one holding CMakeCache.txt or .git). An isolated workspace never registers.
bool allowsLoginRegistration(const QString& executablePath, bool isolated, const QString& homePath = QDir::homePath());

} // namespace velmo::AppStartup
