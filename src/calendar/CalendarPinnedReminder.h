#pragma once

#include "common/Date.h"

#include <QString>

namespace velmo {

// A calendar reminder shown at the notch.
struct CalendarPinnedReminder {
    QString id;
    QString title;
    Date start;
    Date end;

    bool operator==(const CalendarPinnedReminder&) const = default;
};

} // namespace velmo
