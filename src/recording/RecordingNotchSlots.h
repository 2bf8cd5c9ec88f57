#pragma once

#include "notch/NotchSlotSource.h"

#include <functional>

namespace velmo {

class RecordingController;

// Recording's part of the notch strip: the controls of a take in progress, whose clicks reach
// the recording controller.
class RecordingNotchSlots final : public NotchSlotSource {
    Q_OBJECT

public:
    struct Shell {
        // The recording controller, made on its first use.
        std::function<RecordingController&()> controller;
        // Shows the recordings, where a take starts over.
        std::function<void()> openRecordings;
    };

    explicit RecordingNotchSlots(Shell shell, QObject* parent = nullptr);

    // What the controller reports of its take; none once it is over.
    void setStatus(const std::optional<NotchRecordingStatus>& status);

    std::optional<NotchRecordingStatus> recording() const override { return m_status; }
    void pauseRecording() override;
    void stopRecording() override;
    // Only when the take allows it: the recordings open, then the take starts over.
    void restartRecording() override;

private:
    Shell m_shell;
    std::optional<NotchRecordingStatus> m_status;
};

} // namespace velmo
