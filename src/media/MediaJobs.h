#pragma once

#include "MediaJob.h"

#include <QObject>

#include <memory>
#include <vector>

namespace velmo {

// Owns the media jobs that run at one time. A job is removed (and deleted on the next turn
// of the event loop) once its `finished` has been emitted; `shutdown` cancels every job
// still there and waits for all their threads, so nothing runs once the application quits.
class MediaJobs : public QObject {
    Q_OBJECT
public:
    explicit MediaJobs(QObject* parent = nullptr);
    ~MediaJobs() override;

    // Starts `work` as a job of its own. The job lives until its `finished` has been emitted
    // or until `shutdown`; connect to it right away (its reports come later, queued).
    MediaJob* start(MediaJob::Work work);
    // Cancels every job and returns once all their threads have ended; their reports still
    // on their way are dropped. Later starts are refused.
    void shutdown();

    // The jobs that have not yet reported their end.
    int count() const { return int(m_jobs.size()); }

private:
    void remove(MediaJob* job);

    std::vector<std::unique_ptr<MediaJob>> m_jobs;
    bool m_shutDown = false;
};

} // namespace velmo
