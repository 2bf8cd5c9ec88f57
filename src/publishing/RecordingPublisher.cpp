/*
 * Takes a kept recording to the cloud and carries out the single-entry actions: renaming,
 * previewing, copying a link and deleting. Publishing runs from publish through publishSteps to
 * finishPublication, and describe turns whatever was thrown on the way into a sentence. Methods
 * read the current state through the host and return their changes as an outcome; the coroutines
 * also call apply midway when a change has to be in place before the next wait. A wait can outlive
 * the host or the signed-in account, so the host pointer is tested again after waiting, and
 * publish, renameCloud and preview compare the cloud library's generation with the one they
 * started under.
 */
#include "RecordingPublisher.h"

#include "RecordingCloudService.h"
#include "RecordingCloudText.h"
#include "RecordingMP4Preparation.h"

#include "cloud/VelmoCloudError.h"
#include "common/AsyncOutcome.h"
#include "common/InternetDate.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "media/MediaJobs.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/Pasteboard.h"
#include "recording/RecordingAccount.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingError.h"
#include "recording/RecordingLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace velmo {

namespace {

using Write = RecordingPublicationOutcome::LibraryWrite;

// An outcome that does nothing but write these entries. Callers pass throwsFailure as true where
// going on without the write would be wrong, as for the upload version, and false where the change
// may stand unwritten, as for a title.
RecordingPublicationOutcome writing(std::vector<VelmoRecording> entries, bool throwsFailure)
{
    RecordingPublicationOutcome outcome;
    outcome.write = Write{.entries = std::move(entries), .throwsFailure = throwsFailure};
    return outcome;
}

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

// A new UUID goes into each name, so a download still ending for a closed preview cannot write
// into the file of the next one.
QString RecordingPublisher::previewFileName()
{
    return QStringLiteral(".cloud-preview-") + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4");
}

// Counts graphemes, not UTF-16 units, so an emoji built from several code points counts once and
// is never cut in two. A title of 250 plain letters reaches count 200 at position 200 and keeps
// its first 200; one with fewer graphemes leaves the loop when toNextBoundary returns -1 and is
// kept whole. A blank title gives an empty string, which rename and renameCloud take as nothing to
// do.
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

// Returns a copy, so the caller's take stays usable when a later apply changes the library. An
// unknown id and a take of another account give the same empty result.
std::optional<VelmoRecording> RecordingPublisher::pendingTake(const QUuid& id) const
{
    if (!m_host)
        return std::nullopt;
    const VelmoRecording* entry = m_host->library().find(id);
    if (!entry || !RecordingLibrary::belongsTo(*entry, m_host->account().userID()))
        return std::nullopt;
    return *entry;
}

// Rethrows the stored exception to sort it by type. The first matching handler wins, so the
// std::exception one has to stay below the specific ones. The caller's noAnswer sentence serves
// for transport failures, an unavailable cloud and thrown values of unknown type.
QString RecordingPublisher::describe(const std::exception_ptr& failure, const QString& noAnswer) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const RecordingError& error) {
        return error.errorDescription();
    } catch (const MediaJob::Cancelled&) {
        return RecordingCloudText::cancelled;
    } catch (const HttpTransportError& error) {
        // A cancelled transfer reads the same as a cancelled media job, so the wording does not
        // depend on which step the stop reached.
        if (error.kind() == HttpTransportError::Kind::cancelled)
            return RecordingCloudText::cancelled;
        // No answer, a stalled transfer, or an answer that never ends. Recordings are never
        // retried by themselves, so this is never the workspace sync's promise to try again.
        return noAnswer;
    } catch (const VelmoCloudError& error) {
        if (error.code() == VelmoCloudError::Code::unavailable)
            return noAnswer;
        return error.localizedDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return noAnswer;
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

// Throws once quitting has begun, rather than returning, so that the caller does not take the
// preparation for done.
QCoro::Task<> RecordingPublisher::prepareMP4(QUuid id)
{
    if (m_quit.stop_requested())
        throw MediaJob::Cancelled();
    if (m_host)
        co_await RecordingMP4Preparation::run(*m_host, id);
}

void RecordingPublisher::stopForQuit()
{
    // Raised before the conversions are cancelled: a publication that resumes because its
    // conversion ended then finds the stop already set. The upload holds a token of this same
    // source.
    m_quit.request_stop();
    if (!m_host)
        return;
    // Converting a long take takes minutes: its capture stays, and the next start offers it
    // for Retry upload.
    for (const QUuid& id : m_host->situation().exportingIDs)
        m_host->mediaJobs().cancel(id, MediaJobKind::mp4Preparation);
}

// ---- publishing a take ----

QCoro::Task<RecordingPublicationOutcome> RecordingPublisher::publish(QUuid id)
{
    // A QPointer of its own, which turns null if the host is destroyed while this coroutine is
    // suspended; it is tested again after the wait below.
    const QPointer<RecordingPublishingHost> host = m_host;
    // Quitting now, the take stays as it is, to be published at the next start.
    if (!host || m_quit.stop_requested())
        co_return RecordingPublicationOutcome{};
    // One publication at a time, and none of a take the Studio is working on.
    const RecordingPublishingHost::Situation situation = host->situation();
    if (situation.sharingID || situation.studioRendering || situation.studioEditing)
        co_return RecordingPublicationOutcome{};
    const std::optional<VelmoRecording> take = pendingTake(id);
    if (!take)
        co_return RecordingPublicationOutcome{};
    const RecordingLibrary& library = host->library();
    if (library.studioRecoveryBlockedIDs.count(id))
        co_return RecordingPublicationOutcome{.error = RecordingCloudText::studioBlocked};
    // The cloud already has this take and only its local files are left, so publishing again
    // finishes the cleanup instead of uploading a second time.
    if (take->cloudPublicationConfirmed.value_or(false))
        co_return retryCleanup(id);
    // Checked before anything is marked as shared, so this refusal has no state to undo.
    if (QFile::exists(RecordingLibrary::studioDirectory(library.pathOf(take->filename))
                      + QStringLiteral("/draft.json")))
        co_return RecordingPublicationOutcome{.error = RecordingCloudText::unsavedStudioEdits};

    // Set before the first wait, so that a second publish arriving while this one is suspended
    // meets the sharingID check above. The sentences of an earlier attempt go at the same time.
    host->apply({.sharingID = id, .error = std::nullopt, .message = std::nullopt});
    const int generation = host->cloudLibrary().generation();
    // Lives in this coroutine's frame and is written by publishSteps through a reference. That
    // holds because the steps are awaited to their end right here.
    Stage stage = Stage::preparing;
    // awaitOutcome turns a thrown failure into a value, so success and failure both reach the
    // lines at the end that clear the sharing state.
    const Outcome<std::optional<PublishedRecording>> steps = co_await awaitOutcome(publishSteps(id, generation, stage));
    if (!host)
        co_return RecordingPublicationOutcome{};
    RecordingPublicationOutcome outcome;
    if (steps) {
        // An empty value without an error means that the take or the host went away during the
        // steps; only the sharing state is then left to clear.
        if (steps.value())
            outcome = finishPublication(id, generation, *steps.value());
    } else if (host->cloudLibrary().generation() == generation) {
        // Another account's publication shows nothing here.
        host->account().reportAuthenticationFailure(steps.error());
        outcome.message = std::nullopt;
        const QString prefix =
            stage == Stage::preparing ? RecordingCloudText::preparingPrefix : RecordingCloudText::uploadPrefix;
        // What to do is said once, and the take's copy is named as its row names it.
        const VelmoRecording* take = host->library().find(id);
        // The take is looked up again above because the steps may have changed the library since
        // the copy at the start was made.
        QString why = describe(steps.error(), RecordingCloudText::interruptedUpload);
        // A movie or Studio file that is not the take's own: the take is named, with the
        // folder that holds its files, and stays listed as it was.
        if (take && RecordingLibrary::isUnsafeFileSentence(why))
            why = RecordingLibrary::withFolder(RecordingLibrary::unsafeFilesMessage(take->title.simplified()),
                                               host->library().directory());
        outcome.error = RecordingCloudText::failedPublication(prefix, why, !take || take->isRecoverable);
    }
    // However it ended: the upload is over, and the take is no longer being shared.
    outcome.uploading = false;
    // Also done when the account has changed: a sharingID left behind would make each later
    // publish return at its first checks.
    outcome.sharingID = std::nullopt;
    co_return outcome;
}

// The part of a publication that waits: identity, MP4, version stamp, upload, in that order. It
// throws on failure and returns nothing when the take or the host is gone. Library pointers are
// not carried across a wait; the take is found again by its id after each one.
QCoro::Task<std::optional<PublishedRecording>> RecordingPublisher::publishSteps(QUuid id, int generation, Stage& stage)
{
    const QPointer<RecordingPublishingHost> host = m_host;
    // Held for the whole publication: the publisher may be replaced while it runs.
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    if (!service)
        std::rethrow_exception(host->account().failure(RecordingAccount::Failure::notConfigured));
    const RecordingAccount::Identity identity = co_await host->account().recordingIdentity();
    if (!host)
        co_return std::nullopt;
    const VelmoRecording* take = host->library().find(id);
    if (!take)
        co_return std::nullopt;
    // Ids are compared without regard to case, so "AB12" and "ab12" are the same account. A take
    // with no account id yet passes.
    if (take->cloudAccountID && take->cloudAccountID->toLower() != identity.userID.toLower())
        throw RecordingError(RecordingCloudText::otherAccount);

    // The token shares its state with m_quit, so a stop raised at any later moment shows in it,
    // during the upload too. The check that follows catches a stop raised while the identity was
    // being fetched.
    const std::stop_token quitting = m_quit.get_token();
    if (quitting.stop_requested())
        throw MediaJob::Cancelled();
    co_await RecordingMP4Preparation::run(*host, id);
    if (!host)
        co_return std::nullopt;
    // A conversion can take minutes, and the identity was read before it. Without this check the
    // take could be uploaded with the token of an account that is no longer signed in.
    if (host->cloudLibrary().generation() != generation || host->situation().accountCleanup)
        throw RecordingError(RecordingCloudText::accountChanged);
    const VelmoRecording* prepared = host->library().find(id);
    if (!prepared)
        co_return std::nullopt;
    // A copy, because the apply calls below may change the entry that the pointer refers to.
    VelmoRecording stamped = *prepared;

    // The upload version: the take's own id the first time; a new one once the link of this
    // version has expired, so that the cloud makes a new entry and link.
    if (!stamped.uploadVersionID) {
        // Written before the upload begins, and a failed write throws. A later attempt therefore
        // finds the same id in the library and sends the same version again.
        stamped.uploadVersionID = id;
        host->apply(writing({stamped}, true));
    } else if (stamped.uploadVersionID == stamped.sharedRecordingID) {
        // Equal ids mean that this version has been published once already. When they differ, its
        // upload never finished, and the id is kept so that the next attempt goes on with it.
        const std::optional<Date> expiry =
            stamped.localShareExpiry ? readInternetDate(*stamped.localShareExpiry) : std::nullopt;
        // The moment of expiry counts as expired: with an expiry of 12:00:00 the id is kept at
        // 11:59:59 and replaced at 12:00:00. A missing or unreadable expiry keeps the id.
        if (expiry && !(now() < *expiry)) {
            stamped.uploadVersionID = QUuid::createUuid();
            host->apply(writing({stamped}, true));
        }
    }

    // Changed before the upload starts, so that a failure from here on gets the upload's wording
    // in publish, not the preparation's.
    stage = Stage::uploading;
    host->apply({.uploading = true, .message = RecordingCloudText::uploading});
    // Only the copy that is sent carries the upload version as its id. The library entry keeps its
    // own, by which finishPublication finds it again.
    VelmoRecording version = stamped;
    version.id = *stamped.uploadVersionID;
    const QString file = host->library().pathOf(stamped.filename);
    co_return co_await service->publish(std::move(version), file, identity.token, quitting);
}

// Takes what the cloud answered and fills gaps from the local take, so the new entry can be shown
// without reloading the library.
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
    // Without a token in the answer, the last part of the link's path is used: a path "/s/abc"
    // gives "abc".
    entry.shareToken = video.shareToken.value_or(QFileInfo(published.shareURL.path()).fileName());
    entry.viewCount = 0;
    return entry;
}

