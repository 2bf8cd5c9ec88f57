#pragma once

#include <QString>

namespace velmo {

// What the notch shows of a running take.
struct NotchRecordingStatus {
    QString label;
    bool paused = false;
    bool canPause = false;
    bool canStop = false;
    bool canRestart = false;

    bool operator==(const NotchRecordingStatus&) const = default;
};

} // namespace velmo
