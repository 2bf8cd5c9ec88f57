#pragma once

#include "MimePasteboard.h"

#include <QObject>

#include <memory>

namespace velmo {

// A clipboard held in an X selection of any name, spoken directly with the X server over a
// connection of its own: it owns the selection to write (and serves large data in
// increments) and counts owner changes through XFixes; another owner's targets and data
// are asked for by an X11SelectionReader on its own thread (large transfers in increments),
// so that an owner that stalls holds up nobody here. Without a display it holds nothing and
// refuses writes.
class X11SelectionPasteboard final : public QObject, public MimePasteboard {
    Q_OBJECT
public:
    // An empty display name means the DISPLAY of the environment.
    explicit X11SelectionPasteboard(const QString& selectionName, const QByteArray& displayName = {});
    ~X11SelectionPasteboard() override;

    bool isConnected() const;
    // How long a read waits for the owner's next answer, and for a whole transfer, in
    // milliseconds.
    void setReplyTimeout(int milliseconds);
    void setTransferDeadline(int milliseconds);

    qint64 changeCount() override;
    void clearContents() override;

protected:
    QCoro::Task<> readContents(std::function<void(Contents&)> read) override;
    bool write(const std::vector<std::pair<QString, QByteArray>>& representations) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmo
