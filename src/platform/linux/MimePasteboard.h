#pragma once

#include "platform/Pasteboard.h"

namespace velmo {

// The pasteboard's types on a desktop whose clipboards speak MIME types: file lists and
// links as URI lists, a browser's link format, text as UTF-8. Subclasses move the bytes.
class MimePasteboard : public Pasteboard {
public:
    QStringList types() override;
    QList<QUrl> fileURLs() override;
    std::optional<QByteArray> data(const QString& type) override;
    std::optional<QString> string(const QString& type) override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;

    // The MIME types and bytes that stand for the items: files as a URI list and as a
    // file manager's copied files, a URL also as a browser's link and a URI list.
    static std::vector<std::pair<QString, QByteArray>> representations(const std::vector<PasteboardItem>& items);
    // The addresses of a text/uri-list, comments and blank lines left out.
    static QList<QUrl> uriList(const QByteArray& bytes);
    // The first line of a text/x-moz-url (UTF-16 as browsers write it, or UTF-8).
    static std::optional<QString> mozUrl(const QByteArray& bytes);

protected:
    // The MIME types offered; text in any of its forms is "text/plain".
    virtual QStringList offeredTypes() = 0;
    // The bytes of one offered type.
    virtual std::optional<QByteArray> read(const QString& mimeType) = 0;
    // The offered text, in the best of its forms.
    virtual std::optional<QString> readText() = 0;
    // Takes over the clipboard with these representations.
    virtual bool write(const std::vector<std::pair<QString, QByteArray>>& representations) = 0;
};

} // namespace velmo
