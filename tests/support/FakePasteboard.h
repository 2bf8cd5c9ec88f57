#pragma once

#include "platform/Pasteboard.h"

#include <QHash>

#include <coroutine>
#include <functional>
#include <vector>

namespace velmo::test {

// A pasteboard that other applications "copy" to by calling place(); writes are recorded.
// Reads finish at once, or, while `holdsReads` is set, wait until releaseReads() as reads of
// a slow owner do.
class FakePasteboard final : public Pasteboard {
public:
    struct Contents {
        QStringList types; // derived from the rest when left empty
        QList<QUrl> files;
        QHash<QString, QByteArray> data;
        QHash<QString, QString> strings;
    };

    // Another application's copy: the contents change and the count moves.
    void place(Contents contents)
    {
        if (contents.types.isEmpty()) {
            if (!contents.files.isEmpty())
                contents.types.append(QStringLiteral("text/uri-list"));
            contents.types += contents.data.keys();
            contents.types += contents.strings.keys();
        }
        m_contents = std::move(contents);
        ++count;
    }
    void placeText(const QString& text) { place(Contents{{}, {}, {}, {{stringType, text}}}); }

    qint64 changeCount() override { return count; }
    QCoro::Task<QStringList> types() override
    {
        co_await heldRead();
        read();
        co_return m_contents.types;
    }
    QCoro::Task<QList<QUrl>> fileURLs() override
    {
        co_await heldRead();
        read();
        co_return m_contents.files;
    }
    QCoro::Task<std::optional<QByteArray>> data(const QString& type) override
    {
        co_await heldRead();
        read();
        const auto found = m_contents.data.constFind(type);
        co_return found != m_contents.data.cend() ? std::optional<QByteArray>(*found) : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> string(const QString& type) override
    {
        co_await heldRead();
        read();
        const auto found = m_contents.strings.constFind(type);
        co_return found != m_contents.strings.cend() ? std::optional<QString>(*found) : std::nullopt;
    }
    void clearContents() override
    {
        ++clears;
        m_contents = {};
        ++count;
    }
    bool writeObjects(const std::vector<PasteboardItem>& items) override
    {
        written = items;
        if (refusesWrites)
            return false;
        Contents contents;
        for (const PasteboardItem& item : items) {
            if (item.fileURL)
                contents.files.append(*item.fileURL);
            for (const auto& [type, bytes] : item.data)
                contents.data.insert(type, bytes);
            for (const auto& [type, text] : item.strings)
                contents.strings.insert(type, text);
        }
        place(std::move(contents));
        return true;
    }

    qint64 count = 0;
    int reads = 0;
    int clears = 0;
    bool refusesWrites = false;
    std::vector<PasteboardItem> written;
    // Runs on every read of the contents (not of the count): another copy can land mid-read.
    std::function<void()> onRead;
    bool holdsReads = false;

    // The reads waiting while reads are held.
    qsizetype heldReads() const { return qsizetype(m_held.size()); }
    // Lets the held reads go on, in order; they read the contents as they are now.
    void releaseReads()
    {
        std::vector<std::coroutine_handle<>> held;
        held.swap(m_held);
        for (std::coroutine_handle<> read : held)
            read.resume();
    }

private:
    struct HeldRead {
        FakePasteboard* pasteboard;
        bool await_ready() const noexcept { return !pasteboard->holdsReads; }
        void await_suspend(std::coroutine_handle<> read) { pasteboard->m_held.push_back(read); }
        void await_resume() const noexcept {}
    };
    HeldRead heldRead() { return HeldRead{this}; }

    void read()
    {
        ++reads;
        if (onRead)
            onRead();
    }

    Contents m_contents;
    std::vector<std::coroutine_handle<>> m_held;
};

} // namespace velmo::test
