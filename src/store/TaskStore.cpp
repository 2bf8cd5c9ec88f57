// The open tasks: timing, completion, creation, the notch pins and deletion.
#include "TaskStore.h"

#include "AppStore.h"

#include "common/UnicodeWhiteSpace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo {

namespace {

constexpr qint64 longestEstimateMinutes = 10'080; // 7 days

// The task as it enters the history: one more record for the cycle that ends now, credited
// with the time banked so far.
FocusTask withCompletion(FocusTask task, Date now)
{
    // Only the banked time is copied, so a caller completing a running task has to settle its
    // timer first.
    CompletionRecord record;
    record.queuedAt = task.queuedAt;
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
    // Goes in at the front, which keeps the history newest first, the order that remove() sorts it
    // into.
    history.insert(history.begin(), std::move(task));
}

// Trimmed titles without the blank ones, in input order.
QStringList nonBlankTitles(const QStringList& titles)
{
    QStringList kept;
    for (const QString& title : titles) {
        QString trimmed = trimmedText(title);
        if (!trimmed.isEmpty())
            kept.append(std::move(trimmed));
    }
    return kept;
}

Date lastCompletedAt(const FocusTask& task)
{
    // A task without completions counts as infinitely old, so a newest-first sort puts it behind
    // the dated ones.
    return task.completions.empty() ? Date::distantPast() : task.completions.back().completedAt;
}

} // namespace

// Keeps only a reference: the store owns the records and must outlive this object.
TaskStore::TaskStore(AppStore& store) : m_store(store) {}

const std::vector<FocusTask>& TaskStore::list() const
{
    return m_store.m_tasks;
}

const std::vector<Idea>& TaskStore::ideas() const
{
    return m_store.m_ideas;
}

std::optional<QUuid> TaskStore::activeID() const
{
    return m_store.m_activeTaskID;
}

std::optional<QUuid> TaskStore::pinnedID() const
{
    return m_store.m_pinnedTaskID;
}

std::optional<QUuid> TaskStore::secondPinnedID() const
{
    return m_store.m_secondPinnedTaskID;
}

bool TaskStore::isRunning() const
{
    return m_store.m_isRunning;
}

void TaskStore::start(const QUuid& id)
{
    if (!m_store.openTask(id))
        return;
    // Going on for a task that already runs would reset its session start, and with it the limit
    // that pauseForInactivity() relies on.
    if (m_store.m_activeTaskID == id && m_store.m_isRunning)
        return;
    const Date now = m_store.m_clock();
    // Settled while the outgoing task is still the active one, so that the time run so far goes to
    // that task and not to the one starting now.
    m_store.settle(now);
    m_store.setActiveTaskID(id);
    // Set on the first start only. Pausing and resuming leaves it alone, and withCompletion()
    // later copies it into the record as the start of the cycle.
    if (!m_store.openTask(id)->firstStartedAt) {
        m_store.taskToChange(id)->firstStartedAt = now;
        m_store.tasksDidChange();
    }
    // Read after settle(), so it holds the banked time with which this session begins. An idle
    // deduction does not go below it.
    m_store.m_sessionStartingTime = m_store.openTask(id)->accumulatedTime;
    m_store.m_runningSince = now;
    m_store.setIsRunning(true);
    m_store.save();
}

void TaskStore::pause()
{
    m_store.settle(m_store.m_clock());
    m_store.stopTimer();
    m_store.save();
}

void TaskStore::pauseForInactivity(double idleSeconds)
{
    const double threshold = double(m_store.m_settings.idleMinutes) * 60.0;
    // The finite check matters for NaN: it compares false with the threshold, so the last
    // condition alone would let it through to the calculation below.
    if (!m_store.m_settings.pauseWhenIdle || !m_store.m_isRunning || !std::isfinite(idleSeconds)
        || idleSeconds < threshold)
        return;
    const Date now = m_store.m_clock();
    m_store.settle(now);
    if (FocusTask* task = m_store.m_activeTaskID ? m_store.taskToChange(*m_store.m_activeTaskID) : nullptr) {
        // The first idle minutes still count as work; the rest is taken off, but never more
        // than this session added.
        const double banked = task->accumulatedTime;
        const double sessionStart = m_store.m_sessionStartingTime.value_or(banked);
        // With a threshold of 300 s, 900 s idle and 2,200 s banked, 600 s come off and 1,600 s
        // remain. Had the session begun at 1,900 s, the result would be 1,900 s. The inner minimum
        // covers a session start above the banked time, so that the deduction can never raise it.
        task->accumulatedTime =
            std::max(std::min(banked, sessionStart), banked - std::max(0.0, idleSeconds - threshold));
        m_store.tasksDidChange();
    }
    m_store.stopTimer();
    m_store.save();
}

double TaskStore::elapsed(const FocusTask& task, Date now) const
{
    // The caller may hold an old copy, so the open record with the same id is preferred; a task no
    // longer open is measured as passed in. The store is a reference member, which stays mutable
    // even in a const method, hence as_const to choose the const lookup.
    const FocusTask* open = std::as_const(m_store).openTask(task.id);
    const FocusTask& current = open ? *open : task;
    double seconds = std::max(0.0, current.accumulatedTime);
    // Time not yet banked is added only for the running task: 120 s banked and 30 s since the
    // start give 150 s. If the clock was set back, the difference is negative and counts as zero.
    if (m_store.m_activeTaskID == current.id && m_store.m_isRunning && m_store.m_runningSince)
        seconds += std::max(0.0, now - *m_store.m_runningSince);
    return seconds;
}

void TaskStore::completeCurrent()
{
    // Comes first, as in the other commands that edit the completed tasks, because those belong to
    // the part of the state file that is read later.
    m_store.finishReading();
    if (!m_store.m_activeTaskID)
        return;
    const QUuid id = *m_store.m_activeTaskID;
    if (m_store.indexOfTask(id) < 0)
        return;
    const Date now = m_store.m_clock();
    m_store.settle(now);
    m_store.removePinnedIdentity(id);
    // Looked up after settling and unpinning, so that take() gets the current position.
    const qsizetype index = m_store.indexOfTask(id);
    FocusTask task = m_store.m_tasks.take(size_t(index));
    m_store.tasksDidChange();
    putOnTop(m_store.m_completedTasks.edit(), withCompletion(std::move(task), now));
    m_store.completedTasksDidChange();
    m_store.setActiveTaskID(std::nullopt);
    m_store.stopTimer();
    // The completed task has already left the list, so the front is a different one. start() saves
    // by itself, which is why only the other branch does.
    if (m_store.m_settings.startNextAutomatically && !m_store.m_tasks.empty())
        start(m_store.m_tasks.front().id);
    else
        m_store.save();
}

void TaskStore::complete(const QUuid& id)
{
    m_store.finishReading();
    // The active task may have a running timer to settle and stop, and a successor to start;
    // completeCurrent() does all of that. A task completed below starts no successor.
    if (m_store.m_activeTaskID == id) {
        completeCurrent();
        return;
    }
    const qsizetype index = m_store.indexOfTask(id);
    if (index < 0)
        return;
    // Not the active task, so nothing runs for it: its banked time is its whole time.
    const Date now = m_store.m_clock();
    m_store.removePinnedIdentity(id);
    FocusTask task = m_store.m_tasks.take(size_t(index));
    m_store.tasksDidChange();
    putOnTop(m_store.m_completedTasks.edit(), withCompletion(std::move(task), now));
    m_store.completedTasksDidChange();
    m_store.save();
}

void TaskStore::setEstimate(const QUuid& id, std::optional<qint64> minutes)
{
    if (!m_store.openTask(id))
        return;
    FocusTask* task = m_store.taskToChange(id);
    // No value, zero and negative numbers all clear the estimate. Larger ones are capped, so
    // 20,000 minutes become 10,080.
    if (!minutes || *minutes < 1)
        task->estimateMinutes.reset();
    else
        task->estimateMinutes = std::min(*minutes, longestEstimateMinutes);
    m_store.tasksDidChange();
    m_store.save();
}

