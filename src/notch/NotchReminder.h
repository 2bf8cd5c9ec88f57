#pragma once

#include <QString>

namespace velmo {

// A reminder as the strip shows it in its leading slot, worded by the feature it comes from
// for the moment of the strip's last refresh.
struct NotchReminder {
    // Handed back to the features when the user dismisses it.
    QString id;
    // As the feature has it; the strip normalises and shortens it to fit.
    QString title;
    // When it happens, drawn at its full width right of the title.
    QString time;
    // The tool tip.
    QString help;
    // What assistive technologies read for the chip, whose click dismisses the reminder.
    QString accessibleName;

    bool operator==(const NotchReminder&) const = default;
};

} // namespace velmo
