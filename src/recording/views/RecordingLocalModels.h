#pragma once

#include "recording/VelmoRecording.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmo {

// What the Recordings page says and offers for the takes still on this computer ("Needs
// attention") and for the review of one of them, as plain values read from the recording
// controller, so that the rules stay apart from the widgets that draw them.
namespace RecordingLocalModel {

// What of the controller the rows and the review read.
struct State {
    // The take being converted to its MP4, and the take being published (any share).
    std::optional<QUuid> processingID{};
    std::optional<QUuid> sharingID{};
    bool studioRendering = false;
    bool signedIn = false;
    bool pendingOperation = false;
    bool operator==(const State&) const = default;
};

// The state of one take, first match wins: being converted, being uploaded, in the cloud with
// its temporary files left, a capture that is no recovery copy, else a recovery copy.
QString status(const VelmoRecording& entry, const State& state);
// The row's second line: the take's clock, " · " and its state.
QString statusLine(const VelmoRecording& entry, const State& state);

// The one action that moves a take on.
enum class Primary { retryCleanup, signIn, retryUpload };
Primary primary(const VelmoRecording& entry, const State& state);
QString primaryTitle(Primary primary);

// "Preview" is offered unless the take is in the cloud already.
bool showsPreview(const VelmoRecording& entry);
// "Edit Studio" is offered for a take with an editable project that is not in the cloud.
bool showsEditStudio(const VelmoRecording& entry, bool hasStudioProject);
// Every row's actions wait while any share runs or a Studio save renders.
bool actionsEnabled(const State& state);
// The options menu's name, which tells screen readers whose options they are.
QString optionsName(const VelmoRecording& entry);

} // namespace RecordingLocalModel

// The review of one local take.
namespace RecordingReviewModel {

using State = RecordingLocalModel::State;

// The line under the player: the take's state.
QString stateLine(const VelmoRecording& entry, const State& state);

// What stands where the player goes: the player (opened, or being opened), or the failure with
// what can be done about it.
struct PlayerArea {
    std::optional<QString> error{};
    // "Prepare preview", offered for a recovery copy only, waits while anything is pending.
    bool preparePreview = false;
    bool preparePreviewEnabled = false;
    bool operator==(const PlayerArea&) const = default;
};
PlayerArea playerArea(const VelmoRecording& entry, const std::optional<QString>& previewError, const State& state);

// The place of the primary action: the share's progress while this take is being shared,
// otherwise the take's primary action.
struct Primary {
    enum class Kind { progress, retryCleanup, retryUpload, signIn };
    Kind kind{};
    QString text{};
    bool enabled = true;
    bool operator==(const Primary&) const = default;
};
Primary primary(const VelmoRecording& entry, const State& state);

// "Edit Studio": offered like the row's, and waiting while any share runs.
bool showsEditStudio(const VelmoRecording& entry, bool hasStudioProject);
bool editStudioEnabled(const State& state);

} // namespace RecordingReviewModel

// The sentences of the local rows, the review and the page's question before a recovery copy
// is discarded.
namespace RecordingLocalText {
inline const QString heading = QStringLiteral("Needs attention");
inline const QString explanation =
    QStringLiteral("Unfinished uploads stay temporarily on this computer until Velmo Cloud confirms they are ready.");
inline const QString processing = QStringLiteral("Processing video\u2026");
inline const QString uploading = QStringLiteral("Uploading to Velmo Cloud\u2026");
inline const QString cleanupNeeded = QStringLiteral("Uploaded \u00b7 temporary cleanup needed");
inline const QString waiting = QStringLiteral("Waiting for upload");
inline const QString recoveryCopy = QStringLiteral("Recovery copy \u00b7 upload unfinished");
inline const QString retryCleanup = QStringLiteral("Retry cleanup");
inline const QString signIn = QStringLiteral("Sign in to upload");
inline const QString retryUpload = QStringLiteral("Retry upload");
inline const QString preview = QStringLiteral("Preview");
inline const QString editStudio = QStringLiteral("Edit Studio");
inline const QString optionsPrefix = QStringLiteral("Options for ");
inline const QString showInFileManager = QStringLiteral("Show in file manager");
inline const QString discardRecoveryCopy = QStringLiteral("Discard recovery copy\u2026");
inline const QString discardTitle = QStringLiteral("Discard this recovery copy?");
inline const QString discardDetail =
    QStringLiteral("These temporary files will be removed. An unfinished upload cannot be recovered afterward.");
inline const QString discardButton = QStringLiteral("Move recovery files to Trash");
inline const QString back = QStringLiteral("Back to recordings");
inline const QString preparePreview = QStringLiteral("Prepare preview");
inline const QString showFiles = QStringLiteral("Show files in file manager");
inline const QString uploadingShort = QStringLiteral("Uploading\u2026");
// Every sentence above, for the check of their wording.
QStringList allSentences();
} // namespace RecordingLocalText

} // namespace velmo
