/*
 * Builds entries of the recordings library and turns them into JSON and back, beside two helpers
 * that check a file name and write a time as text. The writer and the reader of one entry use the
 * same keys, so a key has to change in both at once. The array functions pass each element through
 * the single-entry ones, and nothing here keeps state between calls.
 */
#include "VelmoRecording.h"

#include <cmath>
#include <limits>

namespace velmo {

VelmoRecording VelmoRecording::make(QString title, double duration, QString filename, Date now)
{
    VelmoRecording recording;
    recording.id = QUuid::createUuid();
    recording.title = std::move(title);
    recording.createdAt = now;
    recording.duration = duration;
    recording.filename = std::move(filename);
    return recording;
}

// Only the text is judged, nothing on disk. Both separators are refused on every platform, while
// dots matter only as the whole name: "..a.mov" passes, "a/b.mov" does not.
bool VelmoRecording::safeFilename(const QString& name)
{
    // A NUL can never be part of a file name; the rest keeps the name to one component.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

QString VelmoRecording::clock(double seconds)
{
    // The largest double below 2^63, so the truncation below stays within a 64-bit integer.
    constexpr double cap = 9223372036854774784.0;
    qint64 s = 0;
    // Infinity and NaN are turned away before the cast, which is undefined for them, and give 0 as
    // a negative time does. 59.9 becomes 59, so a second shows only once it has fully passed.
    if (std::isfinite(seconds) && seconds > 0)
        s = qint64(std::trunc(std::min(seconds, cap)));
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    // 3725.9 arrives as s = 3725: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, giving
    // "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

Json recordingToJson(const VelmoRecording& r)
{
    Json out = Json::object();
    out["id"] = json::fromUuid(r.id);
    out["title"] = json::fromString(r.title);
    out["createdAt"] = json::fromDouble(r.createdAt.secondsSinceReferenceDate());
    out["duration"] = json::fromDouble(r.duration);
    out["filename"] = json::fromString(r.filename);
    if (r.cloudAccountID)
        out["cloudAccountID"] = json::fromString(*r.cloudAccountID);
    out["isRecoverable"] = r.isRecoverable;
    if (r.uploadVersionID)
        out["uploadVersionID"] = json::fromUuid(*r.uploadVersionID);
    if (r.sharedRecordingID)
        out["sharedRecordingID"] = json::fromUuid(*r.sharedRecordingID);
    if (r.localShareURL)
        out["localShareURL"] = json::fromString(*r.localShareURL);
    if (r.localShareExpiry)
        out["localShareExpiry"] = json::fromString(*r.localShareExpiry);
    // This tests presence, not the value: a stored false is still written, and stays distinct from
    // an absent key.
    if (r.cloudPublicationConfirmed)
        out["cloudPublicationConfirmed"] = *r.cloudPublicationConfirmed;
    if (r.effectsAppliedAfterRecording)
        out["effectsAppliedAfterRecording"] = *r.effectsAppliedAfterRecording;
    return out;
}

VelmoRecording recordingFromJson(const Json& value)
{
    using namespace json;
    VelmoRecording r;
    r.id = readUuid(value, "id");
    r.title = readString(value, "title");
    r.createdAt = Date::fromSecondsSinceReferenceDate(readDouble(value, "createdAt"));
    r.duration = readDouble(value, "duration");
    r.filename = readString(value, "filename");
    // A field added later belongs with the optional reads: as a required one, its absence from a
    // library saved earlier would throw and fail the whole array.
    r.cloudAccountID = readOptionalString(value, "cloudAccountID");
    r.isRecoverable = readBool(value, "isRecoverable");
    r.uploadVersionID = readOptionalUuid(value, "uploadVersionID");
    r.sharedRecordingID = readOptionalUuid(value, "sharedRecordingID");
    r.localShareURL = readOptionalString(value, "localShareURL");
    r.localShareExpiry = readOptionalString(value, "localShareExpiry");
    r.cloudPublicationConfirmed = readOptionalBool(value, "cloudPublicationConfirmed");
    r.effectsAppliedAfterRecording = readOptionalBool(value, "effectsAppliedAfterRecording");
    return r;
}

std::vector<VelmoRecording> recordingsFromJson(const Json& value)
{
    return json::readArray<VelmoRecording>(value, recordingFromJson);
}

Json recordingsToJson(const std::vector<VelmoRecording>& recordings)
{
    return json::writeArray(recordings, recordingToJson);
}

} // namespace velmo