// Turns a successful upload into one outcome. What is visible, such as link, message, new entry
// and preview, depends on the account still being the same; confirming the take and removing its
// files does not.
RecordingPublicationOutcome RecordingPublisher::finishPublication(QUuid id, int generation,
                                                                  const PublishedRecording& published)
{
    // Valid because publish tested the host just before this call and nothing is awaited in
    // between.
    RecordingPublishingHost& host = *m_host;
    RecordingPublicationOutcome outcome;
    const bool current = host.cloudLibrary().generation() == generation;
    const RecordingLibrary& library = host.library();
    const VelmoRecording* take = library.find(id);
    if (current) {
        outcome.lastShare = std::pair(published.shareURL, published.recording.expiresAt);
        copyText(published.shareURL.toString(QUrl::FullyEncoded));
        outcome.message = RecordingCloudText::saved;
        // The take may have been removed during the upload. A blank one then stands in, and the
        // entry shows what the cloud answered.
        const CloudRecording entry = publishedEntry(published, take ? *take : VelmoRecording{});
        outcome.published = entry;
        // Opened once this publication has ended and its files are gone.
        const RecordingPublishingHost::Situation situation = host.situation();
        if (!situation.terminating && !situation.accountCleanup)
            outcome.previewNext = entry;
    }
    // Whatever the account now: the cloud has the take, so it is confirmed and its files go.
    if (!take)
        return outcome;
    VelmoRecording confirmed = *take;
    // This id is later compared with uploadVersionID, by shareIsCurrent to offer the link and by
    // publishSteps to tell a published version from an unfinished one.
    confirmed.sharedRecordingID = published.recording.id;
    confirmed.localShareURL = published.shareURL.toString(QUrl::FullyEncoded);
    confirmed.localShareExpiry = published.recording.expiresAt;
    confirmed.cloudPublicationConfirmed = true;
    // Confirmation and file removal go to the host in a single write. If the removal fails, the
    // confirmed mark leads the next publish to retryCleanup. After a change of account no failure
    // sentence goes along.
    outcome.write = Write{.entries = {confirmed},
                          .removeFilesOf = id,
                          .failure = current ? std::optional(RecordingCloudText::cleanupAfterUpload) : std::nullopt};
    return outcome;
}

