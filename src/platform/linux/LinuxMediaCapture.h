#pragma once

#include "V4l2Camera.h"
#include "platform/MediaCapture.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace velmo {

// Where the desktop's capture looks, and the access answers a test may force.
struct LinuxMediaCaptureOptions {
    QByteArray display{}; // the X display; empty means $DISPLAY
    QByteArray soundServer{}; // the PulseAudio server; empty means the environment's
    v4l2::CameraHooks cameras{};
    // Turns the cameras' pictures into BGRA, one decoder per stream; without it cameras are
    // listed but none opens.
    CameraPictureDecoders cameraPictures{};
    // Offers a camera that draws its own pictures after the real ones (a test hook for
    // machines without a camera).
    bool syntheticCamera = false;
    // When set, they answer instead of the display, the camera nodes and the sound server.
    std::function<bool()> screenAccess{};
    std::function<bool()> cameraAccess{};
    std::function<bool()> microphoneAccess{};
};

// Screens and windows of the X display (XRandR, EWMH, Composite), V4L2 cameras and
// PulseAudio's microphones and system sound.
std::shared_ptr<MediaCapture> makeLinuxMediaCapture(LinuxMediaCaptureOptions options);

// The capture of the desktop the program runs on, its cameras' pictures read by `cameraPictures`.
std::shared_ptr<MediaCapture> makeDesktopMediaCapture(CameraPictureDecoders cameraPictures);

} // namespace velmo
