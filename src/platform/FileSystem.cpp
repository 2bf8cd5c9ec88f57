#include "FileSystem.h"
#include "Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <utility>

namespace velmo {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& operation, const QString& path, int error = errno)
{
    throw FileError(operation + QLatin1String(" ") + path + QLatin1String(": ") + reason(error), error);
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

void writeAll(int fd, const char* data, size_t left, const QString& path)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"), path);
        }
        data += n;
        left -= size_t(n);
    }
}

// Closes its descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Closes files on a thread of its own. When the last name of a large file goes, ext4 and its
// kind free the file's blocks before the call that took the name returns (about 65 ms for
// 190 MB); a file still open keeps them until it is closed. So a save that replaces the large
// state file, or a removal of an old backup, holds the old file open across the rename or
// the unlink and lets this thread close it. The thread lives as long as the process and is
// never joined: what it still holds at the exit, the system lets go.
struct CloseQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<int> files;
};

CloseQueue* closeQueue()
{
    static CloseQueue* const queue = []() -> CloseQueue* {
        auto* made = new CloseQueue; // never deleted: the thread may use it until the exit
        try {
            std::thread([made] {
                for (;;) {
                    int fd = -1;
                    {
                        std::unique_lock lock(made->lock);
                        made->ready.wait(lock, [&] { return !made->files.empty(); });
                        fd = made->files.front();
                        made->files.pop_front();
                    }
                    ::close(fd);
                }
            }).detach();
        } catch (const std::system_error&) {
            delete made;
            return nullptr; // no thread to be had: files are closed where they are let go
        }
        return made;
    }();
    return queue;
}

void closeInBackground(int fd)
{
    CloseQueue* const queue = closeQueue();
    if (!queue) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard lock(queue->lock);
        queue->files.push_back(fd);
    }
    queue->ready.notify_one();
}

// The large regular file standing at `path`, held open so that its name can go without its
// blocks being freed on the spot; -1 when there is none (or a small one, quickly freed).
int holdLargeFile(const QByteArray& path)
{
    constexpr off_t large = 4 << 20;
    // Looked at before it is opened: opening a device or a pipe can do something by itself.
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < large)
        return -1;
    Descriptor held(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (held.get() < 0 || ::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return held.take();
}

// Lets go of a file held by holdLargeFile once its name is gone; closes it at once if the name
// is still there (the operation failed).
void letGo(int held, bool nameGone)
{
    if (held < 0)
        return;
    if (nameGone)
        closeInBackground(held);
    else
        ::close(held);
}

// Flushes a folder's entries, so a rename into it outlives a power loss. A file system that
// cannot flush folders at all (EINVAL) offers nothing more to do.
void syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const Descriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fail(QStringLiteral("open"), folder);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(QStringLiteral("flush"), folder);
}

// A temporary file beside a target: "." + the target's name + "." + six characters, created
// 0600. Removed again unless released after it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target)
    {
        const QFileInfo info(target);
        m_native =
            velmo::native(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));
        // mkostemp creates the file with mode 0600, so the content is never readable by others.
        m_fd = ::mkostemp(m_native.data(), O_CLOEXEC);
        if (m_fd < 0)
            fail(QStringLiteral("create"), target);
        m_path = QFile::decodeName(m_native);
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_released)
            ::unlink(m_native.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    const QByteArray& native() const { return m_native; }

    // Closes the file, first flushing its content to the disk if asked to.
    void close(bool flush = true)
    {
        if (flush && ::fsync(m_fd) != 0)
            fail(QStringLiteral("flush"), m_path);
        // The descriptor is gone after close, whatever it returns: close it exactly once.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(QStringLiteral("close"), m_path);
    }
    // The file now stands under its target's name.
    void release() { m_released = true; }

private:
    QByteArray m_native;
    QString m_path;
    int m_fd = -1;
    bool m_released = false;
};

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
    // The mode is checked and changed on the opened folder, so nothing can be swapped in
    // between the two.
    const Descriptor fd(::open(native(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOTDIR)
            throw FileError(QLatin1String("not a folder: ") + clean);
        fail(QStringLiteral("open"), clean);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        fail(QStringLiteral("stat"), clean);
    if ((st.st_mode & 07777) == 0700 && st.st_uid == geteuid())
        return;
    checkOurs(clean, st);
    if (::fchmod(fd.get(), 0700) != 0)
        fail(QStringLiteral("chmod"), clean);
}

void FileSystem::makePrivateFile(const QString& path)
{
    const QByteArray name = native(path);
    // O_NONBLOCK: a FIFO in the file's place must not hang the open.
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            throw FileError(QLatin1String("not a regular file: ") + path);
        fail(QStringLiteral("open"), path);
    }
    const Descriptor file(fd);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        fail(QStringLiteral("stat"), path);
    if (!S_ISREG(st.st_mode))
        throw FileError(QLatin1String("not a regular file: ") + path);
    if ((st.st_mode & 07777) == 0600 && st.st_uid == geteuid())
        return;
    checkOurs(path, st);
    if (::fchmod(file.get(), 0600) != 0)
        fail(QStringLiteral("chmod"), path);
}

