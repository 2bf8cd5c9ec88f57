#pragma once

#include "FakeMediaCapture.h"

#include <memory>

namespace velmo::test {

// A scripted desktop with two cameras and a microphone, the first of each the default.
inline std::shared_ptr<FakeMediaCapture> fakeCaptureWithDevices()
{
    auto capture = std::make_shared<FakeMediaCapture>();
    capture->cameraList = {{QStringLiteral("/dev/v4l/by-id/usb-Cam-video-index0"), QStringLiteral("Cam")},
                           {QStringLiteral("/dev/v4l/by-id/usb-Other-video-index0"), QStringLiteral("Other")}};
    capture->cameraDefault = capture->cameraList.front();
    capture->microphoneList = {{QStringLiteral("alsa_input.usb-Mic"), QStringLiteral("Mic")}};
    capture->microphoneDefault = capture->microphoneList.front();
    return capture;
}

} // namespace velmo::test
