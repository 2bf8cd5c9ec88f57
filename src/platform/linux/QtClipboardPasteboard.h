#pragma once

#include "MimePasteboard.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>

#include <memory>

namespace velmo {

class X11SelectionReader;

// The desktop's clipboard through Qt, which follows its owner (XFixes on X11) and holds our
// own writes. Each change notice of the clipboard counts as one change. On X11 another
// client's contents are read by an X11SelectionReader on its own thread, never through Qt on
// the interface's thread, so that an owner that stalls never freezes the interface.
class QtClipboardPasteboard final : public QObject, public MimePasteboard {
    Q_OBJECT
public:
    // Needs a QGuiApplication.
    QtClipboardPasteboard();
    ~QtClipboardPasteboard() override;

    qint64 changeCount() override { return m_changeCount; }
    void clearContents() override;

    // How long a read of another client's contents waits for its next answer, and for a
    // whole transfer, in milliseconds (on X11).
    void setReplyTimeout(int milliseconds);
    void setTransferDeadline(int milliseconds);

protected:
    QCoro::Task<> readContents(std::function<void(Contents&)> read) override;
    bool write(const std::vector<std::pair<QString, QByteArray>>& representations) override;

private:
    qint64 m_changeCount = 0;
    // What we last put on the clipboard; the clipboard owns it and deletes it when replaced.
    QPointer<QMimeData> m_written;
    bool m_writing = false;
    std::unique_ptr<X11SelectionReader> m_reader;
};

} // namespace velmo
