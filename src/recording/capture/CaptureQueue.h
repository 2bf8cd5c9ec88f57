#pragma once

#include "RecordingClock.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velmo {

// A serial queue on a thread of its own: tasks run one at a time in the order they were
// posted, and an optional repeating timer paced by the take's clock runs between them in time
// order: a task posted before a tick fell due runs before it, one posted after runs after it.
// Late ticks are not caught up: the next one is the first period boundary after now.
class CaptureQueue {
public:
    explicit CaptureQueue(std::shared_ptr<RecordingClock> clock);
    // Runs what is still queued, then ends the thread.
    ~CaptureQueue();

    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    void post(std::function<void()> task);
    // Starts the timer, first due at `first`; replaces a running one.
    void startTimer(qint64 first, qint64 period, std::function<void()> tick);
    void stopTimer();
    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

private:
    void run();

    std::shared_ptr<RecordingClock> m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    struct Task {
        std::function<void()> work;
        qint64 posted = 0;
    };
    std::deque<Task> m_tasks;
    std::function<void()> m_tick;
    qint64 m_period = 0;
    qint64 m_nextTick = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmo
