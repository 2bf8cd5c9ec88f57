// The two notch pin slots.
#include "AppStore.h"

#include <algorithm>

namespace velmo {

std::vector<FocusTask> AppStore::pinnedTasks() const
{
    // Something is shown whenever tasks exist: the pinned task, else the active one, else the first.
    const FocusTask* primary = m_pinnedTaskID ? openTask(*m_pinnedTaskID) : nullptr;
    if (!primary && m_activeTaskID)
        primary = openTask(*m_activeTaskID);
    if (!primary && !m_tasks.empty())
        primary = &m_tasks.front();
    std::vector<FocusTask> shown;
    if (!primary)
        return shown;
    shown.push_back(*primary);
    if (m_secondPinnedTaskID && *m_secondPinnedTaskID != primary->id)
        if (const FocusTask* second = openTask(*m_secondPinnedTaskID))
            shown.push_back(*second);
    return shown;
}

bool AppStore::isTaskPinned(const QUuid& id) const
{
    if (!m_settings.taskPinEnabled)
        return false;
    const auto shown = pinnedTasks();
    return std::any_of(shown.begin(), shown.end(), [&](const FocusTask& t) { return t.id == id; });
}

bool AppStore::canToggleTaskPin(const QUuid& id) const
{
    if (!openTask(id))
        return false;
    if (!m_settings.taskPinEnabled || isTaskPinned(id))
        return true;
    return pinnedTasks().size() < 2;
}

void AppStore::pinTask(const QUuid& id)
{
    if (!openTask(id))
        return;
    if (m_secondPinnedTaskID == id) {
        // The task shown first and the newly pinned one swap places.
        const auto shown = pinnedTasks();
        setSecondPinnedTaskID(shown.empty() ? std::nullopt : std::optional(shown.front().id));
    }
    setPinnedTaskID(id);
    updateSettings([&](Settings& settings) { settings.taskPinEnabled = true; });
    save();
}

void AppStore::toggleTaskPin(const QUuid& id)
{
    if (!canToggleTaskPin(id))
        return;
    const auto shown = pinnedTasks();
    const auto isTask = [&](const FocusTask& t) { return t.id == id; };
    if (!m_settings.taskPinEnabled) {
        setPinnedTaskID(id);
        setSecondPinnedTaskID(std::nullopt);
        updateSettings([&](Settings& settings) { settings.taskPinEnabled = true; });
    } else if (std::any_of(shown.begin(), shown.end(), isTask)) {
        std::vector<FocusTask> rest;
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(rest),
                     [&](const FocusTask& t) { return !isTask(t); });
        // Unpinning the last shown task switches the display off but remembers the task.
        setPinnedTaskID(rest.empty() ? id : rest.front().id);
        setSecondPinnedTaskID(std::nullopt);
        if (rest.empty()) {
            updateSettings([&](Settings& settings) { settings.taskPinEnabled = false; });
        }
    } else {
        // A shown fallback (the active or first task) becomes the explicit primary.
        setPinnedTaskID(shown.front().id);
        setSecondPinnedTaskID(id);
    }
    save();
}

void AppStore::removePinnedIdentity(const QUuid& id)
{
    if (m_pinnedTaskID == id) {
        setPinnedTaskID(m_secondPinnedTaskID);
        setSecondPinnedTaskID(std::nullopt);
    } else if (m_secondPinnedTaskID == id) {
        setSecondPinnedTaskID(std::nullopt);
    }
}

} // namespace velmo
