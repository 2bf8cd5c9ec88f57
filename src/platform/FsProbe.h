#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace velmo {

// What the recordings need to know of the disk while a take starts and runs: the room left on
// a folder's volume and how large a file has grown. The real one asks statvfs and stat; tests
// give exact byte counts, since a real disk can't be filled to the byte.
class FsProbe {
public:
    virtual ~FsProbe() = default;

    // Bytes an unprivileged writer may still use on the volume holding `path`; throws
    // FileError with the system's reason when the volume can't be asked.
    virtual qint64 availableBytes(const QString& path) const = 0;
    // The size of the file at `path`; none when it can't be read (not created yet, say).
    virtual std::optional<qint64> fileSize(const QString& path) const = 0;

    static FsProbe& real();
};

} // namespace velmo