// Removes the local files of a take that the cloud has already confirmed, and copies its link as
// well while that is valid. An unconfirmed take is refused, since its files may be the only copy.
RecordingPublicationOutcome RecordingPublisher::retryCleanup(QUuid id)
{
    if (!m_host)
        return {};
    const RecordingPublishingHost::Situation situation = m_host->situation();
    if (situation.sharingID || !situation.idle || situation.studioRendering)
        return {};
    const std::optional<VelmoRecording> take = pendingTake(id);
    if (!take || !take->cloudPublicationConfirmed.value_or(false))
        return {};
    RecordingPublicationOutcome outcome = shareIsCurrent(*take) ? copyLocalShare(*take) : RecordingPublicationOutcome{};
    outcome.error = std::nullopt;
    outcome.write = Write{.removeFilesOf = id,
                          .failure = RecordingCloudText::cleanupFailed,
                          .done = RecordingCloudText::cleanupDone};
    return outcome;
}

// True only if the version stamped now is the one that was published and its link expires strictly
// later than now. At the exact moment of expiry this is false, and publishSteps then makes a new
// version, so the two agree.
bool RecordingPublisher::shareIsCurrent(const VelmoRecording& take) const
{
    if (!m_host || m_host->library().studioRecoveryBlockedIDs.count(take.id))
        return false;
    if (!take.uploadVersionID || take.uploadVersionID != take.sharedRecordingID || !take.localShareURL)
        return false;
    const std::optional<Date> expiry = take.localShareExpiry ? readInternetDate(*take.localShareExpiry) : std::nullopt;
    return expiry && *expiry > now();
}

