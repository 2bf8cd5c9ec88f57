#pragma once

#include "platform/FileSystem.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

namespace velmo::test {

// The real file system, except that chosen operations fail on paths containing a given
// text. Root ignores permission bits, so tests make failures this way.
class FaultyFileSystem final : public FileSystem {
public:
    enum class Operation {
        makePrivateDirectory,
        makePrivateFile,
        writeAtomically,
        flush,
        copyToNewFile,
        readFile,
        list,
        remove,
        move,
        moveToTrash,
        removeTree
    };

    void failOn(Operation op, const QString& pathPart) { m_failures.insert({op, pathPart}); }
    void heal()
    {
        m_failures.clear();
        m_readLimits.clear();
    }
    int writeCount(const QString& pathPart) const
    {
        int n = 0;
        for (const QString& p : m_written)
            n += p.contains(pathPart) ? 1 : 0;
        return n;
    }
    void clearLog() { m_written.clear(); }
    // Called with the path before each atomic write, on the thread that writes.
    std::function<void(const QString&)> beforeWrite;
    // Called with the path before each flush of a file written to be flushed later, on the
    // thread that flushes.
    std::function<void(const QString&)> beforeFlush;
    // Called once a move is done (a test may stop the process there, as a kill would).
    std::function<void(const QString& from, const QString& to)> afterMove;

    void makePrivateDirectory(const QString& path) override
    {
        check(Operation::makePrivateDirectory, path);
        FileSystem::makePrivateDirectory(path);
    }
    void makePrivateFile(const QString& path) override
    {
        check(Operation::makePrivateFile, path);
        FileSystem::makePrivateFile(path);
    }
    using FileSystem::writeAtomically;
    void writeAtomically(const QString& path, const Producer& produce, Flush flush) override
    {
        check(Operation::writeAtomically, path);
        if (beforeWrite)
            beforeWrite(path);
        m_written.append(path);
        FileSystem::writeAtomically(path, produce, flush);
    }
    void flush(const QString& path) override
    {
        if (beforeFlush)
            beforeFlush(path);
        check(Operation::flush, path);
        FileSystem::flush(path);
    }
    void copyToNewFile(const QString& source, const QString& target) override
    {
        check(Operation::copyToNewFile, target);
        FileSystem::copyToNewFile(source, target);
    }
    QByteArray readFile(const QString& path, qint64 maxBytes, Links links) override
    {
        check(Operation::readFile, path);
        return FileSystem::readFile(path, maxBytes, links);
    }
    void readFileInPieces(const QString& path, qint64 maxBytes, Links links,
                          const std::function<void(const ByteSource&)>& consume) override
    {
        check(Operation::readFile, path);
        FileSystem::readFileInPieces(path, maxBytes, links, consume);
    }
    // Files opened from now on read as far as `bytes` bytes; a read from there on fails, as a
    // disk error would.
    void failReadsPast(const QString& pathPart, qint64 bytes) { m_readLimits.insert(pathPart, bytes); }
    std::unique_ptr<OpenFile> openForReading(const QString& path, Links links) override
    {
        check(Operation::readFile, path);
        std::unique_ptr<OpenFile> file = FileSystem::openForReading(path, links);
        for (auto limit = m_readLimits.cbegin(); limit != m_readLimits.cend(); ++limit)
            if (path.contains(limit.key()))
                return std::make_unique<FailingFile>(std::move(file), limit.value(), path);
        return file;
    }
    QStringList list(const QString& path) override
    {
        check(Operation::list, path);
        return FileSystem::list(path);
    }
    void remove(const QString& path) override
    {
        check(Operation::remove, path);
        FileSystem::remove(path);
    }
    void removeTree(const QString& path) override
    {
        check(Operation::removeTree, path);
        FileSystem::removeTree(path);
    }
    // A move fails on the path it moves from.
    void move(const QString& from, const QString& to) override
    {
        check(Operation::move, from);
        FileSystem::move(from, to);
        if (afterMove)
            afterMove(from, to);
    }
    void moveToTrash(const QString& path) override
    {
        check(Operation::moveToTrash, path);
        FileSystem::moveToTrash(path);
    }

private:
    class FailingFile final : public OpenFile {
    public:
        FailingFile(std::unique_ptr<OpenFile> file, qint64 limit, QString path)
            : m_file(std::move(file))
            , m_limit(limit)
            , m_path(std::move(path))
        {}
        size_t readAt(qint64 offset, char* buffer, size_t capacity) override
        {
            if (offset >= m_limit)
                throw FileError(QStringLiteral("injected read failure: ") + m_path);
            return m_file->readAt(offset, buffer, size_t(std::min(qint64(capacity), m_limit - offset)));
        }

    private:
        std::unique_ptr<OpenFile> m_file;
        qint64 m_limit;
        QString m_path;
    };

    void check(Operation op, const QString& path) const
    {
        for (const auto& [failing, part] : m_failures)
            if (failing == op && path.contains(part))
                throw FileError(QStringLiteral("injected failure: ") + path);
    }

    struct Failure {
        Operation op;
        QString part;
        bool operator==(const Failure&) const = default;
    };
    friend size_t qHash(const Failure& f, size_t seed = 0) { return qHashMulti(seed, int(f.op), f.part); }
    QSet<Failure> m_failures;
    QHash<QString, qint64> m_readLimits;
    QStringList m_written;
};

} // namespace velmo::test