void TaskStore::updateTitle(const QUuid& id, const QString& title)
{
    const QString trimmed = trimmedText(title);
    const FocusTask* task = m_store.openTask(id);
    // The trimmed text is compared, so an edit that only adds spaces around the title neither
    // announces a change nor saves.
    if (trimmed.isEmpty() || !task || task->title == trimmed)
        return;
    m_store.taskToChange(id)->title = trimmed;
    m_store.tasksDidChange();
    m_store.save();
}

void TaskStore::move(const QUuid& id, qsizetype toIndex)
{
    const qsizetype from = m_store.indexOfTask(id);
    if (from < 0 || toIndex < 0 || toIndex >= qsizetype(m_store.m_tasks.size()) || from == toIndex)
        return;
    const auto first = m_store.m_tasks.edit().begin();
    // Moving down shifts the tasks in between up by one: in A B C D, from 1 to 3 gives A C D B.
    // The other branch does the reverse: from 3 to 1 gives A D B C.
    if (from < toIndex)
        std::rotate(first + from, first + from + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + from, first + from + 1);
    m_store.tasksDidChange();
}

QString TaskStore::duplicateKey(const QString& title)
{
    QString key;
    key.reserve(title.size());
    qsizetype start = -1;
    const qsizetype n = title.size();
    // Runs one step past the last character, so that a word ending the title is closed like the
    // others. The short-circuit on `i == n` keeps at() within range. Leading, trailing and
    // repeated white space adds nothing: "  Buy   MILK " becomes "buy milk".
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || isUnicodeWhiteSpace(title.at(i).unicode())) {
            if (start >= 0) {
                if (!key.isEmpty())
                    key.append(QLatin1Char(' '));
                key.append(QStringView(title).sliced(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    return key.toLower();
}

void TaskStore::add(const QStringList& titles)
{
    // The unreadable state file must not be joined by tasks that could never be saved.
    if (m_store.m_recoveryRequired)
        return;
    // Only blank titles are dropped here; duplicates are added, unlike in addReviewed().
    const QStringList kept = nonBlankTitles(titles);
    if (kept.isEmpty())
        return;
    const Date now = m_store.m_clock();
    for (const QString& title : kept)
        m_store.m_tasks.push_back(FocusTask::make(title, now));
    m_store.tasksDidChange();
    m_store.save();
}

QStringList TaskStore::newTitles(const QStringList& titles) const
{
    QSet<QString> seen;
    seen.reserve(qsizetype(m_store.m_tasks.size()) + titles.size());
    for (const FocusTask& task : m_store.m_tasks)
        seen.insert(duplicateKey(task.title));
    QStringList kept;
    for (const QString& title : nonBlankTitles(titles)) {
        // Each kept title joins `seen`, so repeats within the input are dropped too. With "Buy
        // milk" open, the input "buy  MILK", "Call", "call" yields just "Call", in its own
        // spelling and not as the key.
        const QString key = duplicateKey(title);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(title);
    }
    return kept;
}

int TaskStore::addReviewed(const QStringList& titles, const std::optional<QUuid>& sourceNoteID)
{
    // Duplicates are filtered against the list as it is now, so the returned count can be smaller
    // than the number of titles passed in; 0 means that nothing was changed or saved.
    const QStringList kept = newTitles(titles);
    if (kept.isEmpty())
        return 0;
    const Date now = m_store.m_clock();
    for (const QString& title : kept) {
        FocusTask task = FocusTask::make(title, now);
        task.sourceNoteID = sourceNoteID;
        m_store.m_tasks.push_back(std::move(task));
    }
    m_store.tasksDidChange();
    m_store.save();
    return int(kept.size());
}

std::vector<FocusTask> TaskStore::pinned() const
{
    // Read through the store's const face: its mutable lookup takes the list for writing, which
    // parts the list from a save in progress and leaves the rows shown pointing at the old one
    // with no change announced.
    const AppStore& store = m_store;
    // Something is shown whenever tasks exist: the pinned task, else the active one, else the first.
    const FocusTask* primary = store.m_pinnedTaskID ? store.openTask(*store.m_pinnedTaskID) : nullptr;
    if (!primary && store.m_activeTaskID)
        primary = store.openTask(*store.m_activeTaskID);
    if (!primary && !store.m_tasks.empty())
        primary = &store.m_tasks.front();
    std::vector<FocusTask> shown;
    if (!primary)
        return shown;
    shown.push_back(*primary);
    // Compared with the task actually shown first, not with the stored first pin: a fallback may
    // itself be the second pin and would otherwise appear twice. A second pin that is no longer
    // open is left out.
    if (store.m_secondPinnedTaskID && *store.m_secondPinnedTaskID != primary->id)
        if (const FocusTask* second = store.openTask(*store.m_secondPinnedTaskID))
            shown.push_back(*second);
    return shown;
}

bool TaskStore::isPinned(const QUuid& id) const
{
    // pinned() returns a fallback task even while the display is off, so the setting has to be
    // checked separately.
    if (!m_store.m_settings.taskPinEnabled)
        return false;
    const auto shown = pinned();
    return std::any_of(shown.begin(), shown.end(), [&](const FocusTask& t) { return t.id == id; });
}

bool TaskStore::canTogglePin(const QUuid& id) const
{
    if (!std::as_const(m_store).openTask(id))
        return false;
    // With the display off, a toggle begins afresh with one pin, and a task already shown can
    // always be unpinned. Only a further task needs one of the two places to be free.
    if (!m_store.m_settings.taskPinEnabled || isPinned(id))
        return true;
    return pinned().size() < 2;
}

void TaskStore::pin(const QUuid& id)
{
    if (!m_store.openTask(id))
        return;
    if (m_store.m_secondPinnedTaskID == id) {
        // The task shown first and the newly pinned one swap places.
        const auto shown = pinned();
        // Has to be done before the first pin changes, because pinned() derives its front from it.
        // With A first and B second, pinning B stores A as second, and then B as first below.
        m_store.setSecondPinnedTaskID(shown.empty() ? std::nullopt : std::optional(shown.front().id));
    }
    // Replaces the first pin even when two tasks are shown: with A and B pinned, pinning C shows C
    // and B. togglePin() refuses a third task instead.
    m_store.setPinnedTaskID(id);
    m_store.m_settingsStore.update([&](Settings& settings) { settings.taskPinEnabled = true; });
    m_store.save();
}

void TaskStore::togglePin(const QUuid& id)
{
    if (!canTogglePin(id))
        return;
    // Taken before any pin changes, since the branches below work from what is shown now.
    const auto shown = pinned();
    const auto isTask = [&](const FocusTask& t) { return t.id == id; };
    if (!m_store.m_settings.taskPinEnabled) {
        m_store.setPinnedTaskID(id);
        m_store.setSecondPinnedTaskID(std::nullopt);
        m_store.m_settingsStore.update([&](Settings& settings) { settings.taskPinEnabled = true; });
    } else if (std::any_of(shown.begin(), shown.end(), isTask)) {
        // The task that stays moves up to first place: with A and B shown, toggling A leaves B as
        // the only pin.
        std::vector<FocusTask> rest;
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(rest),
                     [&](const FocusTask& t) { return !isTask(t); });
        // Unpinning the last shown task switches the display off but remembers the task.
        m_store.setPinnedTaskID(rest.empty() ? id : rest.front().id);
        m_store.setSecondPinnedTaskID(std::nullopt);
        if (rest.empty()) {
            m_store.m_settingsStore.update([&](Settings& settings) { settings.taskPinEnabled = false; });
        }
    } else {
        // A shown fallback (the active or first task) becomes the explicit primary.
        m_store.setPinnedTaskID(shown.front().id);
        // With no explicit pin and A shown as the first task, toggling C stores A and C. Were A
        // not stored too, the first row would still change with the active task.
        m_store.setSecondPinnedTaskID(id);
    }
    m_store.save();
}

std::optional<DeletedTask> TaskStore::remove(QUuid id)
{
    m_store.finishReading();
    const qsizetype index = m_store.indexOfTask(id);
    if (index < 0)
        return std::nullopt;
    const Date now = m_store.m_clock();
    m_store.removePinnedIdentity(id);
    DeletedTask deleted;
    // Together with the flags below, this is what restoreDeleted() needs to put the task back in
    // its place.
    deleted.index = index;
    if (m_store.m_activeTaskID == id) {
        deleted.wasActive = true;
        // Noted before the timer is stopped. Settling also comes before the task is taken out, so
        // that the deleted copy includes the time of the run that ends here.
        deleted.wasRunning = m_store.m_isRunning;
        m_store.settle(now);
        m_store.stopTimer();
        m_store.setActiveTaskID(std::nullopt);
    }
    deleted.task = m_store.m_tasks.take(size_t(index));
    m_store.tasksDidChange();

    m_store.recordDeletion(RecoveredItem{id, now, index, deleted.task, std::nullopt});

    if (!deleted.task.completions.empty()) {
        // A task returned from the history goes back there as it was at its last completion.
        const CompletionRecord& last = deleted.task.completions.back();
        FocusTask completed = deleted.task;
        // The history copy drops what came after the last completion: if that recorded 1,500 s and
        // the task now holds 1,800 s, the history gets 1,500 s while the deleted item keeps 1,800
        // s.
        completed.queuedAt = last.queuedAt;
        completed.firstStartedAt = last.startedAt;
        completed.accumulatedTime = last.duration;
        std::vector<FocusTask>& history = m_store.m_completedTasks.edit();
        std::erase_if(history, [&](const FocusTask& t) { return t.id == id; });
        history.push_back(std::move(completed));
        // The last completion may be older than those of other entries, so the copy is sorted into
        // place and not put on top as a new completion is. Entries with equal times keep their
        // order.
        std::stable_sort(history.begin(), history.end(), [](const FocusTask& a, const FocusTask& b) {
            return lastCompletedAt(a) > lastCompletedAt(b);
        });
        m_store.completedTasksDidChange();
    }
    m_store.save();
    return deleted;
}

void TaskStore::restoreDeleted(const DeletedTask& deleted)
{
    m_store.finishReading();
    const QUuid id = deleted.task.id;
    // Makes a repeated undo harmless: a task that is already open is not inserted twice.
    if (m_store.openTask(id))
        return;
    // A history entry whose records changed since the deletion (a correction, another
    // completion) is newer than this undo record; taking it away would lose that change.
    const bool historyChanged =
        std::any_of(m_store.m_completedTasks.begin(), m_store.m_completedTasks.end(),
                    [&](const FocusTask& t) { return t.id == id && t.completions != deleted.task.completions; });
    if (historyChanged)
        return;
    // Takes back what remove() recorded: the recently deleted item here, and below the history
    // copy it made of a task with completions. Otherwise the task would be both open and listed
    // there.
    m_store.removeDeletedEntries(id);
    if (m_store.indexOfCompletedTask(id) >= 0) {
        std::erase_if(m_store.m_completedTasks.edit(), [&](const FocusTask& t) { return t.id == id; });
        m_store.completedTasksDidChange();
    }
    m_store.m_tasks.insertAt(deleted.index, deleted.task);
    m_store.tasksDidChange();
    // The task becomes active again only if no other open task has taken that role since; an
    // active id whose task is no longer open does not count.
    if (deleted.wasActive && !(m_store.m_activeTaskID && m_store.openTask(*m_store.m_activeTaskID))) {
        // Back as the active task, but its timer stays stopped: the time away was not work.
        m_store.setActiveTaskID(id);
        m_store.stopTimer();
    }
    m_store.save();
}

} // namespace velmo
