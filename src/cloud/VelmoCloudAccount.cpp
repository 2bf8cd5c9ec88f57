// The operations of VelmoCloudController that change which workspace this computer shows:
// binding it to the signed-in account, ending a conflict, and signing out. Each writes its local
// backups before it replaces anything, and none deletes one.
#include "VelmoCloudController.h"

#include "CloudSnapshotMapping.h"
#include "VelmoCloudError.h"
#include "VelmoCloudServing.h"
#include "VelmoCloudSessionStorage.h"

#include "common/AsyncOutcome.h"
#include "store/AppStore.h"

#include <QPointer>

#include <algorithm>

namespace velmo {

namespace {

using Code = VelmoCloudError::Code;

// What must not change underneath a connect, besides the workspace itself.
struct LocalWork {
    std::optional<QUuid> account;
    quint64 generation = 0;
    std::optional<QUuid> activeTask;
    bool running = false;
};

// Whether the work seen now is the work the connect started from: the same session, the same
// active task in the same running state, and the same workspace, except that a running task's
// time may have grown (each checkpoint settles it).
bool matchesLocalWork(const CloudCheckpoint& now, const LocalWork& nowWork, const CloudCheckpoint& first,
                      const LocalWork& start)
{
    if (nowWork.generation != start.generation || nowWork.account != start.account
        || nowWork.activeTask != start.activeTask || nowWork.running != start.running)
        return false;
    if (!start.running || !start.activeTask)
        return now.fingerprint == first.fingerprint;
    const auto byID = [&](const FocusTask& task) { return task.id == *start.activeTask; };
    const std::vector<FocusTask>& before = first.snapshot.workspace.tasks;
    const auto started = std::find_if(before.begin(), before.end(), byID);
    if (started == before.end())
        return now.fingerprint == first.fingerprint;
    VelmoCloudSnapshot copy = now.snapshot;
    std::vector<FocusTask>& after = copy.workspace.tasks;
    const auto running = std::find_if(after.begin(), after.end(), byID);
    if (running != after.end()) {
        if (running->accumulatedTime < started->accumulatedTime)
            return false;
        running->accumulatedTime = started->accumulatedTime;
    }
    return copy.fingerprint() == first.fingerprint;
}

// Pins and the pin switch alone are no work of this computer's.
bool hasWork(const VelmoCloudSnapshot& snapshot)
{
    const SyncedWorkspace& w = snapshot.workspace;
    return !w.tasks.empty() || !w.completedTasks.empty() || !w.notes.empty() || !w.deletedItems.empty();
}

// What an account without a row starts from.
VelmoCloudSnapshot emptySnapshot()
{
    return VelmoCloudSnapshot{};
}

} // namespace

QCoro::Task<> VelmoCloudController::connect(bool includeThisComputer)
{
    if (m_busy || m_enabled || !m_service || !m_session)
        co_return;
    beginOperation();
    const QPointer<VelmoCloudController> self(this);
    const std::shared_ptr<VelmoCloudServing> service = m_service;
    const auto workNow = [this] {
        return LocalWork{signedInUserID(), m_sessionGeneration, m_store.activeTaskID(), m_store.isRunning()};
    };
    std::exception_ptr error;
    try {
        const CloudCheckpoint first = checkpoint();
        const LocalWork start = workNow();
        const QString accessToken = co_await token();
        if (!self)
            co_return;
        const std::optional<VelmoCloudRecord> row = co_await service->fetch(accessToken);
        if (!self)
            co_return;
        const CloudCheckpoint second = checkpoint();
        if (!matchesLocalWork(second, workNow(), first, start))
            throw VelmoCloudError(Code::changed);

        const bool withWork = includeThisComputer && hasWork(second.snapshot);
        if (!m_local.accountID) {
            // The workspace this computer goes back to at sign-out; a bound but paused
            // computer keeps the one it wrote when it was first bound.
            m_folder.writeBeforeCloud(first.snapshot);
        }
        VelmoCloudRecord agreed;
        if (row && !withWork) {
            agreed = *row;
        } else {
            VelmoCloudSnapshot target = emptySnapshot();
            if (includeThisComputer)
                target = second.snapshot.adding(row ? row->payload : emptySnapshot());
            agreed = co_await service->save(std::move(target), row ? row->revision : 0, accessToken);
            if (!self)
                co_return;
        }
        const CloudCheckpoint third = checkpoint();
        if (!matchesLocalWork(third, workNow(), first, start))
            throw VelmoCloudError(Code::changed);
        backup(first.snapshot, VelmoCloudFolder::beforeConnect);
        // Bound but paused until the agreement below is recorded.
        m_local.accountID = signedInUserID();
        m_local.enabled = false;
        saveLocal();
        applyCloudSnapshot(m_store, agreed.payload, !includeThisComputer, includeThisComputer && start.running);
        accept(agreed);
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        endOperation(error);
}

QCoro::Task<> VelmoCloudController::resolve(bool useThisComputer)
{
    if (m_busy || !m_enabled || !m_needsResolution || !m_service)
        co_return;
    beginOperation();
    const QPointer<VelmoCloudController> self(this);
    const std::shared_ptr<VelmoCloudServing> service = m_service;
    std::exception_ptr error;
    try {
        const CloudCheckpoint first = checkpoint();
        const QString accessToken = co_await token();
        if (!self)
            co_return;
        const std::optional<VelmoCloudRecord> row = co_await service->fetch(accessToken);
        if (!self)
            co_return;
        // No allowance for a running task here: the choice was made for the copy as it stood.
        if (checkpoint().fingerprint != first.fingerprint)
            throw VelmoCloudError(Code::changed);
        backup(first.snapshot, VelmoCloudFolder::conflictMac);
        if (row)
            backup(row->payload, VelmoCloudFolder::conflictCloud);
        if (useThisComputer) {
            const VelmoCloudRecord saved = co_await service->save(first.snapshot, row ? row->revision : 0, accessToken);
            if (!self)
                co_return;
            accept(saved);
        } else {
            if (!row)
                throw VelmoCloudError(Code::conflict);
            applyCloudSnapshot(m_store, row->payload, false, false);
            accept(*row);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        endOperation(error);
}

QCoro::Task<> VelmoCloudController::signOut()
{
    if (m_busy)
        co_return;
    const QPointer<VelmoCloudController> self(this);
    // Last changes go up first while the session still exists; the sync decides by itself
    // whether it runs, and what it says is replaced below.
    co_await sync();
    if (!self || m_busy)
        co_return;
    m_busy = true;
    publish();
    const std::optional<QString> accessToken =
        m_session ? std::optional<QString>(m_session->access_token) : std::nullopt;
    try {
        if (m_local.accountID) {
            const std::optional<VelmoCloudSnapshot> own = m_folder.readBeforeCloud();
            if (!own)
                throw VelmoCloudError(Code::storage);
            backup(checkpoint().snapshot, VelmoCloudFolder::signedOutAccount);
            m_local.enabled = false;
            saveLocal();
            applyCloudSnapshot(m_store, *own, true, false);
        }
        m_vault->remove();
        ++m_sessionGeneration;
        // A refresh still on its way belongs to the old generation and installs nothing.
        if (const std::shared_ptr<SharedFlight<QString>> refreshing = std::exchange(m_refreshing, nullptr))
            refreshing->fail(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
        m_session.reset();
        m_email.reset();
        m_requiresSignIn = false;
        m_local = VelmoCloudLocalState{};
        saveLocal();
        m_needsResolution = false;
        m_status = message(Status::signedOut);
    } catch (...) {
        failure(std::current_exception(), false);
        m_busy = false;
        publish();
        co_return;
    }
    publish();
    Q_EMIT accountChanged(std::nullopt, std::nullopt);
    if (!self)
        co_return;
    // The backend hears of it only once nothing here depends on the session any more; its
    // answer, or its silence, changes nothing.
    if (accessToken && m_service) {
        const std::shared_ptr<VelmoCloudServing> service = m_service;
        co_await awaitOutcome(service->logout(*accessToken));
        if (!self)
            co_return;
    }
    m_busy = false;
    publish();
}

} // namespace velmo
