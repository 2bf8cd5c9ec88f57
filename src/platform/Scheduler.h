#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace velmo {

class Scheduler;

// A scheduled piece of work. Destroying or resetting the handle cancels the work, so an
// owner that keeps its handles can never be called back after it is gone.
class ScheduledWork {
public:
    ScheduledWork() = default;
    ScheduledWork(Scheduler* scheduler, quint64 id) : m_scheduler(scheduler), m_id(id) {}
    ScheduledWork(ScheduledWork&& other) noexcept { *this = std::move(other); }
    ScheduledWork& operator=(ScheduledWork&& other) noexcept;
    ScheduledWork(const ScheduledWork&) = delete;
    ScheduledWork& operator=(const ScheduledWork&) = delete;
    ~ScheduledWork() { cancel(); }

    void cancel();
    bool isScheduled() const { return m_scheduler != nullptr; }

private:
    Scheduler* m_scheduler = nullptr;
    quint64 m_id = 0;
};

// Timers and deferred work on the main thread. The real one runs on Qt's event loop;
// tests use a virtual-time scheduler that never sleeps.
class Scheduler {
public:
    using Callback = std::function<void()>;

    virtual ~Scheduler() = default;

    // The application's main-thread scheduler.
    static Scheduler& main();

    // Runs `work` once, `delay` seconds from now.
    [[nodiscard]] virtual ScheduledWork after(double delay, Callback work) = 0;
    // Runs `work` every `interval` seconds; `tolerance` lets the system coalesce wake-ups.
    [[nodiscard]] virtual ScheduledWork every(double interval, double tolerance, Callback work) = 0;

protected:
    friend class ScheduledWork;
    virtual void cancel(quint64 id) = 0;
};

} // namespace velmo
