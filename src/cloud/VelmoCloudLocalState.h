#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace velmo {

// What this computer remembers of its sync with the cloud (the cloud folder's sync-state
// file). The fresh value, and the value after signing out, is unbound and off.
struct VelmoCloudLocalState {
    // The account this workspace is bound to.
    std::optional<QUuid> accountID;
    bool enabled = false;
    // The cloud row revision last agreed.
    qint64 revision = 0;
    // The fingerprint of the snapshot last agreed.
    std::optional<QString> baselineHash;
    std::optional<Date> lastSync;

    bool operator==(const VelmoCloudLocalState&) const = default;
};

// The file counts its dates from 2001-01-01. Strict: throws JsonError on a missing or
// mistyped required key; unknown keys are ignored.
VelmoCloudLocalState readVelmoCloudLocalState(const Json& value);
// Throws JsonError for a non-finite date.
Json toJson(const VelmoCloudLocalState& state);

} // namespace velmo
