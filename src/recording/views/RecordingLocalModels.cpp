/*
 * Turns one take and a snapshot of the controller's state into the wording, choices and enabled
 * flags that the rows and the review draw. Nothing is kept between calls, so a changed state has
 * to be passed in again to get a new answer. The review's rules build on the row's: its state line
 * and its "Edit Studio" choice are forwarded, while its primary action and player area add their
 * own checks for a running share or a pending operation.
 */
#include "RecordingLocalModels.h"

namespace velmo {

namespace {

// An unset flag counts as not confirmed, so a take whose publication is unknown is still offered
// for upload rather than for cleanup.
bool confirmed(const VelmoRecording& entry)
{
    return entry.cloudPublicationConfirmed.value_or(false);
}

} // namespace

namespace RecordingLocalModel {

QString status(const VelmoRecording& entry, const State& state)
{
    // A take can be both converted and shared at once; testing the conversion first makes the line
    // read "Processing video…" until processingID moves on.
    if (state.processingID == entry.id)
        return RecordingLocalText::processing;
    if (state.sharingID == entry.id)
        return RecordingLocalText::uploading;
    if (confirmed(entry))
        return RecordingLocalText::cleanupNeeded;
    if (!entry.isRecoverable)
        return RecordingLocalText::waiting;
    return RecordingLocalText::recoveryCopy;
}

QString statusLine(const VelmoRecording& entry, const State& state)
{
    return VelmoRecording::clock(entry.duration) + QStringLiteral(" \u00b7 ") + status(entry, state);
}

Primary primary(const VelmoRecording& entry, const State& state)
{
    // Tested before the sign-in, so a take already in the cloud offers its cleanup to a signed-out
    // user too.
    if (confirmed(entry))
        return Primary::retryCleanup;
    return state.signedIn ? Primary::retryUpload : Primary::signIn;
}

QString primaryTitle(Primary primary)
{
    switch (primary) {
    case Primary::retryCleanup: return RecordingLocalText::retryCleanup;
    case Primary::signIn: return RecordingLocalText::signIn;
    case Primary::retryUpload: break;
    }
    return RecordingLocalText::retryUpload;
}

bool showsPreview(const VelmoRecording& entry)
{
    return !confirmed(entry);
}

bool showsEditStudio(const VelmoRecording& entry, bool hasStudioProject)
{
    return hasStudioProject && !confirmed(entry);
}

bool actionsEnabled(const State& state)
{
    // Takes no entry on purpose of the rule: a share of one take holds back the actions of the
    // others as well.
    return !state.sharingID && !state.studioRendering;
}

QString optionsName(const VelmoRecording& entry)
{
    return RecordingLocalText::optionsPrefix + entry.title;
}

} // namespace RecordingLocalModel

namespace RecordingReviewModel {

QString stateLine(const VelmoRecording& entry, const State& state)
{
    return RecordingLocalModel::status(entry, state);
}

PlayerArea playerArea(const VelmoRecording& entry, const std::optional<QString>& previewError, const State& state)
{
    PlayerArea area;
    // Only whether an error is set counts, not its text: an empty message still replaces the
    // player.
    if (!previewError)
        return area;
    area.error = previewError;
    area.preparePreview = entry.isRecoverable;
    // A recovery copy with an operation pending gets the button greyed out; a take that is no
    // recovery copy gets no button at all.
    area.preparePreviewEnabled = entry.isRecoverable && !state.pendingOperation;
    return area;
}

Primary primary(const VelmoRecording& entry, const State& state)
{
    using Kind = Primary::Kind;
    // The share decides, not the conversion: a take that is being converted but is not the one
    // shared keeps its ordinary button, and processingID only picks the wording here.
    if (state.sharingID == entry.id)
        return {.kind = Kind::progress,
                .text = state.processingID == entry.id ? RecordingLocalText::processing
                                                       : RecordingLocalText::uploadingShort};
    if (confirmed(entry))
        return {.kind = Kind::retryCleanup, .text = RecordingLocalText::retryCleanup};
    // Only the upload waits for a pending operation; cleanup and sign-in keep the default of
    // enabled.
    if (state.signedIn)
        return {.kind = Kind::retryUpload, .text = RecordingLocalText::retryUpload, .enabled = !state.pendingOperation};
    return {.kind = Kind::signIn, .text = RecordingLocalText::signIn};
}

bool showsEditStudio(const VelmoRecording& entry, bool hasStudioProject)
{
    return RecordingLocalModel::showsEditStudio(entry, hasStudioProject);
}

bool editStudioEnabled(const State& state)
{
    // Unlike the rows' actionsEnabled(), a Studio render does not count here.
    return !state.sharingID;
}

} // namespace RecordingReviewModel

QStringList RecordingLocalText::allSentences()
{
    // Listed by hand: a sentence added to the header must be added here too, or the list no longer
    // covers it.
    return {heading,       explanation,       processing,
            uploading,     cleanupNeeded,     waiting,
            recoveryCopy,  retryCleanup,      signIn,
            retryUpload,   preview,           editStudio,
            optionsPrefix, showInFileManager, discardRecoveryCopy,
            discardTitle,  discardDetail,     discardButton,
            back,          preparePreview,    showFiles,
            uploadingShort};
}

} // namespace velmo
