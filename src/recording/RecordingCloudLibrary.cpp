/*
 * Keeps the account's cloud recordings, the open preview and the pictures on the cards, and asks
 * m_changes to announce what changed. Requests and decoding may end after the library is gone or
 * its content has moved on, so results are stored after checking a QPointer and then a counter or
 * the load object they belong to. A card's picture passes from loadThumbnail through a play
 * address, a temporary download and a media job, and the temporary file is removed afterwards.
 */
#include "RecordingCloudLibrary.h"

#include "RecordingAccount.h"
#include "RecordingMediaCall.h"
#include "RecordingMediaServices.h"

#include "common/AsyncOutcome.h"
#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "media/MediaJobs.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo {

RecordingCloudLibrary::RecordingCloudLibrary(RecordingAccount& account, std::shared_ptr<RecordingCloudServing> service,
                                             QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_service(std::move(service))
{}

QString RecordingCloudLibrary::describe(const std::exception_ptr& failure) const
{
    // The cloud's failures and ours carry their sentence.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        // Anything not derived from std::exception is described as the account's "unavailable"
        // failure. That failure must itself derive from std::exception, or this call would recurse
        // without end.
        return describe(m_account.failure(RecordingAccount::Failure::unavailable));
    }
}

QCoro::Task<> RecordingCloudLibrary::load()
{
    const QPointer<RecordingCloudLibrary> self(this);
    // Two counters decide whether the answer still counts: m_request moves with a newer load or a
    // published entry, m_generation with an account change. If load A holds request 5 and load B
    // then takes 6, A's list and error are dropped when it returns, and the loading flag stays up
    // until B ends.
    const quint64 request = ++m_request;
    const int generation = m_generation;
    m_loading = true;
    m_error.reset();
    m_changes.request();
    const Outcome<std::vector<CloudRecording>> listed = co_await awaitOutcome(fetch());
    if (!self)
        co_return;
    if (request == m_request && generation == m_generation) {
        if (listed) {
            m_list = listed.value();
        } else {
            m_account.reportAuthenticationFailure(listed.error());
            m_error = describe(listed.error());
        }
    }
    // The generation is left out here on purpose: accountChanged() does not clear the flag, so the
    // latest load must do so even when its list was refused.
    if (request == m_request)
        m_loading = false;
    m_changes.request();
}

QCoro::Task<std::vector<CloudRecording>> RecordingCloudLibrary::fetch()
{
    // Thrown inside the coroutine, so load() receives it as a failed outcome and shows its
    // sentence like a failure of the request.
    if (!m_service)
        std::rethrow_exception(m_account.failure(RecordingAccount::Failure::notConfigured));
    // Held for the whole request: the library may go while it runs.
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const RecordingAccount::Identity identity = co_await m_account.recordingIdentity();
    co_return co_await service->list(identity.token);
}

// Cancelling comes first because it needs the map of running loads. The loading marks are cleared
// here since cancelThumbnails() leaves them, and the new generation keeps a list requested for the
// previous account out of the emptied library.
void RecordingCloudLibrary::accountChanged()
{
    cancelThumbnails();
    ++m_generation;
    m_list.clear();
    m_thumbnails.clear();
    m_thumbnailLoading.clear();
    m_changes.request();
}

void RecordingCloudLibrary::closePreview()
{
    // The exchange empties the stored name, so closing twice does not try to remove the file
    // again.
    if (!m_previewFile.isEmpty())
        QFile::remove(std::exchange(m_previewFile, QString()));
    ++m_previewGeneration;
    m_preview.reset();
    m_localPreviewID.reset();
    m_previewError.reset();
    m_changes.request();
}

void RecordingCloudLibrary::insertPublished(CloudRecording entry)
{
    // Outdates a running load, whose list may have been made before this recording existed and
    // would drop it again. That load will then no longer clear the loading flag, so it is cleared
    // here.
    ++m_request;
    m_loading = false;
    m_error.reset();
    // Publishing an id that is already listed replaces its entry and moves it to the front instead
    // of showing it twice.
    std::erase_if(m_list, [&](const CloudRecording& r) { return r.id == entry.id; });
    m_list.insert(m_list.begin(), std::move(entry));
    m_changes.request();
}

void RecordingCloudLibrary::renameEntry(const QUuid& id, const QString& title)
{
    for (CloudRecording& entry : m_list)
        if (entry.id == id)
            entry.title = title;
    // The preview holds its own copy of the entry, so renaming the list alone would leave the old
    // title in it.
    if (m_preview && m_preview->id == id)
        m_preview->title = title;
    m_changes.request();
}

void RecordingCloudLibrary::setError(std::optional<QString> sentence)
{
    m_error = std::move(sentence);
    m_changes.request();
}

void RecordingCloudLibrary::openPreview(CloudRecording entry)
{
    m_preview = std::move(entry);
    m_changes.request();
}

void RecordingCloudLibrary::openLocalPreview(const QUuid& id)
{
    m_localPreviewID = id;
    m_changes.request();
}

// Claims the loading of one picture: false when it is already stored or being loaded. A caller
// that gets true must end with endThumbnail(), or the card could not ask again.
bool RecordingCloudLibrary::beginThumbnail(const QUuid& id)
{
    if (m_thumbnails.count(id) || !m_thumbnailLoading.insert(id).second)
        return false;
    m_changes.request();
    return true;
}

void RecordingCloudLibrary::endThumbnail(const QUuid& id)
{
    if (m_thumbnailLoading.erase(id))
        m_changes.request();
}

