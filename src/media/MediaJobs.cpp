#include "MediaJobs.h"

#include <algorithm>

namespace velmo {

MediaJobs::MediaJobs(QObject* parent) : QObject(parent) {}

MediaJobs::~MediaJobs()
{
    shutdown();
}

MediaJob* MediaJobs::start(MediaJob::Work work)
{
    if (m_shutDown)
        return nullptr;
    auto job = std::make_unique<MediaJob>(std::move(work));
    MediaJob* const started = job.get();
    // On the next turn, after the job's other receivers have seen its end.
    connect(started, &MediaJob::finished, this, [this, started] {
        QMetaObject::invokeMethod(
            this, [this, started] { remove(started); }, Qt::QueuedConnection);
    });
    m_jobs.push_back(std::move(job));
    started->start();
    return started;
}

void MediaJobs::remove(MediaJob* job)
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                    [job](const std::unique_ptr<MediaJob>& held) { return held.get() == job; });
    if (found == m_jobs.end())
        return;
    found->release()->deleteLater();
    m_jobs.erase(found);
}

void MediaJobs::shutdown()
{
    m_shutDown = true;
    // Every job is asked first, so that they stop together rather than one after another.
    for (const std::unique_ptr<MediaJob>& job : m_jobs)
        job->cancel();
    for (const std::unique_ptr<MediaJob>& job : m_jobs)
        job->join();
    m_jobs.clear();
}

} // namespace velmo

#include "moc_MediaJobs.cpp"
