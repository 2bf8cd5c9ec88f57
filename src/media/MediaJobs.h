#pragma once

#include "MediaJob.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <vector>

namespace velmo {

// What a media job does. With the recording it belongs to, it is the job's key: deleting a
// take cancels every job of that take, and a newer request of one kind may cancel the older.
enum class MediaJobKind {
    // The share-ready MP4 of a take.
    mp4Preparation,
    // A Studio project rendered into a movie (an export, a save's render).
    studioExport,
    // One exact frame, for the Studio editor.
    still,
    // A cloud recording's card picture.
    thumbnail,
};

// The run's media jobs: long media work (conversions, exports, stills, thumbnails) on worker
// threads, a few at a time. Jobs beyond the cap wait in a queue and start, in the order they
// were asked for, as running ones end; a job cancelled while it waits ends as cancelled
// without running. A job is removed (and deleted on the next turn of the event loop) once its
// `finished` has been emitted; `shutdown` cancels every job still there and waits for all
// their threads, so nothing runs once the application quits. Main thread.
class MediaJobs : public QObject {
    Q_OBJECT
public:
    // How much of the computer the jobs may take at once.
    struct Limits {
        // Jobs running together; the others wait.
        int running = 1;
        // Codec threads each job's work may use (an encoder's or a decoder's own threads).
        int threadsPerJob = 1;
        bool operator==(const Limits&) const = default;
    };
    // For `processors` processors: two are left to the desktop and the rest of Velmo (the
    // interface, a take being recorded) whatever the jobs do, so an export never makes the
    // computer sluggish; at most two jobs run at once, so that a still or a thumbnail need
    // not wait for a long export, and those two share the processors that remain.
    static Limits limitsFor(int processors);
    // The processors this process may run on (its affinity, as `taskset` sets it).
    static int usableProcessors();

    // With the limits of this computer.
    explicit MediaJobs(QObject* parent = nullptr);
    explicit MediaJobs(Limits limits, QObject* parent = nullptr);
    ~MediaJobs() override;

    const Limits& limits() const { return m_limits; }

    // Starts `work` as a job of `recording`'s of that kind, now or once a running job ends.
    // The job lives until its `finished` has been emitted or until `shutdown`; connect to it
    // right away (its reports come later, queued). Null after `shutdown`.
    MediaJob* start(const QUuid& recording, MediaJobKind kind, MediaJob::Work work);
    // Cancels the recording's jobs of that kind, or all of its jobs: waiting ones never run,
    // running ones stop at their next check. Each ends with `finished` as `cancelled`, later.
    void cancel(const QUuid& recording, MediaJobKind kind);
    void cancel(const QUuid& recording);
    // Cancels every job and returns once all their threads have ended; their reports still
    // on their way are dropped. Later starts are refused.
    void shutdown();

    // The jobs that have not yet reported their end and left (running or waiting).
    int count() const { return int(m_jobs.size()); }
    bool has(const QUuid& recording) const;
    bool has(const QUuid& recording, MediaJobKind kind) const;
    // The jobs whose work runs now.
    int running() const { return m_running; }

Q_SIGNALS:
    // The last job has left: nothing runs or waits (a quit that waited may go on).
    void idle();

private:
    struct Entry {
        enum class State { waiting, running, ended };
        QUuid recording;
        MediaJobKind kind;
        std::unique_ptr<MediaJob> job;
        State state = State::waiting;
    };
    void startWaiting();
    void ended(MediaJob* job);
    void remove(MediaJob* job);
    template <class Matches>
    void cancelWhere(Matches matches);

    Limits m_limits;
    // In the order they were asked for, which is the order waiting jobs start in.
    std::vector<Entry> m_jobs;
    int m_running = 0;
    bool m_shutDown = false;
};

} // namespace velmo
