#pragma once

#include "recording/capture/RecordingClock.h"

#include <QtGlobal>

#include <atomic>
#include <utility>
#include <vector>

namespace velmo::test {

// A take's host clock that moves only when told to. Whatever waits on it wakes on every move
// and finds the new time.
class FakeRecordingClock final : public RecordingClock {
public:
    explicit FakeRecordingClock(qint64 start = 1'000'000'000) : m_now(start) {}

    qint64 now() const override { return m_now; }

    void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, qint64 deadline) override
    {
        // Registered before the time is read: a move either comes after the registration and
        // wakes us, or came before it and is seen here.
        {
            std::lock_guard guard(m_lock);
            m_waiters.emplace_back(&wake, lock.mutex());
        }
        if (m_now < deadline)
            wake.wait(lock);
        std::lock_guard guard(m_lock);
        std::erase(m_waiters, std::pair(&wake, lock.mutex()));
    }

    void advance(qint64 time)
    {
        m_now += time;
        std::vector<std::pair<std::condition_variable*, std::mutex*>> waiters;
        {
            std::lock_guard guard(m_lock);
            waiters = m_waiters;
        }
        for (auto [wake, mutex] : waiters) {
            std::lock_guard guard(*mutex);
            wake->notify_all();
        }
    }

private:
    std::atomic<qint64> m_now;
    std::mutex m_lock;
    std::vector<std::pair<std::condition_variable*, std::mutex*>> m_waiters;
};

} // namespace velmo::test
