#include "RecordingPublisher.h"

#include "RecordingCloudService.h"
#include "RecordingCloudText.h"
#include "RecordingMP4Preparation.h"

#include "common/AsyncOutcome.h"
#include "common/InternetDate.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/Pasteboard.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace velmo {

namespace {

// Ends a publication however it ends: the upload is over, the take is no longer being shared,
// and a quit waiting for it may go on.
class PublicationEnd {
public:
    explicit PublicationEnd(RecordingController& controller) : m_controller(&controller) {}
    ~PublicationEnd()
    {
        if (!m_controller)
            return;
        m_controller->setUploading(false);
        m_controller->setSharingID(std::nullopt);
        m_controller->resumeTerminationIfIdle();
    }
    PublicationEnd(const PublicationEnd&) = delete;
    PublicationEnd& operator=(const PublicationEnd&) = delete;

private:
    QPointer<RecordingController> m_controller;
};

} // namespace

RecordingPublisher::RecordingPublisher(std::shared_ptr<RecordingCloudServing> service,
                                       std::shared_ptr<Pasteboard> pasteboard, const Clock& clock)
    : m_service(std::move(service))
    , m_pasteboard(std::move(pasteboard))
    , m_clock(clock)
{}

Date RecordingPublisher::now() const
{
    return m_clock.now();
}

QString RecordingPublisher::previewFileName()
{
    return QStringLiteral(".cloud-preview-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4");
}

QString RecordingPublisher::titleRule(const QString& title)
{
    const QString trimmed = title.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == longestTitle)
            return trimmed.left(graphemes.position());
    }
    return trimmed;
}

VelmoRecording* RecordingPublisher::pendingTake(const QUuid& id) const
{
    if (!m_controller)
        return nullptr;
    for (VelmoRecording& entry : m_controller->library().recordings)
        if (entry.id == id)
            return RecordingLibrary::belongsTo(entry, m_controller->account().userID()) ? &entry : nullptr;
    return nullptr;
}

QString RecordingPublisher::describe(const std::exception_ptr& failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecordingError& error) {
        return error.errorDescription();
    } catch (const MediaJob::Cancelled&) {
        return RecordingCloudText::cancelled;
    } catch (const HttpTransportError& error) {
        if (error.kind() == HttpTransportError::Kind::cancelled)
            return RecordingCloudText::cancelled;
        // No answer: the cloud's own sentence for a cloud it cannot reach.
        if (m_controller)
            return describe(m_controller->account().failure(RecordingAccount::Failure::unavailable));
        return QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        if (m_controller)
            return describe(m_controller->account().failure(RecordingAccount::Failure::unavailable));
        return RecordingCloudText::cancelled;
    }
}

void RecordingPublisher::copyText(const QString& text)
{
    if (!m_pasteboard)
        return;
    m_pasteboard->clearContents();
    PasteboardItem item;
    item.strings.emplace_back(Pasteboard::stringType, text);
    m_pasteboard->writeObjects({item});
}

QCoro::Task<> RecordingPublisher::prepareMP4(QUuid id)
{
    if (m_controller)
        co_await RecordingMP4Preparation::run(*m_controller, id);
}

// ---- publishing a take ----

QCoro::Task<> RecordingPublisher::uploadToPortal(QUuid id)
{
    const QPointer<RecordingController> controller = m_controller;
    if (!controller)
        co_return;
    // One publication at a time, and none of a take the Studio is working on.
    if (controller->sharingID() || controller->studioRendering() || controller->studioEditingID())
        co_return;
    const VelmoRecording* take = pendingTake(id);
    if (!take)
        co_return;
    RecordingLibrary& library = controller->library();
    if (library.studioRecoveryBlockedIDs.count(id)) {
        controller->setError(RecordingCloudText::studioBlocked);
        co_return;
    }
    if (take->cloudPublicationConfirmed.value_or(false)) {
        retryCleanup(id);
        co_return;
    }
    if (QFile::exists(RecordingLibrary::studioDirectory(library.pathOf(take->filename)) + QStringLiteral("/draft.json"))) {
        controller->setError(RecordingCloudText::unsavedStudioEdits);
        co_return;
    }

    controller->setSharingID(id);
    controller->setError(std::nullopt);
    controller->showMessage(std::nullopt);
    const int generation = controller->cloudRecordings().generation();
    const PublicationEnd end(*controller);
    Stage stage = Stage::preparing;
    const Outcome<std::optional<PublishedRecording>> outcome =
        co_await awaitOutcome(publishSteps(id, generation, stage));
    if (!controller)
        co_return;
    if (outcome) {
        if (outcome.value())
            finishPublication(id, generation, *outcome.value());
        co_return;
    }
    // Another account's publication shows nothing here.
    if (controller->cloudRecordings().generation() != generation)
        co_return;
    controller->account().reportAuthenticationFailure(outcome.error());
    controller->showMessage(std::nullopt);
    const QString prefix = stage == Stage::preparing ? RecordingCloudText::preparingPrefix
                                                     : RecordingCloudText::uploadPrefix;
    controller->setError(prefix + RecordingCloudText::recoverySafe + describe(outcome.error()));
}

