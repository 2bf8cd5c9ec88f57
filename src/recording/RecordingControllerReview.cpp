// The recording controller's review of a local take in the page's player, the cloud cards'
// pictures, and what leaving the recordings page does to the player and the Studio draft.
#include "RecordingController.h"

#include "RecordingAccount.h"
#include "RecordingError.h"
#include "RecordingMediaCall.h"
#include "RecordingMediaServices.h"
#include "RecordingReviewText.h"
#include "RecordingShareText.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// What a failed preparation says after the review's own prefix.
QString preparationFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& failure) {
        return failure.errorDescription();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return RecordingShareText::noPlaybackExport;
    }
}

} // namespace

// ---- the local review ----

void RecordingController::previewLocal(const QUuid& id)
{
    // A take of another account is not this page's to show: nothing changes, not even what is
    // open now.
    const std::vector<VelmoRecording> pending = pendingRecordings();
    const auto found =
        std::find_if(pending.begin(), pending.end(), [&](const VelmoRecording& entry) { return entry.id == id; });
    if (found == pending.end())
        return;
    const VelmoRecording entry = *found;
    closePreview();
    m_cloudLibrary.openLocalPreview(id);
    m_library.selectedID = id;
    publish();
    const QString path = m_library.pathOf(entry.filename);
    if (!VelmoRecording::safeFilename(entry.filename) || !m_files.isRegularFile(path)) {
        m_cloudLibrary.setPreviewError(RecordingReviewText::missing);
        return;
    }
    // Only this review's own failure counts: one that arrives after it was closed or replaced
    // (its token or its take no longer current) leaves the newer review alone.
    const quint64 token = m_cloudLibrary.previewGeneration();
    m_playbackObservation = connect(&m_player, &RecordingPlayer::statusChanged, this, [this, token, id] {
        if (m_player.status() != RecordingPlayer::Status::failed)
            return;
        // Taken on the next turn, outside the player's own report.
        QMetaObject::invokeMethod(
            this,
            [this, token, id] {
                if (m_cloudLibrary.previewGeneration() != token || m_cloudLibrary.localPreviewID() != id
                    || m_player.status() != RecordingPlayer::Status::failed)
                    return;
                m_player.pause();
                m_player.close();
                m_cloudLibrary.setPreviewError(RecordingReviewText::cannotOpen);
                publish();
            },
            Qt::QueuedConnection);
    });
    m_player.openMovie(path, RecordingReviewText::cannotOpen);
}

QCoro::Task<> RecordingController::prepareLocalPreview(QUuid id)
{
    const QPointer<RecordingController> self(this);
    const Outcome<void> prepared = co_await awaitOutcome(m_publication.prepareMP4(id));
    if (!self)
        co_return;
    if (!prepared) {
        // The review stays as it was: the player, or the failure in its place.
        setError(RecordingReviewText::preparePrefix + preparationFailure(prepared.error()));
        co_return;
    }
    previewLocal(id);
}

void RecordingController::leaveRecordingsView()
{
    flushStudioDraft();
    // The Studio editor finds its draft and player as it left them.
    if (studioEditingID())
        pausePlayer();
    else
        closePreview();
}

// ---- the cloud cards' pictures ----

QString RecordingController::thumbnailFileName()
{
    return QStringLiteral(".cloud-thumbnail-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4");
}

double RecordingController::thumbnailTime(double duration)
{
    const double seconds = std::isfinite(duration) ? std::clamp(duration * 0.5, 0.0, 0.1) : 0.1;
    // On a 600-a-second scale, as the time is asked for.
    return std::round(seconds * 600.0) / 600.0;
}

