/*
 * Queues media jobs and keeps a capped number of them running. An entry goes from waiting to
 * running to ended: start appends it, startWaiting fills free slots from the front, ended gives
 * the slot back, and remove drops the entry a turn of the event loop later. m_running counts the
 * entries in the running state, so the two have to change together.
 */
#include "MediaJobs.h"

#include <algorithm>

#include <sched.h>

namespace velmo {

MediaJobs::Limits MediaJobs::limitsFor(int processors)
{
    // With 8 processors 6 are available, so two jobs get 3 threads each; with 5, the 3 available
    // divide down to 1 thread each; with 3 or fewer, one job runs on one thread.
    const int available = std::max(processors - 2, 1);
    const int running = std::min(available, 2);
    return {.running = running, .threadsPerJob = std::max(available / running, 1)};
}

int MediaJobs::usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    // When the affinity cannot be read, limitsFor gets 1 and allows one job with one thread.
    return 1;
}

MediaJobs::MediaJobs(QObject* parent) : MediaJobs(limitsFor(usableProcessors()), parent) {}

// A cap below 1 is raised to 1; with no slot at all, waiting jobs would never start.
MediaJobs::MediaJobs(Limits limits, QObject* parent)
    : QObject(parent)
    , m_limits{.running = std::max(limits.running, 1), .threadsPerJob = std::max(limits.threadsPerJob, 1)}
{}

MediaJobs::~MediaJobs()
{
    shutdown();
}

MediaJob* MediaJobs::start(const QUuid& recording, MediaJobKind kind, MediaJob::Work work)
{
    if (m_shutDown)
        return nullptr;
    auto job = std::make_unique<MediaJob>(std::move(work));
    MediaJob* const started = job.get();
    // Connected before the caller's receivers, so a slot is free (and the next job started)
    // by the time they hear of the end.
    connect(started, &MediaJob::finished, this, [this, started] { ended(started); });
    m_jobs.push_back({.recording = recording, .kind = kind, .job = std::move(job)});
    // Even a job started here reports its end through the event loop, so the caller still has time
    // to connect.
    startWaiting();
    return started;
}

void MediaJobs::startWaiting()
{
    for (Entry& entry : m_jobs) {
        if (m_running >= m_limits.running)
            return;
        if (entry.state != Entry::State::waiting)
            continue;
        entry.state = Entry::State::running;
        ++m_running;
        entry.job->start();
    }
}

void MediaJobs::ended(MediaJob* job)
{
    const auto found =
        std::find_if(m_jobs.begin(), m_jobs.end(), [job](const Entry& entry) { return entry.job.get() == job; });
    if (found == m_jobs.end())
        return;
    // A job cancelled while waiting is already marked ended and held no slot, so it must not lower
    // the count.
    if (found->state == Entry::State::running)
        --m_running;
    found->state = Entry::State::ended;
    startWaiting();
    // On the next turn, after the job's other receivers have seen its end.
    QMetaObject::invokeMethod(
        this, [this, job] { remove(job); }, Qt::QueuedConnection);
}

void MediaJobs::remove(MediaJob* job)
{
    const auto found =
        std::find_if(m_jobs.begin(), m_jobs.end(), [job](const Entry& entry) { return entry.job.get() == job; });
    // After a shutdown the entry is gone; the pointer is only compared, not followed.
    if (found == m_jobs.end())
        return;
    found->job.release()->deleteLater();
    m_jobs.erase(found);
    if (m_jobs.empty())
        Q_EMIT idle();
}

template <class Matches>
void MediaJobs::cancelWhere(Matches matches)
{
    for (Entry& entry : m_jobs) {
        if (!matches(entry))
            continue;
        // A waiting job gives up its place at once: it never takes a slot.
        if (entry.state == Entry::State::waiting)
            entry.state = Entry::State::ended;
        entry.job->cancel();
    }
}

void MediaJobs::cancel(const QUuid& recording, MediaJobKind kind)
{
    cancelWhere([&](const Entry& entry) { return entry.recording == recording && entry.kind == kind; });
}

void MediaJobs::cancel(const QUuid& recording)
{
    cancelWhere([&](const Entry& entry) { return entry.recording == recording; });
}

bool MediaJobs::has(const QUuid& recording) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [&](const Entry& entry) { return entry.recording == recording; });
}

bool MediaJobs::has(const QUuid& recording, MediaJobKind kind) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(),
                       [&](const Entry& entry) { return entry.recording == recording && entry.kind == kind; });
}

void MediaJobs::shutdown()
{
    m_shutDown = true;
    // Every job is asked first, so that they stop together rather than one after another.
    for (const Entry& entry : m_jobs)
        entry.job->cancel();
    for (const Entry& entry : m_jobs)
        entry.job->join();
    m_jobs.clear();
    // Destroying the jobs dropped their queued ends, so ended will not count them down.
    m_running = 0;
}

} // namespace velmo

#include "moc_MediaJobs.cpp"
