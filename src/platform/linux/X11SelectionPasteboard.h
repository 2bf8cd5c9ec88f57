#pragma once

#include "MimePasteboard.h"

#include <QObject>

#include <memory>

namespace velmo {

// A clipboard held in an X selection of any name, spoken directly with the X server over a
// connection of its own: it asks the owner for targets and data (large transfers in
// increments), owns the selection to write (and serves large data in increments), and
// counts owner changes through XFixes. Without a display it holds nothing and refuses writes.
class X11SelectionPasteboard final : public QObject, public MimePasteboard {
    Q_OBJECT
public:
    // An empty display name means the DISPLAY of the environment.
    explicit X11SelectionPasteboard(const QString& selectionName, const QByteArray& displayName = {});
    ~X11SelectionPasteboard() override;

    bool isConnected() const;
    // How long a read waits for the owner's next answer, in milliseconds.
    void setReplyTimeout(int milliseconds);

    qint64 changeCount() override;
    void clearContents() override;

protected:
    QStringList offeredTypes() override;
    std::optional<QByteArray> read(const QString& mimeType) override;
    std::optional<QString> readText() override;
    bool write(const std::vector<std::pair<QString, QByteArray>>& representations) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmo
