#pragma once

#include <QImage>
#include <QObject>

#include <mutex>

namespace velmo {

// The newest picture of a camera, for whoever shows it live (the floating camera bubble).
// A capture stream pushes pictures from its own thread; the feed hands the newest one to the
// main thread and drops the ones nobody had time to see, so a slow window never queues frames.
class RecordingCameraFeed final : public QObject {
    Q_OBJECT
public:
    explicit RecordingCameraFeed(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void push(QImage image);
    // Main thread: the picture last announced by frameChanged; null before the first.
    QImage latest() const { return m_latest; }

Q_SIGNALS:
    // Main thread.
    void frameChanged();

private:
    void deliver();

    std::mutex m_lock;
    QImage m_pending;
    bool m_posted = false;
    QImage m_latest;
};

} // namespace velmo
