#pragma once

#include "platform/CameraPictureDecoder.h"
#include "platform/MediaCapture.h"

#include <memory>

namespace velmo::v4l2 {

// A camera that draws its own pictures, for machines without one (test runs under Xvfb):
// a moving pattern at the requested rate, made as YUYV and read through the same decoder as a
// real camera's, one stream at a time like a V4L2 node.
CaptureDevice syntheticCamera();

// Whether this run offers it: VELMO_SYNTHETIC_CAMERA=1 in the environment.
bool syntheticCameraRequested();

std::unique_ptr<CaptureStream> openSyntheticCamera(VideoStreamRequest request, const CameraPictureDecoders& decoders);

} // namespace velmo::v4l2
