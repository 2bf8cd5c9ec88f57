/*
 * Converts a workspace row to and from JSON, leaving the payload to the snapshot's own functions.
 */
#include "VelmoCloudRecord.h"

namespace velmo {

using namespace json;

VelmoCloudRecord readVelmoCloudRecord(const Json& j)
{
    VelmoCloudRecord record;
    record.revision = readInt(j, "revision");
    // This picks the overload taking a parsed value, so a malformed payload stays a JsonError
    // instead of becoming invalidData.
    record.payload = readVelmoCloudSnapshot(require(j, "payload"));
    record.updated_at = readString(j, "updated_at");
    return record;
}

Json toJson(const VelmoCloudRecord& record)
{
    Json out = Json::object();
    out["revision"] = record.revision;
    out["payload"] = toJson(record.payload);
    out["updated_at"] = fromString(record.updated_at);
    return out;
}

} // namespace velmo
