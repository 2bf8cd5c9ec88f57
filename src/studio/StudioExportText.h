/*
 * Holds the wording of every Studio export failure as shared string constants, with a function
 * that gathers them into one list. The constants are inline, so all source files including the
 * header use the same objects.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The sentences of the Studio export, each thrown as RecordingError.
namespace StudioExportText {

inline const QString noFrames = QStringLiteral("This recording has no saved frames to export.");
// A source that opens but has no video track is told apart from one that can't be read at all,
// which has the next sentence.
inline const QString screenWithoutVideo = QStringLiteral("The editable screen source is missing its video track.");
inline const QString screenUnreadable = QStringLiteral("Couldn’t read the editable screen source.");
// Likewise for the camera: a missing source and an unreadable one have separate sentences.
inline const QString cameraMissing = QStringLiteral("The saved camera source is missing.");
inline const QString cameraUnreadable = QStringLiteral("Couldn’t read the saved camera source.");
inline const QString encoderUnavailable = QStringLiteral("Couldn’t prepare the Studio video encoder.");
inline const QString renderDidNotStart = QStringLiteral("Couldn’t start rendering the editable recording.");
inline const QString encoderStalled = QStringLiteral("The Studio encoder stopped responding. Try exporting again.");
inline const QString frameUndecodable = QStringLiteral("Couldn’t decode a Studio source frame.");
inline const QString outOfMemory =
    QStringLiteral("There isn’t enough memory to render this Studio video. Close other apps and retry.");
inline const QString frameUnwritable = QStringLiteral("Couldn’t write a Studio video frame.");
inline const QString sourceIncomplete = QStringLiteral("The editable recording source is incomplete.");
inline const QString renderUnfinished = QStringLiteral("Couldn’t finish the Studio video.");
inline const QString renderedVideoUnusable = QStringLiteral("Couldn’t prepare the rendered video.");
inline const QString audioNotKept = QStringLiteral("Couldn’t preserve the recording audio during export.");
inline const QString exportUnavailable = QStringLiteral("Couldn’t prepare Studio export.");
// Promises that the sources survive, so an export must leave them in place on any path that ends
// with this sentence. The same holds for the sharing limit below.
inline const QString exportFailed =
    QStringLiteral("Couldn’t export Studio video. The original sources are still saved.");
inline const QString exceedsSharingLimit =
    QStringLiteral("This video exceeds the sharing size limit. The full editable sources are still saved.");

// Builds a new list on each call, in the order of declaration; the strings share their data with
// the constants, so no text is copied. A sentence added above must be added here by hand too, or
// it is silently absent from the list.
inline QStringList allSentences()
{
    return {noFrames,           screenWithoutVideo, screenUnreadable,   cameraMissing,         cameraUnreadable,
            encoderUnavailable, renderDidNotStart,  encoderStalled,     frameUndecodable,      outOfMemory,
            frameUnwritable,    sourceIncomplete,   renderUnfinished,   renderedVideoUnusable, audioNotKept,
            exportUnavailable,  exportFailed,       exceedsSharingLimit};
}

} // namespace StudioExportText

} // namespace velmo
