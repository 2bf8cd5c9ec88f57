#pragma once

#include "store/SyncedWorkspace.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velmo {

// The part of the workspace that cloud sync exchanges, with the version of its form. Its
// JSON object holds the workspace's keys beside "version", not nested.
struct VelmoCloudSnapshot {
    static constexpr qint64 maximumItemCount = 20000;
    static constexpr qint64 maximumEncodedSize = 5242880; // 5 MiB of canonical JSON

    qint64 version = 1;
    SyncedWorkspace workspace;

    bool operator==(const VelmoCloudSnapshot&) const = default;

    // Throws VelmoCloudError (invalidData or tooLarge), or JsonError when a value cannot
    // be encoded. Changes nothing.
    void validate() const;
    // validate(), handing back the canonical encoding whose size it checked.
    QByteArray validatedEncoding() const;

    // Canonical JSON: keys sorted at every level, compact, dates as seconds since 1970.
    // Throws JsonError for a non-finite number.
    QByteArray encoded() const;
    // SHA-256 of encoded(), 64 lower-case hexadecimal digits.
    QString fingerprint() const;
    // The fingerprint of an encoding already made.
    static QString fingerprint(const QByteArray& encoding);
    // This Mac's snapshot merged with another (the cloud's); throws the first validation
    // error met.
    VelmoCloudSnapshot adding(const VelmoCloudSnapshot& cloud) const;
};

void write(JsonWriter& out, const VelmoCloudSnapshot& snapshot);
Json toJson(const VelmoCloudSnapshot& snapshot);
// Strict decoding with numeric dates; not trusted before validate().
VelmoCloudSnapshot readVelmoCloudSnapshot(const Json& value);
// Decodes a snapshot as it arrives from outside, through the bounded parser: bytes that are
// not a readable snapshot (not JSON, nested too deeply, a mistyped record) throw
// VelmoCloudError invalidData. Not trusted before validate().
VelmoCloudSnapshot readVelmoCloudSnapshot(QByteArrayView bytes);

} // namespace velmo
