#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

namespace velmo {

// One piece of long media work (a capture, an export, a thumbnail) on a worker thread of its
// own. The work runs off the main thread and looks at its stop token wherever it may stop;
// what it reports (progress, and how it ended) reaches the job's signals on the main thread
// through queued calls, so nothing of the main thread is touched from the worker.
class MediaJob : public QObject {
    Q_OBJECT
public:
    enum class Ending { completed, cancelled, failed };
    Q_ENUM(Ending)

    // What the work is handed on its thread.
    class Context {
    public:
        // Whether the job was cancelled: the work stops at its next check.
        bool stopRequested() const { return m_stop.stop_requested(); }
        // Ends the work as cancelled at this check when the job was cancelled.
        void throwIfStopped() const;
        // For waits that must end at a cancellation (std::condition_variable_any, callbacks).
        std::stop_token stopToken() const { return m_stop; }
        // The share of the work done, 0 to 1; it reaches `progressed` on the main thread.
        void reportProgress(double fraction) const;

    private:
        friend class MediaJob;
        Context(MediaJob& job, std::stop_token stop) : m_job(job), m_stop(std::move(stop)) {}
        MediaJob& m_job;
        std::stop_token m_stop;
    };

    // Thrown by `throwIfStopped`; a work may throw it itself where it finds it must stop.
    struct Cancelled {};

    // The work throws to fail; returning or throwing after a cancellation ends it as cancelled.
    using Work = std::function<void(const Context&)>;

    explicit MediaJob(Work work, QObject* parent = nullptr);
    // Cancels the work and waits for its thread: a job never outlives its object. Reports
    // still on their way are dropped with it.
    ~MediaJob() override;

    // Starts the work on its thread; once only, and never after a cancellation.
    void start();
    // Asks the work to stop at its next check; `finished` follows with `cancelled` (or with how
    // the work ended, when it had ended already). A job cancelled before it started never
    // runs: it ends as cancelled on the next turn of the event loop.
    void cancel();
    // Waits for the worker thread to end (it ends once the work has returned or thrown).
    void join();

    bool isRunning() const { return m_running; }
    // After `finished`: how the work ended, and what it threw when it failed.
    Ending ending() const { return m_ending; }
    std::exception_ptr error() const { return m_error; }

Q_SIGNALS:
    void progressed(double fraction);
    // Once, on the main thread, after the work has ended.
    void finished(velmo::MediaJob::Ending ending);

private:
    void run(std::stop_token stop);
    void finish(Ending ending, std::exception_ptr error);

    Work m_work;
    std::jthread m_thread;
    bool m_started = false;
    bool m_running = false;
    Ending m_ending = Ending::completed;
    std::exception_ptr m_error;
};

} // namespace velmo