QCoro::Task<std::optional<PublishedRecording>> RecordingPublisher::publishSteps(QUuid id, int generation, Stage& stage)
{
    const QPointer<RecordingController> controller = m_controller;
    // Held for the whole publication: the publisher may be replaced while it runs.
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    if (!service)
        std::rethrow_exception(controller->account().failure(RecordingAccount::Failure::notConfigured));
    const RecordingAccount::Identity identity = co_await controller->account().recordingIdentity();
    if (!controller)
        co_return std::nullopt;
    const VelmoRecording* take = controller->library().find(id);
    if (!take)
        co_return std::nullopt;
    if (take->cloudAccountID && take->cloudAccountID->toLower() != identity.userID.toLower())
        throw RecordingError(RecordingCloudText::otherAccount);

    co_await controller->prepareMP4(id);
    if (!controller)
        co_return std::nullopt;
    if (controller->cloudRecordings().generation() != generation || controller->accountCleanup())
        throw RecordingError(RecordingCloudText::accountChanged);
    VelmoRecording* stamped = nullptr;
    for (VelmoRecording& entry : controller->library().recordings)
        if (entry.id == id)
            stamped = &entry;
    if (!stamped)
        co_return std::nullopt;

    // The upload version: the take's own id the first time; a new one once the link of this
    // version has expired, so that the cloud makes a new entry and link.
    if (!stamped->uploadVersionID) {
        stamped->uploadVersionID = id;
        controller->library().persist();
    } else if (stamped->uploadVersionID == stamped->sharedRecordingID) {
        const std::optional<Date> expiry =
            stamped->localShareExpiry ? readInternetDate(*stamped->localShareExpiry) : std::nullopt;
        if (expiry && !(now() < *expiry)) {
            stamped->uploadVersionID = QUuid::createUuid();
            controller->library().persist();
        }
    }

    stage = Stage::uploading;
    controller->showMessage(RecordingCloudText::uploading);
    controller->setUploading(true);
    VelmoRecording version = *stamped;
    version.id = *stamped->uploadVersionID;
    const QString file = controller->library().pathOf(stamped->filename);
    co_return co_await service->publish(std::move(version), file, identity.token);
}

CloudRecording RecordingPublisher::publishedEntry(const PublishedRecording& published, const VelmoRecording& take)
{
    const PublishedRecording::Video& video = published.recording;
    CloudRecording entry;
    entry.id = video.id;
    entry.title = video.title.value_or(take.title);
    entry.duration = video.duration.value_or(take.duration);
    entry.status = QStringLiteral("ready");
    entry.createdAt = video.createdAt.value_or(internetDateText(take.createdAt));
    entry.expiresAt = video.expiresAt;
    entry.shareToken = video.shareToken.value_or(QFileInfo(published.shareURL.path()).fileName());
    entry.viewCount = 0;
    return entry;
}

