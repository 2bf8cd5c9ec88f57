#pragma once

#include "FakeClock.h"
#include "platform/Scheduler.h"

#include <map>

namespace velmo::test {

// Virtual time: work runs only inside advance(), in due order, and the fake clock moves to
// each piece of work's due time before it runs. Nothing sleeps.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : m_clock(clock) {}

    ScheduledWork after(double delay, Callback work) override;
    ScheduledWork every(double interval, double tolerance, Callback work) override;

    // Moves time forward by `seconds`, running every piece of work that falls due.
    void advance(double seconds);
    // Runs what is due now without moving time.
    void runDue() { advance(0); }
    int pendingCount() const { return int(m_entries.size()); }
    // Seconds until the earliest pending work, or -1 when nothing is pending.
    double nextDelay() const;

protected:
    void cancel(quint64 id) override { m_entries.erase(id); }

private:
    struct Entry {
        double due;
        double interval; // 0 for one-shot work
        quint64 order;
        Callback work;
    };

    FakeClock& m_clock;
    std::map<quint64, Entry> m_entries;
    quint64 m_nextID = 1;
    quint64 m_order = 0;
};

} // namespace velmo::test
