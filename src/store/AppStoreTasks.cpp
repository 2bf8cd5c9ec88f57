// Task timing and completion.
#include "AppStore.h"

#include <algorithm>

namespace velmo {

void AppStore::settle(Date at)
{
    if (!m_isRunning || !m_runningSince || !m_activeTaskID)
        return;
    FocusTask* task = openTask(*m_activeTaskID);
    if (!task)
        return;
    task->accumulatedTime += std::max(0.0, at - *m_runningSince);
    tasksDidChange();
    m_runningSince = std::max(at, *m_runningSince);
}

void AppStore::startTask(const QUuid& id)
{
    if (!openTask(id))
        return;
    if (m_activeTaskID == id && m_isRunning)
        return;
    const Date now = m_clock();
    settle(now);
    setActiveTaskID(id);
    FocusTask* task = openTask(id);
    if (!task->firstStartedAt) {
        task->firstStartedAt = now;
        tasksDidChange();
    }
    m_sessionStartingTime = task->accumulatedTime;
    m_runningSince = now;
    setIsRunning(true);
    save();
}

void AppStore::pause()
{
    settle(m_clock());
    stopTimer();
    save();
}

} // namespace velmo
