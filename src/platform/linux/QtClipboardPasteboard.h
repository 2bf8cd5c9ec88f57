#pragma once

#include "MimePasteboard.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>

namespace velmo {

// The desktop's clipboard through Qt, which follows its owner (XFixes on X11) and moves the
// bytes. Each change notice of the clipboard counts as one change.
class QtClipboardPasteboard final : public QObject, public MimePasteboard {
    Q_OBJECT
public:
    // Needs a QGuiApplication.
    QtClipboardPasteboard();

    qint64 changeCount() override { return m_changeCount; }
    void clearContents() override;

protected:
    QStringList offeredTypes() override;
    std::optional<QByteArray> read(const QString& mimeType) override;
    std::optional<QString> readText() override;
    bool write(const std::vector<std::pair<QString, QByteArray>>& representations) override;

private:
    qint64 m_changeCount = 0;
    // What we last put on the clipboard; the clipboard owns it and deletes it when replaced.
    QPointer<QMimeData> m_written;
    bool m_writing = false;
};

} // namespace velmo
