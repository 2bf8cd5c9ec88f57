/*
 * A handle is a scheduler pointer with an id; moving one empties its source, whose destructor then
 * cancels nothing.
 */
#include "Scheduler.h"

namespace velmo {

ScheduledWork& ScheduledWork::operator=(ScheduledWork&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_scheduler = other.m_scheduler;
        m_id = other.m_id;
        other.m_scheduler = nullptr;
        other.m_id = 0;
    }
    return *this;
}

void ScheduledWork::cancel()
{
    if (m_scheduler) {
        Scheduler* scheduler = m_scheduler;
        // Cleared before the call, so a repeated or re-entrant cancel() does nothing.
        m_scheduler = nullptr;
        scheduler->cancel(m_id);
    }
}

} // namespace velmo
