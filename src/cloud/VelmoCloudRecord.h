#pragma once

#include "VelmoCloudSnapshot.h"

namespace velmo {

// One row of the account's workspace table as the client selects it.
struct VelmoCloudRecord {
    qint64 revision = 0;
    VelmoCloudSnapshot payload;
    // The server's time of the row's last change, kept as received.
    QString updated_at;

    bool operator==(const VelmoCloudRecord&) const = default;
};

// Strict, dates as seconds since 1970; throws JsonError. The payload is not trusted before
// its validate().
VelmoCloudRecord readVelmoCloudRecord(const Json& value);
Json toJson(const VelmoCloudRecord& record);

} // namespace velmo
