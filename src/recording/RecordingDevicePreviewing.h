#pragma once

#include <QCoroTask>
#include <QString>

namespace velmo {

class RecordingCameraFeed;

// The camera and microphone preview of the recording setup, as the recording controller uses
// it: it applies a device choice, stops, tells whether the camera picture is ready and hands
// out the camera's live picture for the camera bubble.
class RecordingDevicePreviewing {
public:
    virtual ~RecordingDevicePreviewing() = default;

    virtual RecordingCameraFeed& session() = 0;
    // A configuration that includes the camera has started.
    virtual bool ready() const = 0;
    // Throws RecordingError with the sentence to show; returns without effect when a newer
    // configure or stop began meanwhile.
    virtual QCoro::Task<> configure(bool camera, bool microphone, QString cameraID, QString microphoneID) = 0;
    virtual QCoro::Task<> stop() = 0;
};

} // namespace velmo
