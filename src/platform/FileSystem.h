#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace velmo {

// A file operation that failed; the text names the operation and the system's reason.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// A file that is larger than the reader allows.
class FileTooLargeError : public FileError {
public:
    using FileError::FileError;
};

// The file operations Velmo's stores use. The default implementation is the real POSIX
// one; tests subclass it to make chosen operations fail (CI runs as root, which ignores
// permission bits, so a read-only folder cannot stand in for a failure).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The process-wide real file system.
    static FileSystem& real();

    // Creates the folder and its missing parents with mode 0700, then makes the folder
    // itself 0700. A folder that is not ours (another owner, or a shared sticky folder such
    // as /tmp) is never chmod-ed: that is a failure.
    virtual void makePrivateDirectory(const QString& path);
    // Sets a file we own to 0600; another owner's file is a failure.
    virtual void makePrivateFile(const QString& path);
    // Writes a temporary file created 0600 in the same folder, flushes it and renames it
    // over the target, so readers see the old or the new content and never a partial file.
    virtual void writeAtomically(const QString& path, const QByteArray& bytes);
    // Copies to a new file that must not exist yet, created 0600.
    virtual void copyToNewFile(const QString& source, const QString& target);
    // Reads a regular file of at most maxBytes; one byte more is FileTooLargeError, even
    // when the file grew after its size was looked at.
    virtual QByteArray readFile(const QString& path, qint64 maxBytes = 1LL << 40);
    // Size of a regular file (following links); FileError when missing or not regular.
    virtual qint64 regularFileSize(const QString& path);
    virtual bool exists(const QString& path);
    // Names of the entries of a folder, without "." and "..".
    virtual QStringList list(const QString& path);
    virtual void remove(const QString& path);
};

} // namespace velmo
