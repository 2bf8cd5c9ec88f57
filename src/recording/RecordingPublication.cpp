/*
 * Passes each operation to the publisher and turns the outcome it returns into changes on the
 * page, in the libraries and in the publication's own fields. Both direct calls and awaited tasks
 * end in apply(), which a publisher can also call through the host interface while a long
 * operation runs. The setters below it record the state, ask for a coalesced changed() and, for
 * sharing, conversion and upload, emit statusChanged() at once. attach() must come before a
 * publisher reads the account, libraries or media through this object. The publisher's default
 * bodies come first and change nothing.
 */
#include "RecordingPublication.h"

#include "CloudRecording.h"
#include "VelmoRecording.h"

#include "RecordingAccount.h"
#include "RecordingCloudLibrary.h"
#include "RecordingLibrary.h"

#include "common/AsyncOutcome.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmo {

QCoro::Task<> RecordingPublishing::prepareMP4(QUuid id)
{
    (void)id;
    // This makes the body a coroutine, so a caller still gets a task to await, one that is already
    // finished.
    co_return;
}

void RecordingPublishing::attach(RecordingPublishingHost& host)
{
    (void)host;
}

void RecordingPublishing::stopForQuit() {}

RecordingPublicationOutcome RecordingPublishing::retryCleanup(QUuid)
{
    // An empty outcome has no field marked changed, so applying it alters nothing.
    return {};
}

bool RecordingPublishing::shareIsCurrent(const VelmoRecording&) const
{
    return false;
}

RecordingPublicationOutcome RecordingPublishing::copyLocalShare(const VelmoRecording&)
{
    return {};
}

RecordingPublicationOutcome RecordingPublishing::rename(QUuid, QString)
{
    return {};
}

QCoro::Task<RecordingPublicationOutcome> RecordingPublishing::renameCloud(CloudRecording, QString)
{
    co_return RecordingPublicationOutcome{};
}

QCoro::Task<RecordingPublicationOutcome> RecordingPublishing::preview(CloudRecording)
{
    co_return RecordingPublicationOutcome{};
}

RecordingPublicationOutcome RecordingPublishing::copyLink(const CloudRecording&)
{
    return {};
}

QCoro::Task<RecordingPublicationOutcome> RecordingPublishing::deleteFromCloud(CloudRecording)
{
    co_return RecordingPublicationOutcome{};
}

// The publisher may be null, and the operations then do nothing. The activity is kept by reference
// and must outlive this object, whose holds come from it.
RecordingPublication::RecordingPublication(RecordingActivity& activity, std::shared_ptr<RecordingPublishing> publisher,
                                           QObject* parent)
    : RecordingPublishingHost(parent)
    , m_activity(activity)
    , m_publisher(std::move(publisher))
{}

// Operations still being awaited are not waited for here: each has its own reference to the
// publisher and finds its QPointer null when it resumes.
RecordingPublication::~RecordingPublication() = default;

void RecordingPublication::attach(Host& host)
{
    // Set before the publisher is told, so that one reaching back from its own attach() already
    // finds the host. The host is not owned.
    m_host = &host;
    if (m_publisher)
        m_publisher->attach(*this);
}

RecordingPublication::Host& RecordingPublication::host() const
{
    // Q_ASSERT checks this in debug builds only, so callers must make sure attach() has run.
    Q_ASSERT(m_host);
    return *m_host;
}

// ---- the operations: each is the publisher's, its outcome applied here ----

QCoro::Task<> RecordingPublication::publish(QUuid id)
{
    // Held for the whole publication: the recordings may go while it runs.
    const std::shared_ptr<RecordingPublishing> publisher = m_publisher;
    if (!publisher)
        co_return;
    // The publication may be destroyed while the task is suspended; the outcome is then dropped
    // instead of being applied to a dead object.
    const QPointer<RecordingPublication> self(this);
    RecordingPublicationOutcome outcome = co_await publisher->publish(id);
    if (self)
        self->apply(std::move(outcome));
}

QCoro::Task<> RecordingPublication::prepareMP4(QUuid id)
{
    // The pointer declared in the condition lives until the awaited task ends, which keeps the
    // publisher alive. No outcome comes back here, and a failure travels as an exception to
    // whoever awaits this.
    if (const std::shared_ptr<RecordingPublishing> publisher = m_publisher; publisher)
        co_await publisher->prepareMP4(id);
}

void RecordingPublication::stopForQuit()
{
    if (m_publisher)
        m_publisher->stopForQuit();
}

void RecordingPublication::retryCleanup(QUuid id)
{
    if (m_publisher)
        apply(m_publisher->retryCleanup(id));
}

bool RecordingPublication::shareIsCurrent(const VelmoRecording& recording) const
{
    return m_publisher && m_publisher->shareIsCurrent(recording);
}

