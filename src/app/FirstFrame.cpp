/*
 * Delays a callback until a window has been exposed, or until a time limit passes. A single-shot
 * timer drives both cases: exposure restarts it at zero. The object belongs to the context and
 * deletes itself after running.
 */
#include "FirstFrame.h"

#include <QEvent>
#include <QWidget>

namespace velmo {

void FirstFrame::then(QWidget* window, QObject* context, std::function<void()> work, int latestMs)
{
    // Without a visible window there is no exposure to wait for, so the work runs on the next
    // turn.
    QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    new FirstFrame(handle, context, std::move(work), handle ? latestMs : 0);
}

FirstFrame::FirstFrame(QWindow* window, QObject* context, std::function<void()> work, int latestMs)
    : QObject(context)
    , m_window(window)
    , m_work(std::move(work))
{
    m_latest.setSingleShot(true);
    connect(&m_latest, &QTimer::timeout, this, &FirstFrame::run);
    m_latest.start(latestMs);
    if (m_window) {
        if (m_window->isExposed())
            m_latest.start(0);
        else
            m_window->installEventFilter(this);
    }
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the exposure before the window draws for it: the work waits for the
    // next turn.
    if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        m_window->removeEventFilter(this);
        m_latest.start(0);
    }
    return false;
}

void FirstFrame::run()
{
    if (m_ran)
        return;
    m_ran = true;
    if (m_window)
        m_window->removeEventFilter(this);
    // Held in a local, so the callable survives if the work destroys the context and this object
    // with it.
    const std::function<void()> work = std::move(m_work);
    deleteLater();
    work();
}

} // namespace velmo

#include "moc_FirstFrame.cpp"
