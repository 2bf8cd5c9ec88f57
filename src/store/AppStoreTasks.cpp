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

} // namespace velmo