// Tests the link again itself, so one that has expired since it was offered is not copied and no
// message claims that it was.
RecordingPublicationOutcome RecordingPublisher::copyLocalShare(const VelmoRecording& take)
{
    if (!m_host || !shareIsCurrent(take) || !take.localShareURL)
        return {};
    copyText(*take.localShareURL);
    return {.message = RecordingCloudText::linkCopied};
}

// ---- the library's operations on one entry ----

RecordingPublicationOutcome RecordingPublisher::rename(QUuid id, QString title)
{
    if (!m_host)
        return {};
    const VelmoRecording* take = m_host->library().find(id);
    // Cleaned before the check, so a title of spaces alone counts as empty and the old one stays.
    const QString kept = titleRule(title);
    if (!take || kept.isEmpty())
        return {};
    VelmoRecording renamed = *take;
    renamed.title = kept;
    // A title that cannot be written stays in memory.
    RecordingPublicationOutcome outcome = writing({renamed}, false);
    outcome.write->failure = RecordingCloudText::titleNotSaved;
    return outcome;
}

QCoro::Task<RecordingPublicationOutcome> RecordingPublisher::renameCloud(CloudRecording recording, QString title)
{
    const QPointer<RecordingPublishingHost> host = m_host;
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const QString kept = titleRule(title);
    // Compared after cleaning, so typing the same title with spaces around it sends no request.
    if (!host || kept.isEmpty() || kept == recording.title || !service)
        co_return RecordingPublicationOutcome{};
    const int generation = host->cloudLibrary().generation();
    // A coroutine lambda reads its captures from the lambda object, so it has to be a named local
    // that outlives the wait below. A temporary would be gone when the coroutine resumes.
    const auto renamed = [&]() -> QCoro::Task<> {
        const RecordingAccount::Identity identity = co_await host->account().recordingIdentity();
        co_await service->rename(recording.id, kept, identity.token);
    };
    const Outcome<void> done = co_await awaitOutcome(renamed());
    if (!host)
        co_return RecordingPublicationOutcome{};
    RecordingPublicationOutcome outcome;
    if (!done)
        outcome.libraryError = describe(done.error(), RecordingCloudText::changeUnavailable);
    else if (host->cloudLibrary().generation() == generation)
        outcome.renamed = std::pair(recording.id, kept);
    co_return outcome;
}