void RecordingCloudLibrary::storeThumbnail(const QUuid& id, QImage image)
{
    m_thumbnails[id] = std::move(image);
    m_changes.request();
}

void RecordingCloudLibrary::setPreviewError(std::optional<QString> sentence)
{
    m_previewError = std::move(sentence);
    m_changes.request();
}

// ---- the cards' pictures ----

QString RecordingCloudLibrary::thumbnailFileName()
{
    return QStringLiteral(".cloud-thumbnail-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4");
}

double RecordingCloudLibrary::thumbnailTime(double duration)
{
    // Half the duration, at most a tenth of a second: 10 s gives 0.1, 0.05 s gives 0.025 (15/600).
    // A negative duration gives 0, and one that is infinite or not a number gives 0.1.
    const double seconds = std::isfinite(duration) ? std::clamp(duration * 0.5, 0.0, 0.1) : 0.1;
    // On a 600-a-second scale, as the time is asked for.
    return std::round(seconds * 600.0) / 600.0;
}

// Both pointers are borrowed and must stay valid while pictures load. Until this is called, or
// with null media, fetchThumbnail() yields no picture.
void RecordingCloudLibrary::attachThumbnails(RecordingMediaServices* media, MediaJobs& jobs, QString directory)
{
    m_media = media;
    m_mediaJobs = &jobs;
    m_directory = std::move(directory);
}

QCoro::Task<> RecordingCloudLibrary::loadThumbnail(CloudRecording recording)
{
    if (recording.status != QLatin1String("ready"))
        co_return;
    const QUuid id = recording.id;
    if (!beginThumbnail(id))
        co_return;
    const int generation = m_generation;
    const auto load = std::make_shared<ThumbnailLoad>();
    // Registered before the wait so that cancelThumbnail() can find it. The object also tells this
    // load from a later one of the same id: if the card leaves and returns, the map holds the new
    // load, and the old one stops below without touching the new one's mark.
    m_thumbnailLoads[id] = load;
    const QPointer<RecordingCloudLibrary> self(this);
    const std::optional<QImage> image = co_await fetchThumbnail(std::move(recording), load);
    if (!self)
        co_return;
    // Cancelled meanwhile (the card left, the account changed): the canceller has let go of it.
    const auto current = m_thumbnailLoads.find(id);
    if (current == m_thumbnailLoads.end() || current->second != load)
        co_return;
    m_thumbnailLoads.erase(current);
    // A picture of an older library never shows in a newer one.
    if (image && m_generation == generation)
        storeThumbnail(id, *image);
    // Reached without a picture too, which lets the card ask again.
    endThumbnail(id);
}

QCoro::Task<std::optional<QImage>> RecordingCloudLibrary::fetchThumbnail(CloudRecording recording,
                                                                         std::shared_ptr<ThumbnailLoad> load)
{
    // Every failure here is silent: the card stays without a picture until it asks again.
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    if (!service || !m_media || !m_mediaJobs)
        co_return std::nullopt;
    const QPointer<RecordingCloudLibrary> self(this);
    const std::stop_token stop = load->stop.get_token();
    const QUuid id = recording.id;
    // A local reference, so that the nested coroutine does not reach through the library, which
    // may go while the identity is awaited.
    RecordingAccount& account = m_account;
    // Named rather than called in place: the coroutine reads its captures through this closure,
    // which must live until the await ends.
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
        const QString path = m_directory + QLatin1Char('/') + thumbnailFileName();
        const Outcome<bool> fetched = co_await awaitOutcome(service->downloadStart(signed_.value(), path, bytes, stop));
        if (!self || stop.stop_requested() || !fetched) {
            // The path is a local copy, so a partial download is removed even when the library has
            // gone.
            QFile::remove(path);
            co_return std::nullopt;
        }
        const bool whole = fetched.value();
        std::optional<QImage> image = co_await decodeThumbnail(id, path, seconds, !whole);
        QFile::remove(path);
        if (!self || stop.stop_requested())
            co_return std::nullopt;
        // A file that fitted in the first part is already whole, so a failed decode ends here
        // instead of downloading the same bytes again.
        if (image || whole)
            co_return image;
    }
    co_return std::nullopt;
}

// Turns the media job's callback into something to await. Members are read before the wait and the
// shared flight alone after it, so the library may go while the job runs.
QCoro::Task<std::optional<QImage>> RecordingCloudLibrary::decodeThumbnail(QUuid id, QString path, double seconds,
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

void RecordingCloudLibrary::cancelThumbnail(const QUuid& id)
{
    // The token stops the download and the job's cancel stops the decoding, whichever is under
    // way. Once its entry is erased, loadThumbnail() returns without ending the mark, so that is
    // done here.
    if (const auto found = m_thumbnailLoads.find(id); found != m_thumbnailLoads.end()) {
        found->second->stop.request_stop();
        m_thumbnailLoads.erase(found);
        if (m_mediaJobs)
            m_mediaJobs->cancel(id, MediaJobKind::thumbnail);
    }
    endThumbnail(id);
}

void RecordingCloudLibrary::cancelThumbnails()
{
    // The map is emptied before anything is stopped, so code that runs in answer to a stop cannot
    // disturb this loop.
    for (const auto& [id, load] : std::exchange(m_thumbnailLoads, {})) {
        load->stop.request_stop();
        if (m_mediaJobs)
            m_mediaJobs->cancel(id, MediaJobKind::thumbnail);
    }
}

} // namespace velmo

#include "moc_RecordingCloudLibrary.cpp"
