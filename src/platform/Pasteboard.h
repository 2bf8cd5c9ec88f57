#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// One thing written to a pasteboard: a file, or data and text under their types.
struct PasteboardItem {
    std::optional<QUrl> fileURL;
    std::vector<std::pair<QString, QByteArray>> data;
    std::vector<std::pair<QString, QString>> strings;
};

// A clipboard that other applications write to and read from. The types are MIME types; the
// text-like ones are read through the desktop's own forms (a URL from a browser's link
// format or a URI list, text in UTF-8).
class Pasteboard {
public:
    static inline const QString pngType = QStringLiteral("image/png");
    static inline const QString tiffType = QStringLiteral("image/tiff");
    static inline const QString rtfType = QStringLiteral("text/rtf");
    // A single address: the first line of text/x-moz-url, else the first entry of
    // text/uri-list that is not a file.
    static inline const QString urlType = QStringLiteral("text/x-moz-url");
    static inline const QString stringType = QStringLiteral("text/plain");

    // No single read returns more than this: a larger offer comes back cut after this many
    // bytes and one more, which is enough for any size check and never holds all of an
    // endless one.
    static constexpr qint64 maximumReadBytes = 64 * 1024 * 1024;

    virtual ~Pasteboard() = default;

    // The desktop's clipboard.
    static std::shared_ptr<Pasteboard> general();
    // A private clipboard of that name, which any process may own and read.
    static std::shared_ptr<Pasteboard> named(const QString& name);

    // Moves on each time the contents change, whoever changed them.
    virtual qint64 changeCount() = 0;

    // Reading another application's contents asks it for them and waits for its answer. The
    // reads never hold up the caller: they are made from the main thread and finish later,
    // on it, with what the owner sent within an overall deadline. An owner that stalls is given up on for the
    // rest of that change: every further read of it comes back empty at once.
    //
    // The types the contents are offered in.
    virtual QCoro::Task<QStringList> types() = 0;
    // The file URLs among the contents, in order; addresses that are not files are left out.
    virtual QCoro::Task<QList<QUrl>> fileURLs() = 0;
    virtual QCoro::Task<std::optional<QByteArray>> data(const QString& type) = 0;
    virtual QCoro::Task<std::optional<QString>> string(const QString& type) = 0;

    virtual void clearContents() = 0;
    // Puts the items on the pasteboard, in place of what it held, and keeps them there for
    // others to read; false when the pasteboard refused them.
    virtual bool writeObjects(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace velmo
