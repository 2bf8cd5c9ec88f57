/*
 * A one-picture mailbox between threads: pushes overwrite the pending picture, and a single queued
 * call moves it across.
 */
#include "RecordingCameraFeed.h"

#include <QMetaObject>

namespace velmo {

void RecordingCameraFeed::push(QImage image)
{
    std::lock_guard lock(m_lock);
    m_pending = std::move(image);
    if (m_posted)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(this, &RecordingCameraFeed::deliver, Qt::QueuedConnection);
}

void RecordingCameraFeed::deliver()
{
    {
        std::lock_guard lock(m_lock);
        m_latest = std::exchange(m_pending, QImage());
        m_posted = false;
    }
    // Emitted with the lock released, so a slot may call push() without deadlocking.
    Q_EMIT frameChanged();
}

} // namespace velmo

#include "moc_RecordingCameraFeed.cpp"