void RecordingPublication::copyLocalShare(const VelmoRecording& recording)
{
    if (m_publisher)
        apply(m_publisher->copyLocalShare(recording));
}

void RecordingPublication::rename(QUuid id, const QString& title)
{
    if (m_publisher)
        apply(m_publisher->rename(id, title));
}

QCoro::Task<> RecordingPublication::renameCloud(CloudRecording recording, QString title)
{
    const std::shared_ptr<RecordingPublishing> publisher = m_publisher;
    if (!publisher)
        co_return;
    const QPointer<RecordingPublication> self(this);
    RecordingPublicationOutcome outcome = co_await publisher->renameCloud(std::move(recording), std::move(title));
    if (self)
        self->apply(std::move(outcome));
}

QCoro::Task<> RecordingPublication::preview(CloudRecording recording)
{
    const std::shared_ptr<RecordingPublishing> publisher = m_publisher;
    if (!publisher)
        co_return;
    const QPointer<RecordingPublication> self(this);
    RecordingPublicationOutcome outcome = co_await publisher->preview(std::move(recording));
    if (self)
        self->apply(std::move(outcome));
}

void RecordingPublication::copyLink(const CloudRecording& recording)
{
    if (m_publisher)
        apply(m_publisher->copyLink(recording));
}

QCoro::Task<> RecordingPublication::deleteFromCloud(CloudRecording recording)
{
    const std::shared_ptr<RecordingPublishing> publisher = m_publisher;
    if (!publisher)
        co_return;
    const QPointer<RecordingPublication> self(this);
    RecordingPublicationOutcome outcome = co_await publisher->deleteFromCloud(std::move(recording));
    if (!self)
        co_return;
    // Read before the outcome is moved away. apply() does not look at this flag, so the reload
    // happens only here.
    const bool reload = outcome.reloadLibrary;
    self->apply(std::move(outcome));
    // Checked again because applying calls out to the page, which may have ended this object. The
    // task finishes only after the reload does.
    if (self && reload && self->m_host)
        co_await self->m_host->reloadCloudLibrary();
}

// ---- what publishing reaches ----

RecordingAccount& RecordingPublication::account()
{
    return host().account();
}

const RecordingLibrary& RecordingPublication::library() const
{
    return host().library();
}

const RecordingCloudLibrary& RecordingPublication::cloudLibrary() const
{
    return host().cloudLibrary();
}

RecordingPublishingHost::Situation RecordingPublication::situation() const
{
    // Unlike the accessors around it, this works without a host, which then counts as idle with no
    // Studio rendering or editing.
    return {.sharingID = m_sharingID,
            .processingID = m_processingID,
            .processingProgress = m_processingProgress,
            .exportingIDs = exportingIDs(),
            .studioRendering = m_host && m_host->studioRendering(),
            .studioEditing = m_host && m_host->studioEditing(),
            .idle = !m_host || m_host->isIdle(),
            .terminating = m_activity.holds(RecordingActivity::Kind::terminating),
            .accountCleanup = m_activity.holds(RecordingActivity::Kind::accountCleanup)};
}

MediaJobs& RecordingPublication::mediaJobs()
{
    return host().mediaJobs();
}

RecordingMediaServices* RecordingPublication::media()
{
    return host().media();
}

