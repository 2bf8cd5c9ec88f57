/*
 * Translates between pasteboard items and the MIME types that desktop programs exchange. To read,
 * the public methods wrap a question to Contents in readAs, which runs it through readContents and
 * returns the result; Contents answers from the offered types, raw bytes and text. To write,
 * representations flattens the items into one list of types and bytes for write. uriList and
 * mozUrl parse the link formats that reading meets.
 */
#include "MimePasteboard.h"

#include <QStringDecoder>

#include <memory>

namespace velmo {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");
const QString copiedFilesType = QStringLiteral("x-special/gnome-copied-files");
const QString applicationRtfType = QStringLiteral("application/rtf");

class EmptyContents final : public MimePasteboard::Contents {
protected:
    QStringList offeredTypes() override { return {}; }
    std::optional<QByteArray> read(const QString&) override { return std::nullopt; }
    std::optional<QString> readText() override { return std::nullopt; }
};

} // namespace

QStringList MimePasteboard::Contents::types()
{
    return offeredTypes();
}

QList<QUrl> MimePasteboard::Contents::fileURLs()
{
    // Asks for the bytes only when the type is offered. Links in the list that are not local files
    // are left to string.
    if (!offeredTypes().contains(uriListType))
        return {};
    const std::optional<QByteArray> bytes = read(uriListType);
    QList<QUrl> files;
    if (bytes) {
        for (const QUrl& url : uriList(*bytes))
            if (url.isLocalFile())
                files.append(url);
    }
    return files;
}

std::optional<QByteArray> MimePasteboard::Contents::data(const QString& type)
{
    const QStringList offered = offeredTypes();
    if (offered.contains(type))
        return read(type);
    // RTF goes by two names. The exact type is preferred, and application/rtf answers only when
    // rtfType itself is not offered.
    if (type == rtfType && offered.contains(applicationRtfType))
        return read(applicationRtfType);
    return std::nullopt;
}

