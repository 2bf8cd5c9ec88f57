// Task timing and completion.
#include "AppStore.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

constexpr double longestDuration = 31'536'000; // 365 days
constexpr qint64 longestEstimateMinutes = 10'080; // 7 days

// The task as it enters the history: one more record for the cycle that ends now, credited
// with the time banked so far.
FocusTask withCompletion(FocusTask task, Date now)
{
    // Uses the banked time as it stands, so a running task must be settled before it gets here or
    // its last stretch is lost.
    CompletionRecord record;
    record.queuedAt = task.queuedAt;
    // Stays empty for a task completed without ever being started.
    record.startedAt = task.firstStartedAt;
    record.completedAt = now;
    record.duration = task.accumulatedTime;
    task.completions.push_back(std::move(record));
    return task;
}

// A returned task keeps one history entry: its newest completion replaces the older one.
void putOnTop(std::vector<FocusTask>& history, FocusTask task)
{
    const QUuid id = task.id;
    std::erase_if(history, [&](const FocusTask& t) { return t.id == id; });
    history.insert(history.begin(), std::move(task));
}

} // namespace

// Banks the time since m_runningSince into the active task and moves that mark up to `at`, so a
// second call with the same time adds nothing. With 100 s banked, the mark at 50 and `at` 80, the
// task gets 130 and the mark becomes 80.
void AppStore::settle(Date at)
{
    if (!m_isRunning || !m_runningSince || !m_activeTaskID)
        return;
    FocusTask* task = openTask(*m_activeTaskID);
    if (!task)
        return;
    task->accumulatedTime += std::max(0.0, at - *m_runningSince);
    tasksDidChange();
    // The mark never moves back. If the clock drops from 100 to 90, nothing is added and the mark
    // stays at 100, so a later call at 110 adds 10 s, not 20.
    m_runningSince = std::max(at, *m_runningSince);
}

void AppStore::startTask(const QUuid& id)
{
    if (!openTask(id))
        return;
    if (m_activeTaskID == id && m_isRunning)
        return;
    const Date now = m_clock();
    // Must run before the active task changes: settle() credits whichever task m_activeTaskID
    // names.
    settle(now);
    setActiveTaskID(id);
    FocusTask* task = openTask(id);
    // Set once per cycle. Pausing and starting again keeps the first start, which the completion
    // record later takes over.
    if (!task->firstStartedAt) {
        task->firstStartedAt = now;
        tasksDidChange();
    }
    // The floor for pauseForInactivity(), which may not take off time banked before this point.
    m_sessionStartingTime = task->accumulatedTime;
    m_runningSince = now;
    setIsRunning(true);
    save();
}

void AppStore::pause()
{
    // Comes before stopTimer(), since settle() banks time only while the timer runs.
    settle(m_clock());
    stopTimer();
    save();
}

void AppStore::pauseForInactivity(double idleSeconds)
{
    const double threshold = double(m_settings.idleMinutes) * 60.0;
    if (!m_settings.pauseWhenIdle || !m_isRunning || !std::isfinite(idleSeconds) || idleSeconds < threshold)
        return;
    const Date now = m_clock();
    // Banks the whole stretch, idle time included; the surplus is then subtracted from that total.
    settle(now);
    if (FocusTask* task = m_activeTaskID ? openTask(*m_activeTaskID) : nullptr) {
        // The first idle minutes still count as work; the rest is taken off, but never more
        // than this session added.
        const double banked = task->accumulatedTime;
        // Without a known session start the floor is the banked time itself, so nothing is taken
        // off.
        const double sessionStart = m_sessionStartingTime.value_or(banked);
        // With a threshold of 300 s, 420 s idle and 1000 s banked, 120 s go and 880 remain; had
        // the session started at 950, the result would be 950. The inner min keeps the floor from
        // raising the time above what was banked.
        task->accumulatedTime =
            std::max(std::min(banked, sessionStart), banked - std::max(0.0, idleSeconds - threshold));
        tasksDidChange();
    }
    stopTimer();
    save();
}

// Prefers the stored open task over the caller's copy, which may be out of date, and adds the
// running stretch without banking it.
double AppStore::elapsed(const FocusTask& task, Date now) const
{
    const FocusTask* open = openTask(task.id);
    const FocusTask& current = open ? *open : task;
    double seconds = std::max(0.0, current.accumulatedTime);
    if (m_activeTaskID == current.id && m_isRunning && m_runningSince)
        seconds += std::max(0.0, now - *m_runningSince);
    return seconds;
}

