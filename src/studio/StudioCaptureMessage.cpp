/*
 * Turns each capture message into the sentence a user reads, and throws that sentence as an error.
 * Both functions share one switch, so the wording of a message lives in a single place and the
 * thrown text can't differ from the looked-up one.
 */
#include "StudioCaptureMessage.h"

#include "recording/RecordingError.h"

namespace velmo {

QString studioCaptureSentence(StudioCaptureMessage message)
{
    using M = StudioCaptureMessage;
    // There is no default case, which lets a compiler with switch warnings on point out an
    // enumerator that has no sentence yet.
    switch (message) {
    case M::projectExists: return QStringLiteral("A Studio project already exists for this recording.");
    case M::journalNotCreated: return QStringLiteral("Couldn’t create the recording interaction log.");
    case M::cursorArtworkLimit: return QStringLiteral("Stopped at the cursor artwork limit. Your recording is saved.");
    case M::interactionLimit:
        return QStringLiteral("Stopped at the editable recording interaction limit. Your recording is saved.");
    case M::screenTrackNotPrepared: return QStringLiteral("Couldn’t prepare the editable screen track.");
    case M::audioNotPreserved: return QStringLiteral("Couldn’t preserve the recording's audio.");
    case M::sourceNotSaved: return QStringLiteral("Couldn’t save the editable recording source.");
    case M::frameNotSaved: return QStringLiteral("Couldn’t save the editable video frame.");
    case M::audioNotSaved: return QStringLiteral("Couldn’t save editable recording audio.");
    case M::noSourceFrames: return QStringLiteral("No editable source frames were saved.");
    case M::sourceWithoutFrames: return QStringLiteral("The editable source contains no frames.");
    case M::sourceNotFinished: return QStringLiteral("Couldn’t finish saving the editable source.");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is then a null string.
    return {};
}

void throwStudioCaptureError(StudioCaptureMessage message)
{
    // The error carries only the text, not the enumerator.
    throw RecordingError(studioCaptureSentence(message));
}

} // namespace velmo
