#include "FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& operation, const QString& path, int error = errno)
{
    throw FileError(operation + QLatin1String(" ") + path + QLatin1String(": ") + reason(error));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Refuses to change modes on what is not ours: another owner's entry, or a sticky shared
// folder like /tmp whose mode belongs to the system.
void checkOurs(const QString& path, const struct stat& st)
{
    if (st.st_uid != geteuid())
        throw FileError(QLatin1String("not owned by this user: ") + path);
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        throw FileError(QLatin1String("a shared folder cannot be made private: ") + path);
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"), path);
        }
        data += n;
        left -= n;
    }
}

} // namespace

FileSystem& FileSystem::real()
{
    static FileSystem instance;
    return instance;
}

void FileSystem::makePrivateDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Create the missing folders from the top down, each 0700.
    QStringList missing;
    for (QString p = clean; !p.isEmpty() && p != QLatin1String("/"); p = QFileInfo(p).path()) {
        struct stat st;
        if (::stat(native(p).constData(), &st) == 0)
            break;
        if (errno != ENOENT)
            fail(QStringLiteral("stat"), p);
        missing.prepend(p);
    }
    for (const QString& p : std::as_const(missing)) {
        if (::mkdir(native(p).constData(), 0700) != 0 && errno != EEXIST)
            fail(QStringLiteral("mkdir"), p);
    }
    struct stat st;
    if (::stat(native(clean).constData(), &st) != 0)
        fail(QStringLiteral("stat"), clean);
    if (!S_ISDIR(st.st_mode))
        throw FileError(QLatin1String("not a folder: ") + clean);
    if ((st.st_mode & 07777) == 0700 && st.st_uid == geteuid())
        return;
    checkOurs(clean, st);
    if (::chmod(native(clean).constData(), 0700) != 0)
        fail(QStringLiteral("chmod"), clean);
}

void FileSystem::makePrivateFile(const QString& path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        fail(QStringLiteral("stat"), path);
    if ((st.st_mode & 07777) == 0600 && st.st_uid == geteuid())
        return;
    checkOurs(path, st);
    if (::chmod(native(path).constData(), 0600) != 0)
        fail(QStringLiteral("chmod"), path);
}

void FileSystem::writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QByteArray pattern = native(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));
    // mkstemp creates the file with mode 0600, so the content is never readable by others.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("create"), path);
    const QString temp = QFile::decodeName(pattern);
    try {
        writeAll(fd, bytes, temp);
        if (::fsync(fd) != 0)
            fail(QStringLiteral("flush"), temp);
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.constData());
        throw;
    }
    // The descriptor is gone after close, whatever it returns: close it exactly once.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        fail(QStringLiteral("close"), temp, error);
    }
    if (::rename(pattern.constData(), native(path).constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        fail(QStringLiteral("rename"), path, error);
    }
}

void FileSystem::copyToNewFile(const QString& source, const QString& target)
{
    const QByteArray bytes = readFile(source);
    const int fd = ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("create"), target);
    // A copy that could not be completed is removed: a partial file under the target's name
    // would pass for a faithful copy.
    try {
        writeAll(fd, bytes, target);
        if (::fsync(fd) != 0)
            fail(QStringLiteral("flush"), target);
    } catch (...) {
        ::close(fd);
        ::unlink(native(target).constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native(target).constData());
        fail(QStringLiteral("close"), target, error);
    }
}

QByteArray FileSystem::readFile(const QString& path, qint64 maxBytes)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail(QStringLiteral("open"), path);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("stat"), path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(QLatin1String("not a regular file: ") + path);
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        throw FileTooLargeError(QLatin1String("too large: ") + path);
    }
    QByteArray out;
    out.resize(qsizetype(st.st_size));
    qint64 filled = 0;
    for (;;) {
        // Read one byte past the limit to notice a file that grew since fstat.
        if (filled == out.size()) {
            if (filled > maxBytes)
                break;
            out.resize(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(filled * 2, filled + 65536))));
        }
        const ssize_t n = ::read(fd, out.data() + filled, size_t(out.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail(QStringLiteral("read"), path, error);
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    if (filled > maxBytes)
        throw FileTooLargeError(QLatin1String("too large: ") + path);
    out.resize(qsizetype(filled));
    return out;
}

qint64 FileSystem::regularFileSize(const QString& path)
{
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        fail(QStringLiteral("stat"), path);
    if (!S_ISREG(st.st_mode))
        throw FileError(QLatin1String("not a regular file: ") + path);
    return qint64(st.st_size);
}

bool FileSystem::exists(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

QStringList FileSystem::list(const QString& path)
{
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        fail(QStringLiteral("list"), path);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        names.append(QFile::decodeName(name));
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        fail(QStringLiteral("list"), path, error);
    return names;
}

void FileSystem::remove(const QString& path)
{
    if (::unlink(native(path).constData()) != 0)
        fail(QStringLiteral("remove"), path);
}

} // namespace velmo
