// The workspace sync of VelmoCloudController: this computer's workspace and the account's
// cloud row kept equal. The row's revision against the one last agreed says whether the cloud
// changed; the fingerprints of this computer's snapshots against the one last agreed say
// whether this computer changed. One side's change goes to the other by itself; changes on
// both sides, or a missing row, wait for the user's choice.
#include "VelmoCloudController.h"

#include "CloudSnapshotMapping.h"
#include "VelmoCloudError.h"
#include "VelmoCloudServing.h"

#include "platform/Clock.h"

#include <QPointer>

namespace velmo {

QCoro::Task<> VelmoCloudController::sync()
{
    // Checked before any file or network access; a run that cannot go on changes nothing,
    // not even the status.
    if (m_busy || !m_enabled || m_requiresSignIn || m_needsResolution || !m_service || !boundToSession())
        co_return;
    beginOperation();
    const QPointer<VelmoCloudController> self(this);
    const std::shared_ptr<VelmoCloudServing> service = m_service;
    std::exception_ptr error;
    try {
        // Each checkpoint saves the store first, which settles a running task's time.
        const CloudCheckpoint first = co_await checkpoint();
        if (!self)
            co_return;
        const QString accessToken = co_await token();
        if (!self)
            co_return;
        std::optional<VelmoCloudRecord> row = co_await service->fetch(accessToken);
        if (!self)
            co_return;
        for (int attempt = 1;; ++attempt) {
            // Taken after the fetch: an edit made while it was in flight counts as a change here.
            CloudCheckpoint second = co_await checkpoint();
            if (!self)
                co_return;
            if (!row)
                throw VelmoCloudError(VelmoCloudError::Code::conflict);
            const std::optional<QString>& baseline = m_local.baselineHash;
            if (row->revision == m_local.revision) {
                // The cloud did not move; its payload is not looked at.
                if (baseline && *baseline == second.fingerprint) {
                    m_local.lastSync = m_clock.now();
                    saveLocal();
                    setStatus(Status::synced);
                } else {
                    VelmoCloudRecord saved = co_await service->save(second.snapshot, m_local.revision, accessToken);
                    if (!self)
                        co_return;
                    const QString agreed = co_await validatedFingerprint(std::move(saved.payload));
                    if (!self)
                        co_return;
                    accept(saved, agreed);
                }
                break;
            }
            // The cloud moved: its copy replaces this one only when this computer did not
            // change since the last agreement, neither before nor during the exchange.
            if (!baseline || first.fingerprint != *baseline || second.fingerprint != first.fingerprint)
                throw VelmoCloudError(VelmoCloudError::Code::conflict);
            // Moved, not copied, wherever a snapshot is not needed again: a copy of a large
            // workspace made here would hold up the interface.
            co_await backup(std::move(second.snapshot), VelmoCloudFolder::beforeCloudUpdate);
            if (!self)
                co_return;
            CheckedSnapshot copy = co_await checked(std::move(row->payload));
            if (!self)
                co_return;
            // An edit made while the backup was written or the copy checked is an edit during
            // the exchange: the next checkpoint sees it.
            if (changedSince(second)) {
                if (attempt < maximumAttempts)
                    continue;
                throw VelmoCloudError(VelmoCloudError::Code::conflict);
            }
            installValidatedSnapshot(m_store, std::move(copy.snapshot), false, false);
            accept(*row, copy.fingerprint);
            break;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        endOperation(error);
}

} // namespace velmo
