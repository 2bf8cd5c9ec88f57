/*
 * Names each failure as an enumerator, so that code picks a case and studioProjectSentence or
 * throwStudioProjectError supplies the words.
 */
#pragma once

#include <QString>

#include <array>

namespace velmo {

// The sentences a Studio project's checks and reading show, each thrown as RecordingError.
enum class StudioProjectMessage {
    invalidSettings,
    tooManyCursorImages,
    invalidCursorImage,
    missingCursorImage,
    invalidInteraction,
    invalidTextSelection,
    invalidZoom,
    invalidHighlight,
    invalidHighlightContrast,
    projectTooLarge,
    journalTooLarge,
};

// Holds each enumerator once, in declaration order, for code that loops over them. The size is
// written by hand: a new enumerator needs an entry here and a higher count, and raising the count
// alone would leave a second invalidSettings at the end.
inline constexpr std::array<StudioProjectMessage, 11> allStudioProjectMessages = {
    StudioProjectMessage::invalidSettings,
    StudioProjectMessage::tooManyCursorImages,
    StudioProjectMessage::invalidCursorImage,
    StudioProjectMessage::missingCursorImage,
    StudioProjectMessage::invalidInteraction,
    StudioProjectMessage::invalidTextSelection,
    StudioProjectMessage::invalidZoom,
    StudioProjectMessage::invalidHighlight,
    StudioProjectMessage::invalidHighlightContrast,
    StudioProjectMessage::projectTooLarge,
    StudioProjectMessage::journalTooLarge,
};

QString studioProjectSentence(StudioProjectMessage message);
// Throws RecordingError with the message's sentence.
[[noreturn]] void throwStudioProjectError(StudioProjectMessage message);

} // namespace velmo