// Opens the preview at once, then fetches the play address, then the movie. The user may close it,
// open another or change accounts during either wait, so each is followed by the current() test
// before anything is shown.
QCoro::Task<RecordingPublicationOutcome> RecordingPublisher::preview(CloudRecording recording)
{
    const QPointer<RecordingPublishingHost> host = m_host;
    if (!host)
        co_return RecordingPublicationOutcome{};
    host->apply({.closePreview = true, .openPreview = recording});
    // Both generations are read after the apply above, so that they belong to the preview just
    // opened and not to the one it closed.
    const int generation = host->cloudLibrary().generation();
    const quint64 previewGeneration = host->cloudLibrary().previewGeneration();
    const auto current = [&] {
        if (!host)
            return false;
        const RecordingCloudLibrary& library = host->cloudLibrary();
        return library.generation() == generation && library.previewGeneration() == previewGeneration
               && library.preview() && library.preview()->id == recording.id;
    };
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const auto address = [&]() -> QCoro::Task<QUrl> {
        if (!service)
            std::rethrow_exception(host->account().failure(RecordingAccount::Failure::notConfigured));
        const RecordingAccount::Identity identity = co_await host->account().recordingIdentity();
        co_return co_await service->play(recording.id, identity.token);
    };
    const Outcome<QUrl> signed_ = co_await awaitOutcome(address());
    if (!current())
        co_return RecordingPublicationOutcome{};
    if (!signed_) {
        host->account().reportAuthenticationFailure(signed_.error());
        co_return RecordingPublicationOutcome{.previewError = describe(signed_.error(), RecordingCloudText::previewFailed)};
    }
    // Fetched into a private file of the recordings folder, which goes when the preview closes
    // (or at the next start, after a crash).
    const QString path = host->library().pathOf(previewFileName());
    // Announced before the download starts, so the cloud library already knows the file while it
    // is being written.
    host->apply({.previewFile = path});
    const Outcome<void> fetched = co_await awaitOutcome(service->download(signed_.value(), path));
    if (!current()) {
        // Removed here only when the library no longer names this file. While it does, the file is
        // the library's to remove.
        if (!host || host->cloudLibrary().previewFile() != path)
            QFile::remove(path);
        co_return RecordingPublicationOutcome{};
    }
    if (!fetched)
        co_return RecordingPublicationOutcome{.previewError = RecordingCloudText::previewFailed};
    co_return RecordingPublicationOutcome{.play = std::pair(path, RecordingCloudText::previewFailed)};
}

