/*
 * Keeps pending work in a map by id and replays it against the fake clock. Scheduling files an
 * entry and hands back a handle carrying its id; advancing then takes entries out one at a time
 * until none is due by the end time.
 */
#include "FakeScheduler.h"

#include <limits>

namespace velmo::test {

ScheduledWork FakeScheduler::after(double delay, Callback work)
{
    const quint64 id = m_nextID++;
    m_entries[id] = Entry{m_clock.now().secondsSince1970() + std::max(0.0, delay), 0, m_order++, std::move(work)};
    return ScheduledWork(this, id);
}

ScheduledWork FakeScheduler::every(double interval, double, Callback work)
{
    const quint64 id = m_nextID++;
    m_entries[id] = Entry{m_clock.now().secondsSince1970() + interval, interval, m_order++, std::move(work)};
    return ScheduledWork(this, id);
}

double FakeScheduler::nextDelay() const
{
    double due = std::numeric_limits<double>::infinity();
    for (const auto& [id, entry] : m_entries)
        due = std::min(due, entry.due);
    return m_entries.empty() ? -1 : due - m_clock.now().secondsSince1970();
}

void FakeScheduler::advance(double seconds)
{
    const double end = m_clock.now().secondsSince1970() + seconds;
    // The search starts afresh on each pass, because work that has just run may have added or
    // cancelled entries.
    for (;;) {
        // The earliest due entry; ties run in the order they were scheduled.
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due > end)
                continue;
            if (next == m_entries.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == m_entries.end())
            break;
        if (next->second.due > m_clock.now().secondsSince1970())
            m_clock.set(Date(next->second.due));
        // Copied out first: a one-shot entry is erased below, and a repeating one may be cancelled
        // by its own work.
        Callback work = next->second.work;
        if (next->second.interval > 0) {
            // Rescheduled before it runs. With an interval of 5, advancing 12 from 0 runs it at 5
            // and 10 and leaves it due at 15.
            next->second.due += next->second.interval;
            next->second.order = m_order++;
        } else {
            m_entries.erase(next);
        }
        work();
    }
    if (end > m_clock.now().secondsSince1970())
        m_clock.set(Date(end));
}

} // namespace velmo::test
