/*
 * Holds the fixed sentences shown while a kept take is made into its share-ready video, plus one
 * function that gathers them into a list. The constants are inline, so every source file that
 * includes this header shares one object per sentence.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The sentences of turning a kept take into its share-ready MP4, in their Linux wording.
namespace RecordingShareText {

inline const QString studioIncomplete =
    QStringLiteral("This recording’s source tracks are not complete. Its recovery files are kept.");
inline const QString needsStudioSources = QStringLiteral(
    "This recording needs its original Studio source files before it can be processed. Its recovery copy is kept.");
inline const QString noPlaybackExport = QStringLiteral("Couldn’t prepare this recording for playback.");
// Names an action by its label, so the label and this sentence must stay worded alike.
inline const QString exportFailed = QStringLiteral("Couldn’t prepare the recording for upload. Choose Retry upload.");
inline const QString exceedsSharingLimit = QStringLiteral(
    "This recording exceeds the sharing limit. Your complete recording is still saved on this computer.");
inline const QString alreadyPreparing = QStringLiteral("This recording is already being prepared.");

// Builds a new list on each call, in declaration order. It is filled by hand: a sentence added
// above is missing from it until it is named here too.
inline QStringList allSentences()
{
    return {studioIncomplete, needsStudioSources,  noPlaybackExport,
            exportFailed,     exceedsSharingLimit, alreadyPreparing};
}

} // namespace RecordingShareText

} // namespace velmo
