#pragma once

#include "platform/Pasteboard.h"

#include <functional>

namespace velmo {

// The pasteboard's types on a desktop whose clipboards speak MIME types: file lists and
// links as URI lists, a browser's link format, text as UTF-8. Subclasses move the bytes.
class MimePasteboard : public Pasteboard {
public:
    // What one owner offers, read as the pasteboard's types. Reading may wait for the owner,
    // so it happens only where that holds up no one (see readContents).
    class Contents {
    public:
        virtual ~Contents() = default;

        QStringList types();
        QList<QUrl> fileURLs();
        std::optional<QByteArray> data(const QString& type);
        std::optional<QString> string(const QString& type);

        // Contents that offer nothing: what a given-up read sees.
        static Contents& nothing();

    protected:
        // The MIME types offered; text in any of its forms is "text/plain".
        virtual QStringList offeredTypes() = 0;
        // The bytes of one offered type.
        virtual std::optional<QByteArray> read(const QString& mimeType) = 0;
        // The offered text, in the best of its forms.
        virtual std::optional<QString> readText() = 0;
    };

    QCoro::Task<QStringList> types() override;
    QCoro::Task<QList<QUrl>> fileURLs() override;
    QCoro::Task<std::optional<QByteArray>> data(const QString& type) override;
    QCoro::Task<std::optional<QString>> string(const QString& type) override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;

    // The MIME types and bytes that stand for the items: files as a URI list and as a
    // file manager's copied files, a URL also as a browser's link and a URI list.
    static std::vector<std::pair<QString, QByteArray>> representations(const std::vector<PasteboardItem>& items);
    // The addresses of a text/uri-list, comments and blank lines left out.
    static QList<QUrl> uriList(const QByteArray& bytes);
    // The first line of a text/x-moz-url (UTF-16 as browsers write it, or UTF-8).
    static std::optional<QString> mozUrl(const QByteArray& bytes);

protected:
    // Runs `read` with the current contents where waiting for their owner holds up no one
    // (another thread, for another application's contents), and finishes on the main
    // thread once it has run. `read` must not touch the pasteboard itself.
    virtual QCoro::Task<> readContents(std::function<void(Contents&)> read) = 0;
    // Takes over the clipboard with these representations.
    virtual bool write(const std::vector<std::pair<QString, QByteArray>>& representations) = 0;

private:
    template <typename T>
    QCoro::Task<T> readAs(std::function<T(Contents&)> read);
};

} // namespace velmo