RecordingPublicationOutcome RecordingPublisher::copyLink(const CloudRecording& recording)
{
    if (!m_host)
        return {};
    // Read once, so that the expiry check and the label in the message speak of the same moment.
    const Date at = now();
    const std::optional<Date> expiry = recording.expiresAt ? readInternetDate(*recording.expiresAt) : std::nullopt;
    // A missing or unreadable expiry counts as the distant past, so such a link is not copied.
    if (!(expiry.value_or(Date::distantPast()) > at))
        return {};
    const QUrl link = RecordingCloudService::shareAddress(m_host->account().website(), recording.shareToken);
    copyText(link.toString(QUrl::FullyEncoded));
    return {.message = QStringLiteral("Link copied. ") + recording.expiryLabel(at) + QLatin1Char('.')};
}

// The cloud goes first and the local entries follow only after it has succeeded, so a failed
// request leaves the takes published as they were.
QCoro::Task<RecordingPublicationOutcome> RecordingPublisher::deleteFromCloud(CloudRecording recording)
{
    const QPointer<RecordingPublishingHost> host = m_host;
    if (!host)
        co_return RecordingPublicationOutcome{};
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    if (!service)
        co_return RecordingPublicationOutcome{
            .libraryError = describe(host->account().failure(RecordingAccount::Failure::notConfigured),
                                     RecordingCloudText::changeUnavailable)};
    const auto removed = [&]() -> QCoro::Task<> {
        const RecordingAccount::Identity identity = co_await host->account().recordingIdentity();
        co_await service->remove(recording.id, identity.token);
    };
    const Outcome<void> done = co_await awaitOutcome(removed());
    if (!host)
        co_return RecordingPublicationOutcome{};
    if (!done)
        co_return RecordingPublicationOutcome{
            .libraryError = describe(done.error(), RecordingCloudText::changeUnavailable)};
    const std::optional<CloudRecording>& shown = host->cloudLibrary().preview();
    if (shown && shown->id == recording.id)
        host->apply({.closePreview = true});
    // A take published to the deleted entry is unpublished: a later upload makes a new entry.
    std::vector<VelmoRecording> unpublished;
    // Collected first and applied after the loop, because applying changes the very list being
    // walked. Each entry with this shared id is included, not just the first.
    for (const VelmoRecording& entry : host->library().recordings) {
        if (entry.sharedRecordingID != recording.id)
            continue;
        VelmoRecording take = entry;
        take.sharedRecordingID.reset();
        take.localShareURL.reset();
        take.localShareExpiry.reset();
        // A new id rather than none: without one, publishSteps would stamp the take's own id,
        // which may be the one just deleted.
        take.uploadVersionID = QUuid::createUuid();
        // Left set, this would send the next publish to retryCleanup, which removes the files
        // without an upload.
        take.cloudPublicationConfirmed.reset();
        unpublished.push_back(std::move(take));
    }
    try {
        host->apply(writing(std::move(unpublished), true));
    } catch (...) {
        co_return RecordingPublicationOutcome{
            .libraryError = describe(std::current_exception(), RecordingCloudText::changeUnavailable)};
    }
    co_return RecordingPublicationOutcome{.reloadLibrary = true};
}

} // namespace velmo
