#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The sentences of the cloud's recordings and of publishing a take, in their Linux wording.
namespace RecordingCloudText {

// The recordings function, storage and the publication check.
inline const QString interruptedFunction =
    QStringLiteral("The upload was interrupted. Your temporary recovery copy is safe; choose Retry upload.");
inline const QString interruptedUpload = QStringLiteral("The upload was interrupted. Choose Retry upload to continue.");
inline const QString playbackUnverified = QStringLiteral("The playback address couldn’t be verified.");
inline const QString uploadUnverified = QStringLiteral("Couldn’t verify the upload destination.");
inline const QString tooLarge = QStringLiteral(
    "The recording exceeded the 50 MB cloud limit. Its recovery copy is retained; upload a shorter recording.");
inline const QString unconfirmed = QStringLiteral("Velmo couldn’t confirm the uploaded recording and share link. Your "
                                                  "temporary recovery copy is kept; choose Retry upload.");

// Publishing a take.
inline const QString preparingPrefix = QStringLiteral("Couldn’t finish preparing your video. ");
inline const QString uploadPrefix = QStringLiteral("Upload unfinished. ");
// The same failure of a take whose recovery copy has become its share-ready MP4: its row says
// "Waiting for upload", and the sentence under it names the state as the row does.
inline const QString waitingPrefix = QStringLiteral("Waiting for upload. ");
inline const QString recoverySafe = QStringLiteral("Your temporary recovery copy is safe. Choose Retry upload. ");
// The same advice for a take whose recovery copy has become its share-ready MP4, which the
// list calls waiting for upload.
inline const QString keptLocally = QStringLiteral("Your recording is still saved on this computer. Choose Retry upload. ");
inline const QString studioBlocked = QStringLiteral("Recover the interrupted Studio save before uploading this recording.");
inline const QString unsavedStudioEdits = QStringLiteral("This recovery copy has unsaved Studio edits. Open Edit Studio "
                                                         "and save or discard those edits before uploading.");
inline const QString otherAccount =
    QStringLiteral("Sign in to the Velmo account that started this recording, then retry the upload.");
inline const QString accountChanged =
    QStringLiteral("Your account changed. Sign in to the account that started this recording, then retry the upload.");
inline const QString uploading = QStringLiteral("Uploading to Velmo Cloud…");
inline const QString saved = QStringLiteral("Saved to Velmo Cloud. Link copied — it expires in 72 hours.");
inline const QString cleanupAfterUpload =
    QStringLiteral("Uploaded successfully. Velmo couldn’t remove its temporary files. Choose Retry cleanup.");
inline const QString cleanupFailed =
    QStringLiteral("The recording is in Velmo Cloud. Its temporary files couldn’t be removed. Choose Retry cleanup.");
inline const QString cleanupDone = QStringLiteral("Uploaded recording’s temporary files removed.");
inline const QString linkCopied = QStringLiteral("Link copied.");
inline const QString cancelled = QStringLiteral("The operation was cancelled.");

// The cloud library's operations. A list, rename or delete the cloud answers with nothing it
// can say, or does not answer at all, never speaks of an upload.
inline const QString libraryUnavailable =
    QStringLiteral("Velmo couldn’t load your cloud recordings. Check your connection, then choose Try again.");
inline const QString changeUnavailable =
    QStringLiteral("Velmo Cloud couldn’t make that change. Check your connection, then try again.");
inline const QString titleNotSaved = QStringLiteral("Couldn’t save the recording title.");
inline const QString previewFailed =
    QStringLiteral("This recording couldn’t load. Check your connection, then retry the preview.");

inline QStringList allSentences()
{
    return {interruptedFunction, interruptedUpload, playbackUnverified, uploadUnverified, tooLarge,
            unconfirmed,         preparingPrefix,   uploadPrefix,       waitingPrefix,    recoverySafe,     studioBlocked,
            unsavedStudioEdits,  otherAccount,      accountChanged,     uploading,        saved,
            cleanupAfterUpload,  cleanupFailed,     cleanupDone,        linkCopied,       cancelled,
            titleNotSaved,       previewFailed,     keptLocally,        libraryUnavailable, changeUnavailable};
}

// Whether a failure's sentence already says what to do next, so that the advice the page adds
// after a failed upload is not given twice.
inline bool saysWhatToDo(const QString& sentence)
{
    return sentence.contains(QStringLiteral("Retry upload"), Qt::CaseInsensitive)
           || sentence.contains(QStringLiteral("retry the upload"), Qt::CaseInsensitive)
           || sentence.contains(QStringLiteral("recovery copy"), Qt::CaseInsensitive)
           || sentence.contains(QStringLiteral("upload a shorter recording"), Qt::CaseInsensitive);
}

// The page's sentence for a publication that failed at `prefix` (preparing or uploading) for
// `reason`: the advice once, the take's copy named as the list names it.
inline QString failedPublication(const QString& prefix, const QString& reason, bool recoveryCopy)
{
    // The function's own sentence speaks of a recovery copy; a take the list shows as waiting
    // for upload is told the same without it.
    const QString& named = !recoveryCopy && prefix == uploadPrefix ? waitingPrefix : prefix;
    if (!recoveryCopy && reason == interruptedFunction)
        return named + interruptedUpload;
    if (saysWhatToDo(reason))
        return named + reason;
    return named + (recoveryCopy ? recoverySafe : keptLocally) + reason;
}

} // namespace RecordingCloudText

} // namespace velmo
