/*
 * Keeps at most one edit open, along with the callback that commits it. Registering a different id
 * commits the previous edit first, while the same id just replaces its callback. Flushing commits,
 * then signals, then posts the capture notification.
 */
#include "EditingRegistry.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"

namespace velmo {

void EditingRegistry::registerEdit(const QUuid& id, std::function<void()> commit)
{
    if (m_activeEditID && *m_activeEditID != id) {
        // The callback is moved out and the fields cleared before it runs, so a commit that calls
        // clearEdit or flushEditing does not run itself again.
        auto previous = std::move(m_activeEditCommit);
        m_activeEditCommit = nullptr;
        m_activeEditID.reset();
        if (previous)
            previous();
    }
    m_activeEditID = id;
    m_activeEditCommit = std::move(commit);
}

void EditingRegistry::clearEdit(const QUuid& id)
{
    if (m_activeEditID == id) {
        m_activeEditID.reset();
        m_activeEditCommit = nullptr;
    }
}

void EditingRegistry::flushEditing()
{
    if (m_isFlushing)
        return;
    m_isFlushing = true;
    auto commit = std::move(m_activeEditCommit);
    m_activeEditCommit = nullptr;
    m_activeEditID.reset();
    if (commit)
        commit();
    Q_EMIT fieldEditingEnds();
    NotificationCenter::defaultCenter().post(notification::captureWorkspace, &m_store);
    m_isFlushing = false;
}

void EditingRegistry::dropEdit()
{
    m_activeEditID.reset();
    m_activeEditCommit = nullptr;
}

} // namespace velmo

#include "moc_EditingRegistry.cpp"