QCoro::Task<> RecordingController::loadThumbnail(CloudRecording recording)
{
    if (recording.status != QLatin1String("ready"))
        co_return;
    const QUuid id = recording.id;
    if (!m_cloudLibrary.beginThumbnail(id))
        co_return;
    const int generation = m_cloudLibrary.generation();
    const auto load = std::make_shared<ThumbnailLoad>();
    m_thumbnailLoads[id] = load;
    const QPointer<RecordingController> self(this);
    const std::optional<QImage> image = co_await fetchThumbnail(std::move(recording), load);
    if (!self)
        co_return;
    // Cancelled meanwhile (the card left, the account changed): the canceller has let go of it.
    const auto current = m_thumbnailLoads.find(id);
    if (current == m_thumbnailLoads.end() || current->second != load)
        co_return;
    m_thumbnailLoads.erase(current);
    // A picture of an older library never shows in a newer one.
    if (image && m_cloudLibrary.generation() == generation)
        m_cloudLibrary.storeThumbnail(id, *image);
    m_cloudLibrary.endThumbnail(id);
}

QCoro::Task<std::optional<QImage>> RecordingController::fetchThumbnail(CloudRecording recording,
                                                                       std::shared_ptr<ThumbnailLoad> load)
{
    // Every failure here is silent: the card stays without a picture until it asks again.
    const std::shared_ptr<RecordingCloudServing> service = m_cloudLibrary.service();
    if (!service || !m_media)
        co_return std::nullopt;
    const QPointer<RecordingController> self(this);
    const std::stop_token stop = load->stop.get_token();
    const QUuid id = recording.id;
    RecordingAccount& account = m_account;
    const auto address = [&]() -> QCoro::Task<QUrl> {
        const RecordingAccount::Identity identity = co_await account.recordingIdentity();
        co_return co_await service->play(id, identity.token);
    };
    const Outcome<QUrl> signed_ = co_await awaitOutcome(address());
    if (!self || stop.stop_requested() || !signed_)
        co_return std::nullopt;
    const double seconds = thumbnailTime(recording.duration);
    // The start of the file first; the whole of it (within the sharing limit) when the start
    // does not give the picture.
    for (const qint64 bytes : {thumbnailPartBytes, qint64(0)}) {
        const QString path = m_library.pathOf(thumbnailFileName());
        const Outcome<bool> fetched = co_await awaitOutcome(service->downloadStart(signed_.value(), path, bytes, stop));
        if (!self || stop.stop_requested() || !fetched) {
            QFile::remove(path);
            co_return std::nullopt;
        }
        const bool whole = fetched.value();
        std::optional<QImage> image = co_await decodeThumbnail(id, path, seconds, !whole);
        QFile::remove(path);
        if (!self || stop.stop_requested())
            co_return std::nullopt;
        if (image || whole)
            co_return image;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QImage>> RecordingController::decodeThumbnail(QUuid id, QString path, double seconds,
                                                                        bool partial)
{
    RecordingMediaServices* const media = m_media;
    const auto decoded = std::make_shared<SharedFlight<MediaOutcome<QImage>>>();
    const MediaJob* job = startMediaCall<QImage>(
        *m_mediaJobs, id, MediaJobKind::thumbnail,
        [media, path, seconds, partial](std::stop_token stop, const MediaProgress&) {
            return media->thumbnail(path, seconds, thumbnailBound(), partial, std::move(stop));
        },
        [decoded](MediaOutcome<QImage> outcome) { decoded->succeed(std::move(outcome)); });
    if (!job)
        co_return std::nullopt;
    co_await decoded->wait();
    const MediaOutcome<QImage>& outcome = decoded->value();
    if (!outcome || outcome.value->isNull())
        co_return std::nullopt;
    co_return *outcome.value;
}

void RecordingController::cancelThumbnail(const QUuid& id)
{
    if (const auto found = m_thumbnailLoads.find(id); found != m_thumbnailLoads.end()) {
        found->second->stop.request_stop();
        m_thumbnailLoads.erase(found);
        m_mediaJobs->cancel(id, MediaJobKind::thumbnail);
    }
    m_cloudLibrary.endThumbnail(id);
}

void RecordingController::cancelThumbnails()
{
    for (const auto& [id, load] : std::exchange(m_thumbnailLoads, {})) {
        load->stop.request_stop();
        m_mediaJobs->cancel(id, MediaJobKind::thumbnail);
    }
}

} // namespace velmo