void RecordingPublication::apply(RecordingPublicationOutcome outcome)
{
    const QPointer<RecordingPublication> self(this);
    if (m_host) {
        Host& page = *m_host;
        // A change to an empty value still gets here and clears the sentence, while an untouched
        // field leaves it alone. Both sentences go before the write, so the write's own result can
        // replace them.
        if (outcome.error.changed())
            page.setError(*outcome.error);
        if (outcome.message.changed())
            page.setMessage(*outcome.message);
        if (outcome.write) {
            RecordingLibrary& library = page.library();
            for (VelmoRecording& changed : outcome.write->entries)
                for (VelmoRecording& entry : library.recordings)
                    if (entry.id == changed.id)
                        entry = std::move(changed);
            // The order protects the take: if persist() throws, its local files are not removed
            // and the done sentence is not shown.
            try {
                library.persist();
                if (outcome.write->removeFilesOf)
                    library.removePublishedTemporaryFiles(*outcome.write->removeFilesOf);
                if (outcome.write->done)
                    page.setMessage(outcome.write->done);
            } catch (...) {
                // Rethrowing leaves apply() at this point, so nothing further down is applied.
                if (outcome.write->throwsFailure)
                    throw;
                if (outcome.write->failure)
                    page.setError(outcome.write->failure);
            }
            // Also reached after a failure that was not rethrown, since the entries in memory have
            // been replaced by then.
            page.libraryChanged();
        }
        RecordingCloudLibrary& cloud = page.cloudLibrary();
        if (outcome.libraryError.changed())
            cloud.setError(*outcome.libraryError);
        if (outcome.published)
            cloud.insertPublished(*outcome.published);
        if (outcome.renamed)
            cloud.renameEntry(outcome.renamed->first, outcome.renamed->second);
        // Closing comes before opening, so one outcome can end the old preview and start the next
        // without closing the new one.
        if (outcome.closePreview)
            page.closePreview();
        if (outcome.openPreview)
            cloud.openPreview(*outcome.openPreview);
        if (outcome.previewFile)
            cloud.setPreviewFile(*outcome.previewFile);
        if (outcome.previewError)
            cloud.setPreviewError(*outcome.previewError);
        if (outcome.play)
            page.play(outcome.play->first, outcome.play->second);
        if (outcome.previewNext) {
            // The entry is copied because the outcome is gone when the timer fires. A different
            // generation by then means the library has moved on, and the preview is skipped; with
            // this object as context, destruction cancels the call too.
            const int generation = cloud.generation();
            QTimer::singleShot(0, this, [this, generation, entry = *outcome.previewNext] {
                if (m_host && m_host->cloudLibrary().generation() == generation
                    && !m_activity.holds(RecordingActivity::Kind::terminating))
                    startDetached(preview(entry));
            });
        }
    }
    // The calls above run page code that may destroy the publication, and everything below touches
    // its members.
    if (!self)
        return;
    if (outcome.lastShare.changed())
        setLastShare(outcome.lastShare->first, outcome.lastShare->second);
    // The id goes before the progress, because a new id clears the progress. With a new id and
    // 0.25 in one outcome, the reverse order would end with none.
    if (outcome.processingID.changed())
        setProcessingID(*outcome.processingID);
    if (outcome.processingProgress.changed())
        setProcessingProgress(*outcome.processingProgress);
    if (outcome.uploading.changed())
        setUploading(*outcome.uploading);
    if (outcome.exporting.changed())
        setExporting(outcome.exporting->first, outcome.exporting->second);
    // Letting go of the publication's holds is what tells a quit waiting for them to go on.
    if (outcome.sharingID.changed())
        setSharingID(*outcome.sharingID);
}

void RecordingPublication::setSharingID(std::optional<QUuid> id)
{
    m_sharingID = id;
    m_changes.request();
    Q_EMIT statusChanged();
    // Taken before the old hold goes, released last: a quit waiting for it goes on only once
    // the notch shows the take as it now is.
    if (id)
        m_sharing = m_activity.hold(RecordingActivity::Kind::sharing, *id);
    else
        m_sharing.release();
}

void RecordingPublication::setProcessingID(std::optional<QUuid> id)
{
    // Another conversion (or none) has not reported any progress yet.
    if (id != m_processingID)
        m_processingProgress.reset();
    m_processingID = id;
    m_changes.request();
    Q_EMIT statusChanged();
}

void RecordingPublication::setProcessingProgress(std::optional<double> fraction)
{
    // NaN becomes none, because it would pass through the clamp and never equal the stored value,
    // so each report would count as a change.
    if (fraction && std::isnan(*fraction))
        fraction.reset();
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    // Compared after clamping: 1.2 is stored as 1.0, and a following 1.3 also becomes 1.0 and asks
    // for no update.
    if (fraction == m_processingProgress)
        return;
    m_processingProgress = fraction;
    m_changes.request();
}

void RecordingPublication::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_changes.request();
    Q_EMIT statusChanged();
}

void RecordingPublication::forgetLastShare()
{
    // With nothing to forget, no change is announced.
    if (!m_lastShareLink && !m_lastShareExpiry)
        return;
    m_lastShareLink.reset();
    m_lastShareExpiry.reset();
    m_changes.request();
}

void RecordingPublication::setLastShare(QUrl link, QString expiry)
{
    m_lastShareLink = std::move(link);
    m_lastShareExpiry = std::move(expiry);
    m_changes.request();
}

void RecordingPublication::setExporting(const QUuid& id, bool exporting)
{
    if (exporting) {
        // Checked first because the hold is an argument, taken before emplace() could find the id
        // present. Repeated starts therefore share one hold, and one end releases it.
        if (!m_exporting.contains(id))
            m_exporting.emplace(id, m_activity.hold(RecordingActivity::Kind::exporting, id));
    } else if (const auto found = m_exporting.find(id); found != m_exporting.end()) {
        // The hold is moved out and its entry erased before the release, so whatever the release
        // sets going no longer finds the id among the exports.
        RecordingActivity::Hold hold = std::move(found->second);
        m_exporting.erase(found);
        hold.release();
    }
    m_changes.request();
}

std::vector<QUuid> RecordingPublication::exportingIDs() const
{
    // The ids come in the map's key order, not the order in which the exports began.
    std::vector<QUuid> ids;
    for (const auto& [id, hold] : m_exporting)
        ids.push_back(id);
    return ids;
}

} // namespace velmo

#include "moc_RecordingPublication.cpp"
