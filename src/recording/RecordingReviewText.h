#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The sentences of reviewing a local take in the page's player, in their Linux wording.
namespace RecordingReviewText {

inline const QString missing = QStringLiteral("This recording is no longer on this computer. Check Trash or a backup.");
// Something else than a movie file stands under the take's name (a FIFO, a folder).
inline const QString notAMovie =
    QStringLiteral("This recording’s file isn’t a movie Velmo can open. It was left where it is.");
inline const QString cannotOpen = QStringLiteral(
    "This local preview couldn’t open. Your source files are still on this computer. Try preparing it again.");
// Followed by why the preparation failed.
inline const QString preparePrefix = QStringLiteral("Couldn’t prepare this recording. Your original files are kept. ");

inline QStringList allSentences()
{
    return {missing, notAMovie, cannotOpen, preparePrefix};
}

} // namespace RecordingReviewText

} // namespace velmo