void RecordingPublisher::finishPublication(QUuid id, int generation, const PublishedRecording& published)
{
    RecordingController& controller = *m_controller;
    const bool current = controller.cloudRecordings().generation() == generation;
    RecordingLibrary& library = controller.library();
    if (current) {
        const QString link = published.shareURL.toString(QUrl::FullyEncoded);
        controller.publication().setLastShare(published.shareURL, published.recording.expiresAt);
        copyText(link);
        controller.showMessage(RecordingCloudText::saved);
        const VelmoRecording* take = library.find(id);
        const CloudRecording entry = publishedEntry(published, take ? *take : VelmoRecording{});
        controller.cloudRecordings().insertPublished(entry);
        if (!controller.terminating() && !controller.accountCleanup()) {
            // Opened once this publication has ended and its files are gone.
            QTimer::singleShot(0, &controller, [controller = QPointer<RecordingController>(&controller), generation,
                                                entry] {
                if (controller && controller->cloudRecordings().generation() == generation && !controller->terminating())
                    startDetached(controller->preview(entry));
            });
        }
    }
    // Whatever the account now: the cloud has the take, so it is confirmed and its files go.
    VelmoRecording* take = nullptr;
    for (VelmoRecording& entry : library.recordings)
        if (entry.id == id)
            take = &entry;
    if (!take)
        return;
    take->sharedRecordingID = published.recording.id;
    take->localShareURL = published.shareURL.toString(QUrl::FullyEncoded);
    take->localShareExpiry = published.recording.expiresAt;
    take->cloudPublicationConfirmed = true;
    try {
        library.persist();
        library.removePublishedTemporaryFiles(id);
    } catch (...) {
        if (current)
            controller.setError(RecordingCloudText::cleanupAfterUpload);
    }
    controller.publish();
}

void RecordingPublisher::retryCleanup(QUuid id)
{
    const QPointer<RecordingController> controller = m_controller;
    if (!controller || controller->sharingID() || !controller->isIdle() || controller->studioRendering())
        return;
    const VelmoRecording* take = pendingTake(id);
    if (!take || !take->cloudPublicationConfirmed.value_or(false))
        return;
    controller->setError(std::nullopt);
    if (shareIsCurrent(*take))
        copyLocalShare(*take);
    try {
        controller->library().persist();
        controller->library().removePublishedTemporaryFiles(id);
        controller->showMessage(RecordingCloudText::cleanupDone);
    } catch (...) {
        controller->setError(RecordingCloudText::cleanupFailed);
    }
    controller->publish();
}

bool RecordingPublisher::shareIsCurrent(const VelmoRecording& take) const
{
    if (!m_controller || m_controller->library().studioRecoveryBlockedIDs.count(take.id))
        return false;
    if (!take.uploadVersionID || take.uploadVersionID != take.sharedRecordingID || !take.localShareURL)
        return false;
    const std::optional<Date> expiry = take.localShareExpiry ? readInternetDate(*take.localShareExpiry) : std::nullopt;
    return expiry && *expiry > now();
}

void RecordingPublisher::copyLocalShare(const VelmoRecording& take)
{
    if (!m_controller || !shareIsCurrent(take) || !take.localShareURL)
        return;
    copyText(*take.localShareURL);
    m_controller->showMessage(RecordingCloudText::linkCopied);
}

// ---- the library's operations on one entry ----

void RecordingPublisher::rename(QUuid id, QString title)
{
    const QPointer<RecordingController> controller = m_controller;
    if (!controller)
        return;
    VelmoRecording* take = nullptr;
    for (VelmoRecording& entry : controller->library().recordings)
        if (entry.id == id)
            take = &entry;
    const QString kept = titleRule(title);
    if (!take || kept.isEmpty())
        return;
    take->title = kept;
    try {
        controller->library().persist();
    } catch (...) {
        // The new title stays in memory.
        controller->setError(RecordingCloudText::titleNotSaved);
    }
    controller->publish();
}

QCoro::Task<> RecordingPublisher::renameCloud(CloudRecording recording, QString title)
{
    const QPointer<RecordingController> controller = m_controller;
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const QString kept = titleRule(title);
    if (!controller || kept.isEmpty() || kept == recording.title || !service)
        co_return;
    const int generation = controller->cloudRecordings().generation();
    const auto renamed = [&]() -> QCoro::Task<> {
        const RecordingAccount::Identity identity = co_await controller->account().recordingIdentity();
        co_await service->rename(recording.id, kept, identity.token);
    };
    const Outcome<void> outcome = co_await awaitOutcome(renamed());
    if (!controller)
        co_return;
    if (!outcome)
        controller->cloudRecordings().setError(describe(outcome.error()));
    else if (controller->cloudRecordings().generation() == generation)
        controller->cloudRecordings().renameEntry(recording.id, kept);
}

