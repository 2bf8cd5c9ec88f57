#include "FsProbe.h"

#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace velmo {

namespace {

class PosixFsProbe final : public FsProbe {
public:
    qint64 availableBytes(const QString& path) const override
    {
        // A folder not made yet lies on the volume of its nearest existing parent.
        QString existing = path;
        while (!QFileInfo::exists(existing) && QFileInfo(existing).dir().path() != existing)
            existing = QFileInfo(existing).dir().path();
        struct statvfs volume {};
        if (::statvfs(QFile::encodeName(existing).constData(), &volume) != 0)
            throw FileError(QStringLiteral("Couldn’t read the free space of ") + path + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
        // f_bavail leaves out the blocks kept for the superuser, which a take can't use.
        return qint64(volume.f_bavail) * qint64(volume.f_frsize);
    }

    std::optional<qint64> fileSize(const QString& path) const override
    {
        struct stat file {};
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            return std::nullopt;
        return qint64(file.st_size);
    }
};

} // namespace

FsProbe& FsProbe::real()
{
    static PosixFsProbe probe;
    return probe;
}

} // namespace velmo
