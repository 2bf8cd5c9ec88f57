/*
 * Runs posted tasks and one repeating tick on a single thread, one at a time, in order of time.
 * Callers change the task list and the timer under the lock; run() picks what is next and calls it
 * with the lock released, so a callback may itself post or reset the timer. Destruction has to
 * come from another thread, since it joins this one once the remaining tasks have run.
 */
#include "CaptureQueue.h"

namespace velmo {

CaptureQueue::CaptureQueue(std::shared_ptr<RecordingClock> clock) : m_clock(std::move(clock))
{
    m_thread = std::thread([this] { run(); });
}

CaptureQueue::~CaptureQueue()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_tick = nullptr;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CaptureQueue::post(std::function<void()> task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back({std::move(task), m_clock->now()});
    }
    m_wake.notify_all();
}

void CaptureQueue::startTimer(qint64 first, qint64 period, std::function<void()> tick)
{
    {
        std::lock_guard guard(m_lock);
        // A period of 0 would keep the catch-up loop in run() from ever ending.
        m_period = std::max<qint64>(period, 1);
        m_nextTick = first;
        m_tick = std::move(tick);
    }
    m_wake.notify_all();
}

void CaptureQueue::stopTimer()
{
    // A tick that run() has already copied can still be called after this returns.
    std::lock_guard guard(m_lock);
    m_tick = nullptr;
}

bool CaptureQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void CaptureQueue::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // With a tick due at 100, a task posted at 95 goes before it and one posted at 100 after
        // it.
        const bool taskFirst = !m_tasks.empty() && (!m_tick || m_tasks.front().posted < m_nextTick);
        if (m_tick && !taskFirst) {
            const qint64 now = m_clock->now();
            if (now >= m_nextTick) {
                // Missed ticks merge into one: due at 100 with period 10, a look at 135 ticks once
                // and sets 140.
                while (m_nextTick <= now)
                    m_nextTick += m_period;
                // A copy, since the tick may replace or clear m_tick while it runs.
                auto tick = m_tick;
                lock.unlock();
                tick();
                tick = nullptr;
                lock.lock();
                continue;
            }
        }
        if (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front().work);
            m_tasks.pop_front();
            lock.unlock();
            task();
            // What the task held goes before the lock is taken again: freeing it may take long
            // (the last reference to a picture), and every thread that posts here waits for
            // the lock meanwhile.
            task = nullptr;
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        if (m_tick)
            m_clock->wait(m_wake, lock, m_nextTick);
        else
            m_wake.wait(lock);
    }
}

} // namespace velmo
