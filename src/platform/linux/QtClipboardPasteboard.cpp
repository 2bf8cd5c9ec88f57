#include "QtClipboardPasteboard.h"

#include "X11SelectionReader.h"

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

// The clipboard's contents as Qt holds them: our own, or on a platform whose clipboard
// answers from within the process.
class ClipboardContents final : public MimePasteboard::Contents {
public:
    explicit ClipboardContents(const QMimeData* data) : m_data(data) {}

protected:
    QStringList offeredTypes() override
    {
        if (!m_data)
            return {};
        QStringList types;
        for (const QString& format : m_data->formats()) {
            const QString type = format.startsWith(QLatin1String("text/plain")) ? Pasteboard::stringType : format;
            if (!isProtocolTarget(type) && !types.contains(type))
                types.append(type);
        }
        return types;
    }

    std::optional<QByteArray> read(const QString& mimeType) override
    {
        if (!m_data || !m_data->hasFormat(mimeType))
            return std::nullopt;
        QByteArray bytes = m_data->data(mimeType);
        if (bytes.size() > Pasteboard::maximumReadBytes)
            bytes.truncate(Pasteboard::maximumReadBytes + 1);
        return bytes;
    }

    std::optional<QString> readText() override
    {
        if (!m_data || !m_data->hasText())
            return std::nullopt;
        return m_data->text();
    }

private:
    const QMimeData* m_data;
};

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
            if (m_reader)
                m_reader->changed(m_changeCount);
        });
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_reader = std::make_unique<X11SelectionReader>("CLIPBOARD", QByteArray());
}

QtClipboardPasteboard::~QtClipboardPasteboard() = default;

void QtClipboardPasteboard::setReplyTimeout(int milliseconds)
{
    if (m_reader)
        m_reader->setReplyTimeout(milliseconds);
}

void QtClipboardPasteboard::setTransferDeadline(int milliseconds)
{
    if (m_reader)
        m_reader->setTransferDeadline(milliseconds);
}

void QtClipboardPasteboard::clearContents()
{
    if (QClipboard* clipboard = systemClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

QCoro::Task<> QtClipboardPasteboard::readContents(std::function<void(Contents&)> read)
{
    const QMimeData* data = contents();
    if (!m_reader || (m_written && data == m_written)) {
        ClipboardContents held(data);
        read(held);
        co_return;
    }
    // Nothing of this object is touched once the reader has answered: it may be gone by then.
    co_await m_reader->read(m_changeCount, std::move(read));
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

#include "moc_QtClipboardPasteboard.cpp"
