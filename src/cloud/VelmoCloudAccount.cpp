// The operations of VelmoCloudController that change which workspace this computer shows:
// binding it to the signed-in account, ending a conflict, and signing out. Each writes its local
// backups before it replaces anything, and none deletes one.
#include "VelmoCloudController.h"

#include "CloudSnapshotMapping.h"
#include "VelmoCloudError.h"
#include "VelmoCloudServing.h"
#include "VelmoCloudSessionStorage.h"

#include "common/AsyncOutcome.h"
#include "common/OffMainThread.h"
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

// matchesLocalWork away from the interface: with a running task it encodes the whole snapshot
// once more.
QCoro::Task<bool> matchesLocalWorkElsewhere(const CloudCheckpoint& now, LocalWork nowWork, const CloudCheckpoint& first,
                                            LocalWork start)
{
    auto compare = [nowSnapshot = now.snapshot, nowFingerprint = now.fingerprint, nowWork,
                    firstSnapshot = first.snapshot, firstFingerprint = first.fingerprint, start] {
        return matchesLocalWork(CloudCheckpoint{nowSnapshot, nowFingerprint, {}, 0}, nowWork,
                                CloudCheckpoint{firstSnapshot, firstFingerprint, {}, 0}, start);
    };
    co_return co_await offMainThread(std::move(compare));
}

// Pins and the pin switch alone are no work of this computer's.
bool hasWork(const VelmoCloudSnapshot& snapshot)
{
    const SyncedWorkspace& w = snapshot.workspace;
    return !w.tasks.empty() || !w.completedTasks.empty() || !w.notes.empty() || !w.deletedItems.empty();
}

