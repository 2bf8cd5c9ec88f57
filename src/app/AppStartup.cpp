/*
 * Decides from the executable's resolved path whether login registration is allowed, by finding
 * the install root above it and checking the folders in between.
 */
#include "AppStartup.h"

#include <QFileInfo>

namespace velmo::AppStartup {

namespace {

bool isBuildOrSourceTree(const QString& folder)
{
    const QFileInfo info(folder);
    return info.fileName().startsWith(QLatin1String("build"))
           || QFileInfo::exists(folder + QLatin1String("/CMakeCache.txt"))
           || QFileInfo::exists(folder + QLatin1String("/.git"));
}

} // namespace

bool allowsLoginRegistration(const QString& executablePath, bool isolated, const QString& homePath)
{
    if (isolated)
        return false;
    // The canonical path is empty when the file does not exist, which refuses registration.
    const QString executable = QFileInfo(executablePath).canonicalFilePath();
    if (executable.isEmpty())
        return false;
    const QString roots[] = {QStringLiteral("/usr"), QStringLiteral("/opt"), homePath + QLatin1String("/.local")};
    for (const QString& place : roots) {
        const QString root = QFileInfo(place).canonicalFilePath();
        // The added slash keeps /opt from matching /optional/velmo.
        if (root.isEmpty() || !executable.startsWith(root + QLatin1Char('/')))
            continue;
        // Walks upwards and stops before the root: /opt/velmo/bin/velmo checks /opt/velmo/bin,
        // then /opt/velmo.
        for (QString folder = QFileInfo(executable).path(); folder.size() > root.size();
             folder = QFileInfo(folder).path()) {
            if (isBuildOrSourceTree(folder))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace velmo::AppStartup
