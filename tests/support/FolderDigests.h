#pragma once

#include "common/Sha256.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QString>

#include <map>

namespace velmo::test {

// Every file under a folder with its digest, by the path below the folder: what a test compares
// to tell that an operation undone or killed left the files exactly as they were.
inline std::map<QString, QString> folderDigests(const QString& folder)
{
    std::map<QString, QString> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found[QDir(folder).relativeFilePath(path)] = sha256Hex(FileSystem::real().readFile(path));
    }
    return found;
}

} // namespace velmo::test
