#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractScrollArea;

namespace velmo {

class AppStore;

// Remembers a list's vertical scroll offset in the saved workspace under a key: it writes the
// offset when the workspace is captured and scrolls back when the list is shown again or the
// workspace is restored, so the offset survives switching sections, closing the panel and a
// relaunch. A restore waits until the list is on screen and laid out; while one is pending,
// captures are ignored so an unrestored list never overwrites its saved offset.
class ScrollPositionMemory : public QObject {
    Q_OBJECT

public:
    ScrollPositionMemory(AppStore& store, const QString& key, QAbstractScrollArea* area);

    QString key() const { return m_key; }
    std::optional<double> pendingY() const { return m_pendingY; }

    void capture();
    void restore();
    // Queues one restore on the event loop; further requests before it runs are merged.
    void scheduleRestore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSavedOffset();
    bool areaIsShown() const;

    QPointer<AppStore> m_store;
    QString m_key;
    QPointer<QAbstractScrollArea> m_area;
    std::optional<double> m_pendingY;
    bool m_restoreScheduled = false;
};

} // namespace velmo