void AppStore::completeCurrent()
{
    finishReading();
    if (!m_activeTaskID)
        return;
    const QUuid id = *m_activeTaskID;
    if (indexOfTask(id) < 0)
        return;
    const Date now = m_clock();
    // The last stretch has to be banked while the task is still open and active, because the
    // record made below copies its accumulated time.
    settle(now);
    removePinnedIdentity(id);
    const qsizetype index = indexOfTask(id);
    FocusTask task = m_tasks.take(size_t(index));
    tasksDidChange();
    putOnTop(m_completedTasks.edit(), withCompletion(std::move(task), now));
    completedTasksDidChange();
    setActiveTaskID(std::nullopt);
    stopTimer();
    // startTask() saves by itself, so only the other branch needs to.
    if (m_settings.startNextAutomatically && !m_tasks.empty())
        startTask(m_tasks.front().id);
    else
        save();
}

void AppStore::completeTask(const QUuid& id)
{
    finishReading();
    // The active task may have unbanked time and a running timer, which completeCurrent() takes
    // care of.
    if (m_activeTaskID == id) {
        completeCurrent();
        return;
    }
    const qsizetype index = indexOfTask(id);
    if (index < 0)
        return;
    // Not the active task, so nothing runs for it: its banked time is its whole time.
    const Date now = m_clock();
    removePinnedIdentity(id);
    FocusTask task = m_tasks.take(size_t(index));
    tasksDidChange();
    putOnTop(m_completedTasks.edit(), withCompletion(std::move(task), now));
    completedTasksDidChange();
    save();
}

// Moves a completed task to the end of the open list. Nothing happens if an open task already has
// the identifier.
void AppStore::restoreTask(const QUuid& id)
{
    finishReading();
    const qsizetype index = indexOfCompletedTask(id);
    if (index < 0 || openTask(id))
        return;
    const Date now = m_clock();
    FocusTask task = m_completedTasks.take(size_t(index));
    completedTasksDidChange();
    removeDeletedEntries(id);
    // A new cycle; the records of the earlier ones stay.
    task.queuedAt = now;
    // Cleared so that the next startTask() stamps a fresh start for the new cycle.
    task.firstStartedAt.reset();
    task.accumulatedTime = 0;
    m_tasks.push_back(std::move(task));
    tasksDidChange();
    save();
}

void AppStore::correctDuration(const QUuid& taskID, const QUuid& recordID, double seconds)
{
    finishReading();
    // Zero and exactly 365 days are accepted; NaN, infinity and negative values are not.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > longestDuration)
        return;
    const auto findRecord = [&](FocusTask& task) {
        return std::find_if(task.completions.begin(), task.completions.end(),
                            [&](const CompletionRecord& r) { return r.id == recordID; });
    };
    if (const qsizetype index = indexOfCompletedTask(taskID); index >= 0) {
        FocusTask& task = m_completedTasks.item(size_t(index));
        if (const auto record = findRecord(task); record != task.completions.end()) {
            record->duration = seconds;
            // The history shows a completed task's time as that of its last cycle.
            if (record + 1 == task.completions.end())
                task.accumulatedTime = seconds;
            completedTasksDidChange();
        }
    }
    // A restored task carries its earlier records along, so they can be corrected here too.
    if (FocusTask* task = openTask(taskID)) {
        // An open task's banked time belongs to its current cycle, not to an earlier record.
        if (const auto record = findRecord(*task); record != task->completions.end()) {
            record->duration = seconds;
            tasksDidChange();
        }
    }
    save();
}

void AppStore::setEstimate(const QUuid& id, std::optional<qint64> minutes)
{
    FocusTask* task = openTask(id);
    if (!task)
        return;
    // No value, zero or a negative one clears the estimate; 20'000 minutes would be stored as
    // 10'080.
    if (!minutes || *minutes < 1)
        task->estimateMinutes.reset();
    else
        task->estimateMinutes = std::min(*minutes, longestEstimateMinutes);
    tasksDidChange();
    save();
}

void AppStore::updateTaskTitle(const QUuid& id, const QString& title)
{
    const QString trimmed = trimmedText(title);
    FocusTask* task = openTask(id);
    // Compared after trimming, so added outer spaces alone change nothing and cause no save.
    if (trimmed.isEmpty() || !task || task->title == trimmed)
        return;
    task->title = trimmed;
    tasksDidChange();
    save();
}

void AppStore::moveTask(const QUuid& id, qsizetype toIndex)
{
    const qsizetype from = indexOfTask(id);
    if (from < 0 || toIndex < 0 || toIndex >= qsizetype(m_tasks.size()) || from == toIndex)
        return;
    const auto first = m_tasks.edit().begin();
    // `toIndex` is the place the task ends up in. Moving 0 to 2 in A B C D gives B C A D; moving 3
    // to 1 gives A D B C. The tasks in between shift by one and keep their order.
    if (from < toIndex)
        std::rotate(first + from, first + from + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + from, first + from + 1);
    tasksDidChange();
}

} // namespace velmo
