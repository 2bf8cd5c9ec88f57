#pragma once

#include "NotchRecordingStatus.h"
#include "NotchReminder.h"

#include "common/Date.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velmo {

// What one feature shows in the strip's leading slot, left of the housing, and what the
// controls shown there do. A feature contributes one through `Feature::notchSlots()`; the
// notch asks every source at each refresh: a take in progress comes first, then a reminder,
// then the first pinned task. The strip's controls reach every source, and each acts only on
// what it showed (a reminder's id it does not know is ignored).
class NotchSlotSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The reminder due at `now`, worded for that moment; none when nothing is due.
    virtual std::optional<NotchReminder> reminder(Date /*now*/) const { return std::nullopt; }
    // The take in progress; none when there is none.
    virtual std::optional<NotchRecordingStatus> recording() const { return std::nullopt; }

    // The reminder chip was clicked.
    virtual void dismissReminder(const QString& /*id*/) {}
    // The recording controls were clicked.
    virtual void pauseRecording() {}
    virtual void stopRecording() {}
    virtual void restartRecording() {}

Q_SIGNALS:
    // What reminder() or recording() answers changed: the strip refreshes.
    void slotsChanged();
};

} // namespace velmo
