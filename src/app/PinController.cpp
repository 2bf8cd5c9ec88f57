/*
 * Works out whether pinned tasks show at the notch and passes the answer to the hover controller
 * and the strip. Changes of the tasks or settings lead through synchronize to applyPreference. The
 * user's actions write to the store and leave the display to that path, after committing any open
 * edit.
 */
#include "PinController.h"

#include "NotchHoverController.h"

#include "store/AppStore.h"
#include "ui/NotchStrip.h"

#include <algorithm>

namespace velmo {

PinController::PinController(AppStore& store, NotchHoverController& hover, Actions actions, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_hover(hover)
    , m_actions(std::move(actions))
{
    // Pinned tasks show at the notch while pinning is on and a task exists.
    connect(&store.tasks(), &TaskStore::changed, this, &PinController::synchronize);
    connect(&store.settings(), &SettingsStore::changed, this, &PinController::synchronize);
}

void PinController::toggle()
{
    m_actions.flushEditing();
    if (!m_store.tasks().pinned().empty()) {
        const bool show = !m_isTaskPinned;
        m_store.settings().update([show](Settings& s) { s.taskPinEnabled = show; });
    }
    m_hover.suppress();
    m_actions.dismissPanel();
}

void PinController::hide(const QUuid& id)
{
    m_actions.flushEditing();
    // togglePin would pin a task that isn't pinned, so such an id ends here, with the panel left
    // open.
    if (!m_store.tasks().isPinned(id))
        return;
    m_store.tasks().togglePin(id);
    m_hover.suppress();
    m_actions.dismissPanel();
}

void PinController::applyPreference(bool enabled, bool hasTask)
{
    const bool shown = enabled && hasTask;
    m_hover.setTaskPinned(shown);
    m_isTaskPinned = shown;
    // Both the callback and the strip it returns may be missing; the state above is kept
    // regardless.
    if (NotchStrip* notch = m_actions.notch ? m_actions.notch() : nullptr)
        notch->setPinsHidden(!shown);
}

void PinController::synchronize()
{
    applyPreference(m_store.settings().current().taskPinEnabled, !m_store.tasks().list().empty());
}

void PinController::saveEstimate(const QUuid& id, std::optional<qint64> minutes)
{
    m_actions.flushEditing();
    m_store.tasks().setEstimate(id, minutes);
    if (!m_store.tasks().isPinned(id))
        return;
    // Read after setEstimate, so clearing the estimate or passing an unknown id starts no timer.
    const auto& tasks = m_store.tasks().list();
    const auto task = std::find_if(tasks.begin(), tasks.end(), [&](const FocusTask& t) { return t.id == id; });
    if (task != tasks.end() && task->estimateMinutes)
        m_store.tasks().start(id);
}

} // namespace velmo

#include "moc_PinController.cpp"
