#include "RecordingReview.h"

#include "RecordingAccount.h"
#include "RecordingCloudLibrary.h"
#include "RecordingError.h"
#include "RecordingLibrary.h"
#include "RecordingPlayer.h"
#include "RecordingPublication.h"
#include "RecordingReviewText.h"
#include "RecordingShareText.h"
#include "RecordingStatus.h"
#include "RecordingStudioSession.h"
#include "RecordingTake.h"

#include "common/AsyncOutcome.h"
#include "media/MediaJobs.h"
#include "platform/FileRevealer.h"
#include "platform/FileSystem.h"

#include <QPointer>

#include <algorithm>

namespace velmo {

QString RecordingReview::recoveryCopyMissingMessage()
{
    return QStringLiteral("This recovery file is no longer on this computer. Check Trash or your backup.");
}

RecordingReview::RecordingReview(Host& host, Parts parts, Services services, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_parts(parts)
    , m_services(services)
{}

RecordingReview::~RecordingReview()
{
    disconnect(m_playbackObservation);
}

std::vector<VelmoRecording> RecordingReview::pendingRecordings() const
{
    std::vector<VelmoRecording> pending;
    const std::optional<QUuid> user = m_parts.account.userID();
    for (const VelmoRecording& entry : m_parts.library.recordings)
        if (RecordingLibrary::belongsTo(entry, user))
            pending.push_back(entry);
    return pending;
}

bool RecordingReview::hasPendingRecordings() const
{
    const std::optional<QUuid> user = m_parts.account.userID();
    return std::any_of(m_parts.library.recordings.begin(), m_parts.library.recordings.end(),
                       [&](const VelmoRecording& entry) { return RecordingLibrary::belongsTo(entry, user); });
}

void RecordingReview::stopWatching()
{
    disconnect(m_playbackObservation);
}

void RecordingReview::previewLocal(const QUuid& id)
{
    // A take of another account is not this page's to show: nothing changes, not even what is
    // open now.
    const std::vector<VelmoRecording> pending = pendingRecordings();
    const auto found =
        std::find_if(pending.begin(), pending.end(), [&](const VelmoRecording& entry) { return entry.id == id; });
    if (found == pending.end())
        return;
    const VelmoRecording entry = *found;
    m_host.closePreview();
    RecordingCloudLibrary& cloud = m_parts.cloud;
    RecordingPlayer& player = m_parts.player;
    cloud.openLocalPreview(id);
    m_parts.library.selectedID = id;
    m_changes.request();
    const QString path = m_parts.library.pathOf(entry.filename);
    if (!VelmoRecording::safeFilename(entry.filename) || !m_services.files.isRegularFile(path)) {
        // Only a file that is not there is "no longer on this computer".
        const bool there = VelmoRecording::safeFilename(entry.filename) && m_services.files.exists(path);
        cloud.setPreviewError(there ? RecordingReviewText::notAMovie : RecordingReviewText::missing);
        // Something else under its name (a FIFO, a link, a folder) sets the take aside,
        // named with the folder that holds its files; it stays listed and nothing is opened.
        if (there)
            m_parts.status.setError(m_parts.library.setAsideUnsafeFiles(id, m_parts.library.directory()));
        return;
    }
    // Only this review's own failure counts: one that arrives after it was closed or replaced
    // (its token or its take no longer current) leaves the newer review alone.
    const quint64 token = cloud.previewGeneration();
    m_playbackObservation = connect(&player, &RecordingPlayer::statusChanged, this, [this, token, id] {
        if (m_parts.player.status() != RecordingPlayer::Status::failed)
            return;
        // Taken on the next turn, outside the player's own report.
        QMetaObject::invokeMethod(
            this,
            [this, token, id] {
                RecordingCloudLibrary& cloud = m_parts.cloud;
                RecordingPlayer& player = m_parts.player;
                if (cloud.previewGeneration() != token || cloud.localPreviewID() != id
                    || player.status() != RecordingPlayer::Status::failed)
                    return;
                player.pause();
                player.close();
                cloud.setPreviewError(RecordingReviewText::cannotOpen);
                m_changes.request();
            },
            Qt::QueuedConnection);
    });
    player.openMovie(path, RecordingReviewText::cannotOpen);
}

QCoro::Task<> RecordingReview::prepareLocalPreview(QUuid id)
{
    const QPointer<RecordingReview> self(this);
    const Outcome<void> prepared = co_await awaitOutcome(m_parts.publication.prepareMP4(id));
    if (!self)
        co_return;
    if (!prepared) {
        // The review stays as it was: the player, or the failure in its place.
        QString why = sentenceOf(prepared.error(), RecordingShareText::noPlaybackExport);
        // A movie or Studio file that is not the take's own sets the take aside, named with
        // the folder that holds its files.
        try {
            std::rethrow_exception(prepared.error());
        } catch (const std::exception& failure) {
            if (RecordingLibrary::isUnsafeFileFailure(failure))
                why = m_parts.library.setAsideUnsafeFiles(id, m_parts.library.directory());
        } catch (...) {}
        m_parts.status.setError(RecordingReviewText::preparePrefix + why);
        co_return;
    }
    previewLocal(id);
}

void RecordingReview::trash(const VelmoRecording& recording)
{
    const QUuid id = recording.id;
    const std::vector<QUuid> exporting = m_parts.publication.exportingIDs();
    if (m_parts.publication.sharingID() == id || std::find(exporting.begin(), exporting.end(), id) != exporting.end()
        || m_parts.take.recordingID() == id || m_parts.studio.rendering())
        return;
    try {
        m_parts.library.trash(id);
    } catch (const RecordingError& failure) {
        // The Trash's own refusal, said with the folder that keeps the files.
        m_parts.status.setError(failure.errorDescription());
        return;
    } catch (const std::exception&) {
        m_parts.status.setError(RecordingLibrary::trashMessage());
        return;
    }
    // What still reads its files (a still, the player) lets go of them.
    m_services.jobs.cancel(id);
    if (m_parts.cloud.localPreviewID() == id || m_parts.studio.editingID() == id)
        m_host.closePreview();
    m_changes.request();
}

void RecordingReview::showRecoveryCopy(const VelmoRecording& recording)
{
    const QString path = m_parts.library.pathOf(recording.filename);
    if (!VelmoRecording::safeFilename(recording.filename) || !m_services.files.exists(path)) {
        m_parts.status.setError(recoveryCopyMissingMessage());
        return;
    }
    if (m_services.revealer)
        m_services.revealer->reveal(path);
}

} // namespace velmo

#include "moc_RecordingReview.cpp"