// The sign-out request at the backend, already sent; nothing waits for its answer. It holds
// no share of the backend client: a client that goes (with the controller) ends it.
QCoro::Task<> endSessionAtBackend(QCoro::Task<> logout)
{
    co_await awaitOutcome(std::move(logout));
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
        return LocalWork{signedInUserID(), m_sessionGeneration, m_store.tasks().activeID(),
                         m_store.tasks().isRunning()};
    };
    std::exception_ptr error;
    try {
        const CloudCheckpoint first = co_await checkpoint();
        if (!self)
            co_return;
        const LocalWork start = workNow();
        const QString accessToken = co_await token();
        if (!self)
            co_return;
        const std::optional<VelmoCloudRecord> row = co_await service->fetch(accessToken);
        if (!self)
            co_return;
        const CloudCheckpoint second = co_await checkpoint();
        if (!self)
            co_return;
        if (!co_await matchesLocalWorkElsewhere(second, workNow(), first, start))
            throw VelmoCloudError(Code::changed);
        if (!self)
            co_return;

        const bool withWork = includeThisComputer && hasWork(second.snapshot);
        if (!m_local.accountID) {
            // The workspace this computer goes back to at sign-out; a bound but paused
            // computer keeps the one it wrote when it was first bound.
            auto keepOwn = [folder = m_folder, encoding = first.encoding]() mutable {
                folder.write(encoding, VelmoCloudFolder::beforeCloudName);
            };
            co_await offMainThread(std::move(keepOwn));
            if (!self)
                co_return;
        }
        VelmoCloudRecord agreed;
        if (row && !withWork) {
            agreed = *row;
        } else {
            VelmoCloudSnapshot target = emptySnapshot();
            if (includeThisComputer) {
                auto merge = [mine = second.snapshot, cloud = row ? row->payload : emptySnapshot()] {
                    return mine.adding(cloud);
                };
                target = co_await offMainThread(std::move(merge));
                if (!self)
                    co_return;
            }
            agreed = co_await service->save(std::move(target), row ? row->revision : 0, accessToken);
            if (!self)
                co_return;
        }
        CheckedSnapshot checkedAgreed = co_await checked(std::move(agreed.payload));
        if (!self)
            co_return;
        const QString agreedFingerprint = checkedAgreed.fingerprint;
        bool backedUp = false;
        for (int attempt = 1;; ++attempt) {
            const CloudCheckpoint third = co_await checkpoint();
            if (!self)
                co_return;
            if (!co_await matchesLocalWorkElsewhere(third, workNow(), first, start))
                throw VelmoCloudError(Code::changed);
            if (!self)
                co_return;
            if (!backedUp) {
                co_await backup(first.snapshot, VelmoCloudFolder::beforeConnect);
                if (!self)
                    co_return;
                backedUp = true;
            }
            // Changed while the third checkpoint was compared or the backup written: compared
            // again, so that nothing made meanwhile is replaced unseen.
            if (changedSince(third)) {
                if (attempt < maximumAttempts)
                    continue;
                throw VelmoCloudError(Code::changed);
            }
            break;
        }
        // Bound but paused until the agreement below is recorded.
        m_local.accountID = signedInUserID();
        m_local.enabled = false;
        saveLocal();
        installValidatedSnapshot(m_store, std::move(checkedAgreed.snapshot), !includeThisComputer,
                                 includeThisComputer && start.running);
        accept(agreed, agreedFingerprint);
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
        const CloudCheckpoint first = co_await checkpoint();
        if (!self)
            co_return;
        const QString accessToken = co_await token();
        if (!self)
            co_return;
        std::optional<VelmoCloudRecord> row = co_await service->fetch(accessToken);
        if (!self)
            co_return;
        // No allowance for a running task here: the choice was made for the copy as it stood.
        const CloudCheckpoint second = co_await checkpoint();
        if (!self)
            co_return;
        if (second.fingerprint != first.fingerprint)
            throw VelmoCloudError(Code::changed);
        co_await backup(first.snapshot, VelmoCloudFolder::conflictMac);
        if (!self)
            co_return;
        if (row) {
            co_await backup(row->payload, VelmoCloudFolder::conflictCloud);
            if (!self)
                co_return;
        }
        if (useThisComputer) {
            VelmoCloudRecord saved = co_await service->save(first.snapshot, row ? row->revision : 0, accessToken);
            if (!self)
                co_return;
            const QString agreed = co_await validatedFingerprint(std::move(saved.payload));
            if (!self)
                co_return;
            accept(saved, agreed);
        } else {
            if (!row)
                throw VelmoCloudError(Code::conflict);
            CheckedSnapshot copy = co_await checked(std::move(row->payload));
            if (!self)
                co_return;
            // The copy the choice was made for must still be the one replaced.
            if (changedSince(second))
                throw VelmoCloudError(Code::changed);
            installValidatedSnapshot(m_store, std::move(copy.snapshot), false, false);
            accept(*row, copy.fingerprint);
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
            auto readOwn = [folder = m_folder] { return folder.readBeforeCloud(); };
            std::optional<VelmoCloudSnapshot> own = co_await offMainThread(std::move(readOwn));
            if (!self)
                co_return;
            if (!own)
                throw VelmoCloudError(Code::storage);
            // The account's workspace as it stands when it is replaced, nothing made meanwhile
            // left out of its backup.
            for (int attempt = 1;; ++attempt) {
                const CloudCheckpoint account = co_await checkpoint();
                if (!self)
                    co_return;
                co_await backup(account.snapshot, VelmoCloudFolder::signedOutAccount);
                if (!self)
                    co_return;
                if (!changedSince(account))
                    break;
                if (attempt == maximumAttempts)
                    throw VelmoCloudError(Code::changed);
            }
            m_local.enabled = false;
            saveLocal();
            installValidatedSnapshot(m_store, std::move(*own), true, false);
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
    // Signed out here, whatever the backend does next: a sign-in may start at once.
    m_busy = false;
    publish();
    Q_EMIT accountChanged(std::nullopt, std::nullopt);
    // The backend hears of it only once nothing here depends on the session any more, in the
    // background: its answer, or its silence, changes nothing.
    if (self && accessToken && m_service)
        startDetached(endSessionAtBackend(m_service->logout(*accessToken)));
}

} // namespace velmo
