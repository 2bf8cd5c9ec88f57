#include "QtClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velmo {

namespace {

// Selection plumbing, not contents.
bool isProtocolTarget(const QString& type)
{
    static const QStringList protocol = {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                         QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS")};
    return protocol.contains(type);
}

// The application's clipboard; none without a QGuiApplication.
QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

const QMimeData* contents()
{
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::general()
{
    return std::make_shared<QtClipboardPasteboard>();
}

QtClipboardPasteboard::QtClipboardPasteboard()
{
    if (QClipboard* clipboard = systemClipboard()) {
        connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            // While our own contents are still on the clipboard, a late notice (of an owner
            // that left before our write) is no new copy.
            if (!m_writing && m_written && clipboard->mimeData(QClipboard::Clipboard) == m_written)
                return;
            ++m_changeCount;
        });
    }
}

void QtClipboardPasteboard::clearContents()
{
    if (QClipboard* clipboard = systemClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

QStringList QtClipboardPasteboard::offeredTypes()
{
    const QMimeData* data = contents();
    if (!data)
        return {};
    QStringList types;
    for (const QString& format : data->formats()) {
        const QString type = format.startsWith(QLatin1String("text/plain")) ? stringType : format;
        if (!isProtocolTarget(type) && !types.contains(type))
            types.append(type);
    }
    return types;
}

std::optional<QByteArray> QtClipboardPasteboard::read(const QString& mimeType)
{
    const QMimeData* data = contents();
    if (!data || !data->hasFormat(mimeType))
        return std::nullopt;
    QByteArray bytes = data->data(mimeType);
    if (bytes.size() > maximumReadBytes)
        bytes.truncate(maximumReadBytes + 1);
    return bytes;
}

std::optional<QString> QtClipboardPasteboard::readText()
{
    const QMimeData* data = contents();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

bool QtClipboardPasteboard::write(const std::vector<std::pair<QString, QByteArray>>& representations)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : representations)
        data->setData(type, bytes);
    m_written = data;
    m_writing = true;
    clipboard->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    // The clipboard keeps the data while it holds it; someone else's copy in between is not
    // our write's failure to see.
    return clipboard->mimeData(QClipboard::Clipboard) == data;
}

} // namespace velmo
