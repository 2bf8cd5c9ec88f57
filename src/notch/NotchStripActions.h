#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace velmo {

// What the strip's controls do when clicked; the notch controller forwards each to its own
// callback.
struct NotchStripActions {
    // The camera area or the eyes: show or hide the pinned tasks.
    std::function<void()> toggle;
    // A pinned-task chip: unpin that task.
    std::function<void(const QUuid&)> hidePinned;
    // The reminder chip: dismiss that reminder.
    std::function<void(const QString&)> dismissReminder;
    std::function<void()> pauseRecording;
    std::function<void()> stopRecording;
    std::function<void()> restartRecording;
};

} // namespace velmo
