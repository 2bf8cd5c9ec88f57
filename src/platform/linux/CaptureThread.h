#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo {

// The thread of one capture stream. Its body loops while running() and paces itself with
// sleepUntil(), which stop() cuts short; stop() returns once the body has returned, so no
// callback of the stream follows it. A stream that ends by itself asks endedByItself()
// whether it may still report that (not when a stop was already asked for).
class CaptureThread {
public:
    CaptureThread() = default;
    ~CaptureThread() { stop(); }
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    void start(std::function<void()> body) { m_thread = std::thread(std::move(body)); }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (!m_thread.joinable())
            return;
        // A callback that stops its own stream cannot wait for itself: the body ends as soon
        // as that callback returns.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    bool running() const
    {
        std::lock_guard lock(m_mutex);
        return !m_stopping;
    }

    // False when a stop cut the wait short.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_until(lock, deadline, [this] { return m_stopping; });
    }

    // Paces a loop at `interval` from `next`, which it moves on: a turn that overran its
    // interval waits for the following tick instead of catching up. False when a stop cut
    // the wait short.
    bool sleepUntilNextTick(std::chrono::steady_clock::time_point& next, std::chrono::nanoseconds interval)
    {
        next += interval;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + interval - (now - next) % interval;
        return sleepUntil(next);
    }

    // The interval of a stream asked for `framesPerSecond` pictures a second.
    static std::chrono::nanoseconds frameInterval(int framesPerSecond)
    {
        return std::chrono::nanoseconds(1'000'000'000 / std::max(1, framesPerSecond));
    }

    bool endedByItself()
    {
        std::lock_guard lock(m_mutex);
        const bool first = !m_stopping;
        m_stopping = true;
        return first;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmo
