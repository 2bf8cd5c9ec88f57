#pragma once

#include "common/Json.h"

#include <QString>

#include <optional>

namespace velmo {

// One reminder of a Google Calendar event or a calendar's defaults.
struct GoogleReminderRule {
    // How Google delivers it; "popup" is the kind shown at the notch.
    std::optional<QString> method;
    // Minutes before the start.
    std::optional<qint64> minutes;

    bool operator==(const GoogleReminderRule&) const = default;
};

Json toJson(const GoogleReminderRule& rule);
GoogleReminderRule readGoogleReminderRule(const Json& value);

} // namespace velmo