void FileSystem::writeAtomically(const QString& path, const QByteArray& bytes, Flush flush)
{
    writeAtomically(
        path, [&](const ByteSink& sink) { sink(bytes.constData(), size_t(bytes.size())); }, flush);
}

void FileSystem::writeAtomically(const QString& path, const Producer& produce, Flush flush)
{
    TemporaryFile temp(path);
    // A large file is handed to the disk while it is still being written, a stretch at a time,
    // so that the flush before the rename waits only for its last stretch. Only a hint: the
    // flush reports whatever failed.
    constexpr off_t writebackStretch = 8 << 20;
    off_t written = 0;
    off_t handedOver = 0;
    produce([&](const char* data, size_t size) {
        writeAll(temp.fd(), data, size, temp.path());
        written += off_t(size);
        if (flush == Flush::beforeRename && written - handedOver >= writebackStretch) {
            ::sync_file_range(temp.fd(), handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
            handedOver = written;
        }
    });
    temp.close(flush == Flush::beforeRename);
    const QByteArray target = native(path);
    const int replaced = holdLargeFile(target);
    const bool renamed = ::rename(temp.native().constData(), target.constData()) == 0;
    const int error = errno;
    letGo(replaced, renamed);
    if (!renamed)
        fail(QStringLiteral("rename"), path, error);
    temp.release();
    if (flush == Flush::beforeRename)
        syncFolderOf(path);
}

void FileSystem::flush(const QString& path)
{
    const Descriptor fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        fail(QStringLiteral("open"), path);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(QStringLiteral("flush"), path);
    syncFolderOf(path);
}

void FileSystem::copyToNewFile(const QString& source, const QString& target)
{
    struct stat st;
    if (::lstat(native(source).constData(), &st) != 0)
        fail(QStringLiteral("stat"), source);
    if (S_ISLNK(st.st_mode)) {
        // The link itself is what stood there; reading through it could copy any file of
        // the system into ours.
        QByteArray destination(size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(native(source).constData(), destination.data(), size_t(destination.size()));
        if (n < 0)
            fail(QStringLiteral("readlink"), source);
        destination.truncate(n);
        if (::symlink(destination.constData(), native(target).constData()) != 0)
            fail(QStringLiteral("create"), target);
        syncFolderOf(target);
        return;
    }
    const QByteArray bytes = readFile(source);
    TemporaryFile temp(target);
    writeAll(temp.fd(), bytes.constData(), size_t(bytes.size()), temp.path());
    temp.close();
    // Into place only if nothing has taken the name meanwhile.
    if (::renameat2(AT_FDCWD, temp.native().constData(), AT_FDCWD, native(target).constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            fail(QStringLiteral("create"), target);
        // A file system without the flag: a hard link refuses an existing name as well.
        if (::link(temp.native().constData(), native(target).constData()) != 0)
            fail(QStringLiteral("create"), target);
        ::unlink(temp.native().constData());
    }
    temp.release();
    syncFolderOf(target);
}

namespace {

[[noreturn]] void unsafe(const QString& path)
{
    throw UnsafeFileError(path);
}

// Opens a regular file for reading within the cap; what is not one (a link where links are
// refused, a folder, a FIFO) is refused before anything is read.
int openWithinCap(const QString& path, qint64 maxBytes, FileSystem::Links links, struct stat& st)
{
    FileDescriptor file = FileSystem::openRegularFile(path, links);
    if (::fstat(file.get(), &st) != 0)
        fail(QStringLiteral("stat"), path);
    if (st.st_size > maxBytes)
        throw FileTooLargeError(QLatin1String("too large: ") + path);
    return file.release();
}

} // namespace

UnsafeFileError::UnsafeFileError(QString path)
    : FileError(QStringLiteral("A file in this recording’s folder isn’t one Velmo made, so it was not opened."),
                ELOOP)
    , m_path(std::move(path))
{
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    return std::exchange(m_fd, -1);
}

FileDescriptor FileSystem::openRegularFile(const QString& path, Links links, const QString& beneath)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString root = beneath.isEmpty() ? QString() : QDir::cleanPath(QDir(beneath).absolutePath());
    // The folder the last name is opened in: `beneath`, then each folder below it on the
    // way, opened one inside the other without following a link; above it (or when links are
    // welcome) the folders are the system's to find.
    FileDescriptor folder;
    QString name = clean;
    if (links == Links::refuse && !root.isEmpty() && clean.startsWith(root + QLatin1Char('/'))) {
        folder = FileDescriptor(::open(native(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            fail(QStringLiteral("open"), root);
        const QStringList steps = clean.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
            FileDescriptor next(::openat(folder.get(), native(steps[i]).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                if (errno == ELOOP || errno == ENOTDIR)
                    unsafe(path);
                fail(QStringLiteral("open"), path);
            }
            folder = std::move(next);
        }
        name = steps.isEmpty() ? QString() : steps.back();
        if (name.isEmpty())
            unsafe(path);
    }
    const int at = folder ? folder.get() : AT_FDCWD;
    const QByteArray last = native(name);
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    // Looked at before it is opened: opening a device or a socket can do something by itself.
    struct stat st;
    if (::fstatat(at, last.constData(), &st, noFollow ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        fail(QStringLiteral("open"), path);
    if (!S_ISREG(st.st_mode))
        unsafe(path);
    // O_NONBLOCK: whatever was swapped in since the look must not hold the open.
    FileDescriptor file(::openat(at, last.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    if (!file) {
        if ((errno == ELOOP && noFollow) || errno == ENXIO)
            unsafe(path);
        fail(QStringLiteral("open"), path);
    }
    if (::fstat(file.get(), &st) != 0)
        fail(QStringLiteral("stat"), path);
    if (!S_ISREG(st.st_mode))
        unsafe(path);
    // A regular file is read as any file is, each read waiting for its bytes.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(QStringLiteral("open"), path);
    return file;
}

void FileSystem::requireOwnFolder(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        fail(QStringLiteral("open"), path);
    if (!S_ISDIR(st.st_mode))
        unsafe(path);
}

namespace {

class PosixOpenFile final : public FileSystem::OpenFile {
public:
    PosixOpenFile(int fd, QString path) : m_file(fd), m_path(std::move(path)) {}

    size_t readAt(qint64 offset, char* buffer, size_t capacity) override
    {
        for (;;) {
            const ssize_t n = ::pread(m_file.get(), buffer, capacity, off_t(offset));
            if (n >= 0)
                return size_t(n);
            if (errno != EINTR)
                fail(QStringLiteral("read"), m_path);
        }
    }

private:
    Descriptor m_file;
    QString m_path;
};

} // namespace

std::unique_ptr<FileSystem::OpenFile> FileSystem::openForReading(const QString& path, Links links)
{
    struct stat st;
    return std::make_unique<PosixOpenFile>(openWithinCap(path, std::numeric_limits<qint64>::max(), links, st), path);
}

void FileSystem::readFileInPieces(const QString& path, qint64 maxBytes, Links links,
                                  const std::function<void(const ByteSource&)>& consume)
{
    struct stat st;
    const Descriptor file(openWithinCap(path, maxBytes, links, st));
    qint64 total = 0;
    consume([&](char* buffer, size_t capacity) -> size_t {
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, capacity);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("read"), path);
            }
            total += n;
            // The cap holds for what is read, also for a file that grew after its size was taken.
            if (total > maxBytes)
                throw FileTooLargeError(QLatin1String("too large: ") + path);
            return size_t(n);
        }
    });
}

QByteArray FileSystem::readFile(const QString& path, qint64 maxBytes, Links links)
{
    struct stat st;
    const Descriptor file(openWithinCap(path, maxBytes, links, st));
    const int fd = file.get();
    QByteArray out;
    out.resize(qsizetype(st.st_size));
    qint64 filled = 0;
    const auto readInto = [&](char* data, size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd, data, size);
            if (n >= 0)
                return qint64(n);
            if (errno != EINTR)
                fail(QStringLiteral("read"), path);
        }
    };
    for (;;) {
        if (filled == out.size()) {
            // The size fstat gave is read; a file that grew since shows more. Probe for it
            // before growing the buffer, so the usual file is held once, at its size.
            char probe[4096];
            const qint64 n = readInto(probe, sizeof probe);
            if (n == 0)
                break;
            if (filled + n > maxBytes) {
                filled += n;
                break;
            }
            out.resize(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(filled * 2, filled + 65536))));
            std::memcpy(out.data() + filled, probe, size_t(n));
            filled += n;
            continue;
        }
        const qint64 n = readInto(out.data() + filled, size_t(out.size() - filled));
        if (n == 0)
            break;
        filled += n;
    }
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
        unsafe(path);
    return qint64(st.st_size);
}

bool FileSystem::exists(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

bool FileSystem::isRegularFile(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSystem::isTemporaryFileName(const QString& name, const QString& targetPattern)
{
    const QRegularExpression pattern(QLatin1String("\\A\\.(?:") + targetPattern
                                     + QLatin1String(")\\.[A-Za-z0-9]{6}\\z"));
    return pattern.match(name).hasMatch();
}

FileSystem::Entry FileSystem::entryAt(const QString& path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        fail(QStringLiteral("stat"), path);
    }
    Entry entry;
    entry.kind = S_ISREG(st.st_mode)   ? Kind::file
                 : S_ISDIR(st.st_mode) ? Kind::folder
                 : S_ISLNK(st.st_mode) ? Kind::link
                                       : Kind::other;
    entry.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return entry;
}

void FileSystem::removeTree(const QString& path)
{
    // remove_all looks at each entry without following it, and removes a link as a link.
    std::error_code failure;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), failure);
    if (failure)
        throw FileError(QStringLiteral("remove ") + path + QLatin1String(": ") + QString::fromStdString(failure.message()),
                        failure.value());
}