QCoro::Task<> RecordingPublisher::preview(CloudRecording recording)
{
    const QPointer<RecordingController> controller = m_controller;
    if (!controller)
        co_return;
    controller->closePreview();
    RecordingCloudLibrary& library = controller->cloudRecordings();
    library.openPreview(recording);
    const int generation = library.generation();
    const quint64 previewGeneration = library.previewGeneration();
    const auto current = [&] {
        return controller && controller->cloudRecordings().generation() == generation
               && controller->cloudRecordings().previewGeneration() == previewGeneration
               && controller->cloudRecordings().preview() && controller->cloudRecordings().preview()->id == recording.id;
    };
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const auto address = [&]() -> QCoro::Task<QUrl> {
        if (!service)
            std::rethrow_exception(controller->account().failure(RecordingAccount::Failure::notConfigured));
        const RecordingAccount::Identity identity = co_await controller->account().recordingIdentity();
        co_return co_await service->play(recording.id, identity.token);
    };
    const Outcome<QUrl> signed_ = co_await awaitOutcome(address());
    if (!current())
        co_return;
    if (!signed_) {
        controller->account().reportAuthenticationFailure(signed_.error());
        library.setPreviewError(describe(signed_.error()));
        co_return;
    }
    // Fetched into a private file of the recordings folder, which goes when the preview closes
    // (or at the next start, after a crash).
    const QString path = controller->library().pathOf(previewFileName());
    library.setPreviewFile(path);
    const Outcome<void> fetched = co_await awaitOutcome(service->download(signed_.value(), path));
    if (!current()) {
        if (!controller || controller->cloudRecordings().previewFile() != path)
            QFile::remove(path);
        co_return;
    }
    if (!fetched) {
        library.setPreviewError(RecordingCloudText::previewFailed);
        co_return;
    }
    controller->player().openMovie(path, RecordingCloudText::previewFailed);
}

void RecordingPublisher::copyLink(const CloudRecording& recording)
{
    if (!m_controller)
        return;
    const Date at = now();
    const std::optional<Date> expiry = recording.expiresAt ? readInternetDate(*recording.expiresAt) : std::nullopt;
    if (!(expiry.value_or(Date::distantPast()) > at))
        return;
    const QUrl link = RecordingCloudService::shareAddress(m_controller->account().website(), recording.shareToken);
    copyText(link.toString(QUrl::FullyEncoded));
    m_controller->showMessage(QStringLiteral("Link copied. ") + recording.expiryLabel(at) + QLatin1Char('.'));
}

QCoro::Task<> RecordingPublisher::deleteFromCloud(CloudRecording recording)
{
    const QPointer<RecordingController> controller = m_controller;
    if (!controller)
        co_return;
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    if (!service) {
        controller->cloudRecordings().setError(
            describe(controller->account().failure(RecordingAccount::Failure::notConfigured)));
        co_return;
    }
    const auto removed = [&]() -> QCoro::Task<> {
        const RecordingAccount::Identity identity = co_await controller->account().recordingIdentity();
        co_await service->remove(recording.id, identity.token);
    };
    const Outcome<void> outcome = co_await awaitOutcome(removed());
    if (!controller)
        co_return;
    if (!outcome) {
        controller->cloudRecordings().setError(describe(outcome.error()));
        co_return;
    }
    const std::optional<CloudRecording>& shown = controller->cloudRecordings().preview();
    if (shown && shown->id == recording.id)
        controller->closePreview();
    // A take published to the deleted entry is unpublished: a later upload makes a new entry.
    for (VelmoRecording& take : controller->library().recordings) {
        if (take.sharedRecordingID != recording.id)
            continue;
        take.sharedRecordingID.reset();
        take.localShareURL.reset();
        take.localShareExpiry.reset();
        take.uploadVersionID = QUuid::createUuid();
        take.cloudPublicationConfirmed.reset();
    }
    try {
        controller->library().persist();
    } catch (...) {
        controller->cloudRecordings().setError(describe(std::current_exception()));
        co_return;
    }
    controller->publish();
    co_await controller->loadLibrary();
}

} // namespace velmo
