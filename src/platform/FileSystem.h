#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmo {

// A file operation that failed; the text names the operation and the system's reason.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& what, int code = 0) : std::runtime_error(what.toStdString()), m_code(code) {}
    // The system's errno, 0 when the failure had none.
    int code() const { return m_code; }
    // Whether the file could not grow: the disk or the user's quota is full, or the file
    // reached the largest size allowed.
    bool storageFull() const;

private:
    int m_code = 0;
};

// A file that is larger than the reader allows.
class FileTooLargeError : public FileError {
public:
    using FileError::FileError;
};

// Something other than a regular file stands where Velmo keeps one of its own files: a link
// (to anywhere), a FIFO, a device, a socket or a folder; or one of the folders on the way to
// it is a link. Nothing of it was read. The text is a sentence for the page, without the
// path or the system's words; path() says where it stands.
class UnsafeFileError : public FileError {
public:
    explicit UnsafeFileError(QString path);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// An open file descriptor that is closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release();
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The file operations Velmo's stores use. The default implementation is the real POSIX
// one; tests subclass it to make chosen operations fail (CI runs as root, which ignores
// permission bits, so a read-only folder cannot stand in for a failure).
class FileSystem {
public:
    // Receives the bytes of a file being written, in order.
    using ByteSink = std::function<void(const char* data, size_t size)>;
    using Producer = std::function<void(const ByteSink& sink)>;

    // Whether a read may follow a symbolic link. Velmo's own files are never links: one found
    // in their place is not a regular file. A file the user chose may be one.
    enum class Links { refuse, follow };

    virtual ~FileSystem() = default;

    // The process-wide real file system.
    static FileSystem& real();

    // Opens a regular file for reading, the one way Velmo opens a file of its own: the name
    // is not followed when it is a link, and the open does not wait when it is a FIFO (a
    // writer-less FIFO would hold a plain open for ever); only a regular file is kept, and it
    // is then read blocking like any file. Below `beneath` (a folder holding the path), no
    // folder on the way is followed either: each is opened inside the one before, as a folder
    // and not a link, so a link put in place of a take's Studio folder leads nowhere;
    // `beneath` itself may be reached through a link (a data folder moved to another disk).
    // With Links::follow (a file the user chose) the name may be a link to a regular file.
    // UnsafeFileError for what is not a regular file, FileError for any other failure.
    static FileDescriptor openRegularFile(const QString& path, Links links = Links::refuse,
                                          const QString& beneath = {});
    // Throws UnsafeFileError unless a folder itself (not a link to one) stands at `path`;
    // FileError when nothing does. For a folder of Velmo's own (a take's Studio folder)
    // whose files are then opened by their paths.
    static void requireOwnFolder(const QString& path);

    // Creates the folder and its missing parents with mode 0700, then makes the folder
    // itself 0700. A folder that is not ours (another owner, or a shared sticky folder such
    // as /tmp) is never chmod-ed: that is a failure. A folder may be reached through a link
    // (a data folder moved to another disk); its mode is changed on the opened folder.
    virtual void makePrivateDirectory(const QString& path);
    // Sets a regular file we own to 0600, on the opened file: a link is not followed and
    // counts as not a regular file, like a folder or a FIFO; another owner's file is a failure.
    virtual void makePrivateFile(const QString& path);
    // When an atomic write reaches the disk: before it is renamed into place, or only once
    // flush() is called for it (by a thread that may wait for a busy disk). Either way the
    // file stands whole under its name once the write returns, so a killed process leaves it.
    enum class Flush { beforeRename, later };

    // Writes what `produce` hands to its sink into a temporary file created 0600 in the same
    // folder (named "." + the file name + "." + six characters), flushes it, renames it over
    // the target and flushes the folder, so readers see the old or the new content, never a
    // partial file, and a completed write survives a power loss. Whatever `produce` throws
    // removes the temporary file and is thrown on.
    void writeAtomically(const QString& path, const Producer& produce)
    {
        writeAtomically(path, produce, Flush::beforeRename);
    }
    void writeAtomically(const QString& path, const QByteArray& bytes, Flush flush = Flush::beforeRename);
    virtual void writeAtomically(const QString& path, const Producer& produce, Flush flush);
    // Flushes a file and its folder to the disk: what a write with Flush::later leaves to do.
    virtual void flush(const QString& path);
    // Copies to a new file that must not exist yet, created 0600, through a temporary file
    // of the same naming, so an interrupted copy never stands under the target's name. A
    // link is copied as a link to the same place, never followed.
    virtual void copyToNewFile(const QString& source, const QString& target);
    // Reads a regular file of at most maxBytes; one byte more is FileTooLargeError, even
    // when the file grew after its size was looked at.
    virtual QByteArray readFile(const QString& path, qint64 maxBytes = 1LL << 40, Links links = Links::refuse);
    // Reads the same way, handing the file to `consume` as a source that fills a buffer with
    // its next bytes (0 at the end), so a large file is never held whole; the source throws
    // FileTooLargeError once more than maxBytes came, and FileError for a failed read.
    using ByteSource = std::function<size_t(char* buffer, size_t capacity)>;
    virtual void readFileInPieces(const QString& path, qint64 maxBytes, Links links,
                                  const std::function<void(const ByteSource& source)>& consume);
    // A regular file open for reading, as readFile opens it. It is read at any offset, from
    // any thread (one reader at a time per file): what was opened stays readable when its
    // name is given to another file by a rename, as every atomic write does.
    class OpenFile {
    public:
        virtual ~OpenFile() = default;
        // Up to `capacity` bytes from `offset`; 0 at the end. FileError for a failed read.
        virtual size_t readAt(qint64 offset, char* buffer, size_t capacity) = 0;
    };
    virtual std::unique_ptr<OpenFile> openForReading(const QString& path, Links links = Links::refuse);

    // Size of a regular file (following links); FileError when missing or not regular.
    virtual qint64 regularFileSize(const QString& path);
    // Whether an entry of that name exists, a link included (links are not followed).
    virtual bool exists(const QString& path);
    // Whether the entry is a regular file itself, not a link to one.
    virtual bool isRegularFile(const QString& path);
    // Whether the name is one writeAtomically or copyToNewFile gives its temporary files for
    // a target of `targetPattern` (a regular expression for the target's file name).
    static bool isTemporaryFileName(const QString& name, const QString& targetPattern);
    // What stands under a name, looked at without following it when it is a link (lstat):
    // a name Velmo keeps its own file or folder under may hold a link put there by anyone.
    enum class Kind { missing, file, folder, link, other };
    struct Entry {
        Kind kind = Kind::missing;
        // When its content last changed, in seconds since 1970; 0 when missing.
        double modified = 0;
    };
    virtual Entry entryAt(const QString& path);
    // Names of the entries of a folder, without "." and "..".
    virtual QStringList list(const QString& path);
    // Names of the entries of a folder that are symbolic links, from one listing: the kind
    // the folder reports with each name, looked at (lstat) only where it reports none.
    virtual QStringList listLinks(const QString& path);
    // Removes a file, a link or a folder with all it holds. No link is followed, at the top or
    // inside: a link is removed itself, never what it points to. Nothing there is no failure.
    virtual void removeTree(const QString& path);
    virtual void remove(const QString& path);
    // Renames a file or folder within one file system (never a copy); a file at `to` is
    // replaced, as rename(2) does.
    virtual void move(const QString& from, const QString& to);
    // Moves a file or folder to the desktop's Trash (the freedesktop Trash of the user, or of
    // the mount the item is on), under its own name; FileError when no Trash takes it.
    virtual void moveToTrash(const QString& path);
};

} // namespace velmo