std::optional<QString> MimePasteboard::Contents::string(const QString& type)
{
    const QStringList offered = offeredTypes();
    if (type == stringType)
        return offered.contains(stringType) ? readText() : std::nullopt;
    // A link comes from the browser format first. If that is absent, unreadable or empty, the
    // first entry of the URI list that is not a local file is used: a file followed by a web link
    // gives the web link.
    if (type == urlType) {
        if (offered.contains(urlType)) {
            if (const std::optional<QByteArray> bytes = read(urlType))
                if (std::optional<QString> url = mozUrl(*bytes))
                    return url;
        }
        if (offered.contains(uriListType)) {
            if (const std::optional<QByteArray> bytes = read(uriListType))
                for (const QUrl& url : uriList(*bytes))
                    if (!url.isLocalFile())
                        return url.toString(QUrl::FullyEncoded);
        }
        return std::nullopt;
    }
    if (!offered.contains(type))
        return std::nullopt;
    const std::optional<QByteArray> bytes = read(type);
    // Invalid UTF-8 becomes replacement characters rather than a failure, and empty data gives an
    // empty string, not nullopt.
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

MimePasteboard::Contents& MimePasteboard::Contents::nothing()
{
    // One shared object without state, so the reference stays valid and needs no owner.
    static EmptyContents empty;
    return empty;
}

// readContents takes a function that returns nothing, so the answer travels through a shared slot.
// If the function is never run, the caller gets a default T: an empty list or nullopt.
template <typename T>
QCoro::Task<T> MimePasteboard::readAs(std::function<T(Contents&)> read)
{
    // The result lives in the frame, not in the pasteboard: the read may outlast neither.
    auto result = std::make_shared<T>();
    // Named rather than a temporary of the co_await expression, which GCC 12 may destroy twice.
    std::function<void(Contents&)> reading = [result, read = std::move(read)](Contents& contents) {
        *result = read(contents);
    };
    co_await readContents(std::move(reading));
    co_return std::move(*result);
}

QCoro::Task<QStringList> MimePasteboard::types()
{
    return readAs<QStringList>([](Contents& contents) { return contents.types(); });
}

QCoro::Task<QList<QUrl>> MimePasteboard::fileURLs()
{
    return readAs<QList<QUrl>>([](Contents& contents) { return contents.fileURLs(); });
}

QCoro::Task<std::optional<QByteArray>> MimePasteboard::data(const QString& type)
{
    // type is captured by value, since the read may run after the caller's string is gone.
    return readAs<std::optional<QByteArray>>([type](Contents& contents) { return contents.data(type); });
}

QCoro::Task<std::optional<QString>> MimePasteboard::string(const QString& type)
{
    return readAs<std::optional<QString>>([type](Contents& contents) { return contents.string(type); });
}

bool MimePasteboard::writeObjects(const std::vector<PasteboardItem>& items)
{
    return write(representations(items));
}

std::vector<std::pair<QString, QByteArray>> MimePasteboard::representations(const std::vector<PasteboardItem>& items)
{
    std::vector<std::pair<QString, QByteArray>> result;
    const auto add = [&](const QString& type, const QByteArray& bytes) {
        // One entry per type, and the first one wins. Files are added before the items' own data,
        // so a URI list among that data is dropped when there are files.
        for (const auto& [existing, _] : result)
            if (existing == type)
                return;
        result.emplace_back(type, bytes);
    };
    QList<QUrl> files;
    for (const PasteboardItem& item : items)
        if (item.fileURL)
            files.append(*item.fileURL);
    if (!files.isEmpty()) {
        QByteArray list;
        // The first line names the operation. Two files give "copy", then each URL on a line of
        // its own with no line break at the end, while the URI list ends every line with CRLF.
        QByteArray copied = "copy";
        for (const QUrl& url : files) {
            list += url.toEncoded() + "\r\n";
            copied += '\n' + url.toEncoded();
        }
        add(uriListType, list);
        add(copiedFilesType, copied);
    }
    for (const PasteboardItem& item : items) {
        for (const auto& [type, bytes] : item.data)
            add(type, bytes);
        for (const auto& [type, text] : item.strings) {
            if (type == urlType) {
                // Browsers write their link format in UTF-16; file managers and editors read
                // the URI list.
                const QString line = text + QLatin1Char('\n');
                // Two bytes per UTF-16 unit in the machine's order, without a byte order mark:
                // three letters and the line break make 8 bytes.
                add(urlType, QByteArray(reinterpret_cast<const char*>(line.utf16()), line.size() * 2));
                add(uriListType, text.toUtf8() + "\r\n");
            } else {
                add(type, text.toUtf8());
            }
        }
    }
    return result;
}

QList<QUrl> MimePasteboard::uriList(const QByteArray& bytes)
{
    QList<QUrl> urls;
    for (QByteArray line : bytes.split('\n')) {
        // Trimming removes the CR that splitting at LF leaves behind. Blank lines, comments
        // starting with # and entries without a scheme are skipped, and one bad line does not
        // spoil the others.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

std::optional<QString> MimePasteboard::mozUrl(const QByteArray& bytes)
{
    QString text;
    // Without a byte order mark, a zero byte gives UTF-16 away, as each ASCII character has one.
    // Such data is read as little-endian.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0');
    if (utf16) {
        QStringDecoder decoder(bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        text = decoder.decode(bytes);
        if (!text.isEmpty() && text.front() == QChar::ByteOrderMark)
            text.remove(0, 1);
    } else {
        text = QString::fromUtf8(bytes);
    }
    // Only the first line is the link; a page title may follow on the next.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
        ++end;
    text = text.left(end).trimmed();
    // Drops a terminating zero that some text carries, which would otherwise become part of the
    // link.
    text.remove(QChar(u'\0'));
    // nullopt rather than an empty string lets string go on to the URI list.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace velmo
