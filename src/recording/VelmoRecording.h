#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

// One take of the local recordings library: its movie file and how far its publication to
// the cloud library has come.
struct VelmoRecording {
    QUuid id;
    QString title;
    Date createdAt;
    double duration = 0;
    // A bare file name inside the recordings folder, never a path.
    QString filename;
    // Lower-case user id of the account signed in when the take started.
    std::optional<QString> cloudAccountID;
    bool isRecoverable = false;
    std::optional<QUuid> uploadVersionID;
    std::optional<QUuid> sharedRecordingID;
    std::optional<QString> localShareURL;
    // ISO 8601 text exactly as the cloud returned it.
    std::optional<QString> localShareExpiry;
    std::optional<bool> cloudPublicationConfirmed;
    std::optional<bool> effectsAppliedAfterRecording;

    bool operator==(const VelmoRecording&) const = default;

    // A new entry: a fresh id, made now, not recoverable, nothing optional.
    static VelmoRecording make(QString title, double duration, QString filename, Date now);

    // Whether a name may be used as a file name directly inside one of our own folders.
    static bool safeFilename(const QString& name);
    // "m:ss" below an hour, "h:mm:ss" from then on; truncated, and 0 for negative or NaN.
    static QString clock(double seconds);
};

// The library file's form: "createdAt" counts seconds from 2001-01-01; optional keys are
// written only when present. Reading throws JsonError for a missing or mistyped required key.
Json recordingToJson(const VelmoRecording& recording);
VelmoRecording recordingFromJson(const Json& value);
// The whole library: one bad entry fails the array.
std::vector<VelmoRecording> recordingsFromJson(const Json& value);
Json recordingsToJson(const std::vector<VelmoRecording>& recordings);

} // namespace velmo
