/*
 * Sorts the command line into a data folder, an autostart flag and links, passing over arguments
 * it does not know.
 */
#include "LaunchArguments.h"

#include <QDir>

namespace velmo {

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const QString& workingDirectory)
{
    LaunchArguments result;
    const qsizetype option = arguments.indexOf(QStringLiteral("--data-directory"), 1);
    qsizetype folderAt = -1;
    // For "velmo --data-directory work", option is 1 and folderAt is 2. An option in last place
    // has no folder and is ignored.
    if (option >= 1 && option + 1 < arguments.size()) {
        folderAt = option + 1;
        result.dataDirectory = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(arguments.at(folderAt)));
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Skipped so that a folder whose name looks like a link or a flag is not read as one.
        if (i == option || i == folderAt)
            continue;
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--autostart"))
            result.atLogin = true;
        else if (argument.startsWith(QLatin1String("velmo:"), Qt::CaseInsensitive))
            result.links.append(argument);
    }
    return result;
}

} // namespace velmo