namespace {

// Calls `visit(dir, entry)` for each entry of the folder but "." and "..". Throws FileError
// when the folder cannot be opened or read to its end.
template <class Visit>
void eachEntry(const QString& path, Visit visit)
{
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        fail(QStringLiteral("list"), path);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            visit(dir, *entry);
        errno = 0; // what the visit left there is no error of readdir's
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        fail(QStringLiteral("list"), path, error);
}

} // namespace

QStringList FileSystem::list(const QString& path)
{
    QStringList names;
    eachEntry(path, [&](DIR*, const dirent& entry) { names.append(QFile::decodeName(entry.d_name)); });
    return names;
}

QStringList FileSystem::listLinks(const QString& path)
{
    QStringList links;
    eachEntry(path, [&](DIR* dir, const dirent& entry) {
        bool link = entry.d_type == DT_LNK;
        if (entry.d_type == DT_UNKNOWN) {
            struct stat st;
            link = ::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        }
        if (link)
            links.append(QFile::decodeName(entry.d_name));
    });
    return links;
}

void FileSystem::remove(const QString& path)
{
    const QByteArray target = native(path);
    const int removed = holdLargeFile(target);
    const bool unlinked = ::unlink(target.constData()) == 0;
    const int error = errno;
    letGo(removed, unlinked);
    if (!unlinked)
        fail(QStringLiteral("remove"), path, error);
}

void FileSystem::move(const QString& from, const QString& to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail(QStringLiteral("move"), from);
}

void FileSystem::moveToTrash(const QString& path)
{
    // GIO, which refuses cleanly where the Trash cannot take the item, and a bounded wait.
    moveToDesktopTrash(path);
}

bool FileError::storageFull() const
{
    return m_code == ENOSPC || m_code == EDQUOT || m_code == EFBIG;
}

} // namespace velmo
