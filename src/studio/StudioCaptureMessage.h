/*
 * Names the ways a Studio capture can fail or stop early, apart from their wording, and lists them
 * in an array so that code can walk through them all. Callers pick an enumerator and either ask
 * for its sentence or throw it.
 */
#pragma once

#include <QString>

#include <array>

namespace velmo {

// The sentences a take's Studio capture shows, each thrown as RecordingError.
enum class StudioCaptureMessage {
    projectExists,
    journalNotCreated,
    cursorArtworkLimit,
    interactionLimit,
    screenTrackNotPrepared,
    audioNotPreserved,
    sourceNotSaved,
    frameNotSaved,
    audioNotSaved,
    noSourceFrames,
    sourceWithoutFrames,
    sourceNotFinished,
};

// Kept by hand in the enum's order. A new enumerator has to be added here and the size raised from
// 12, as the compiler doesn't notice one left out.
inline constexpr std::array<StudioCaptureMessage, 12> allStudioCaptureMessages = {
    StudioCaptureMessage::projectExists,          StudioCaptureMessage::journalNotCreated,
    StudioCaptureMessage::cursorArtworkLimit,     StudioCaptureMessage::interactionLimit,
    StudioCaptureMessage::screenTrackNotPrepared, StudioCaptureMessage::audioNotPreserved,
    StudioCaptureMessage::sourceNotSaved,         StudioCaptureMessage::frameNotSaved,
    StudioCaptureMessage::audioNotSaved,          StudioCaptureMessage::noSourceFrames,
    StudioCaptureMessage::sourceWithoutFrames,    StudioCaptureMessage::sourceNotFinished,
};

QString studioCaptureSentence(StudioCaptureMessage message);
// Throws RecordingError with the message's sentence.
[[noreturn]] void throwStudioCaptureError(StudioCaptureMessage message);

} // namespace velmo
