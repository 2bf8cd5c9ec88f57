#include "MediaJob.h"

#include <QMetaObject>

namespace velmo {

void MediaJob::Context::throwIfStopped() const
{
    if (stopRequested())
        throw Cancelled();
}

void MediaJob::Context::reportProgress(double fraction) const
{
    MediaJob* const job = &m_job;
    // Queued to the job's thread; dropped if the job is gone before it arrives.
    QMetaObject::invokeMethod(
        job, [job, fraction] { Q_EMIT job->progressed(fraction); }, Qt::QueuedConnection);
}

MediaJob::MediaJob(Work work, QObject* parent) : QObject(parent), m_work(std::move(work)) {}

MediaJob::~MediaJob()
{
    m_thread.request_stop();
    join();
}

void MediaJob::start()
{
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    m_thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void MediaJob::cancel()
{
    if (!m_started) {
        // Still waiting for its turn: it never runs, and ends as any cancelled job does.
        m_started = true;
        QMetaObject::invokeMethod(
            this, [this] { finish(Ending::cancelled, nullptr); }, Qt::QueuedConnection);
        return;
    }
    m_thread.request_stop();
}

void MediaJob::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void MediaJob::run(std::stop_token stop)
{
    const Context context(*this, stop);
    Ending ending = Ending::completed;
    std::exception_ptr error;
    try {
        m_work(context);
    } catch (const Cancelled&) {
        ending = Ending::cancelled;
    } catch (...) {
        ending = Ending::failed;
        error = std::current_exception();
    }
    // Whatever the work did after a cancellation, its result is not wanted.
    if (stop.stop_requested()) {
        ending = Ending::cancelled;
        error = nullptr;
    }
    QMetaObject::invokeMethod(
        this, [this, ending, error] { finish(ending, error); }, Qt::QueuedConnection);
}

void MediaJob::finish(Ending ending, std::exception_ptr error)
{
    // The worker has posted its last report; its thread is ending, if not gone already.
    join();
    m_running = false;
    m_ending = ending;
    m_error = std::move(error);
    Q_EMIT finished(ending);
}

} // namespace velmo

#include "moc_MediaJob.cpp"
