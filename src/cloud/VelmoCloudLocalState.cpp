/*
 * Converts the sync state to and from its JSON object. Unset optional fields are left out when
 * writing and come back empty when reading, so both functions must use the same key names.
 */
#include "VelmoCloudLocalState.h"

namespace velmo {

using namespace json;

VelmoCloudLocalState readVelmoCloudLocalState(const Json& j)
{
    VelmoCloudLocalState state;
    state.accountID = readOptionalUuid(j, "accountID");
    state.enabled = readBool(j, "enabled");
    state.revision = readInt(j, "revision");
    state.baselineHash = readOptionalString(j, "baselineHash");
    // Not Unix time: a stored 60 means one minute past midnight UTC on 2001-01-01.
    if (const Json* lastSync = find(j, "lastSync"))
        state.lastSync = Date::fromSecondsSinceReferenceDate(toDouble(*lastSync));
    return state;
}

Json toJson(const VelmoCloudLocalState& state)
{
    Json out = Json::object();
    if (state.accountID)
        out["accountID"] = fromUuid(*state.accountID);
    out["enabled"] = state.enabled;
    out["revision"] = state.revision;
    if (state.baselineHash)
        out["baselineHash"] = fromString(*state.baselineHash);
    if (state.lastSync)
        out["lastSync"] = fromDouble(state.lastSync->secondsSinceReferenceDate());
    return out;
}

} // namespace velmo
