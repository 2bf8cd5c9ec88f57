#pragma once

#include "RecordingStudioCursorSnapshot.h"
#include "platform/MediaCapture.h"

namespace velmo {

// What the capture sources hand to a take's writers, by value between threads (QImage and
// QList share their data implicitly): CaptureFrame and CaptureAudio come from the platform's
// capture streams. Times are at the media timescale: host-clock times (RecordingClock::now())
// as the sources deliver them, take time once the writer has retimed them for the Studio's
// journal.

// A sampled system cursor: the Studio's cursor snapshot, one type for the writer and the
// sampler.
using CaptureCursor = RecordingStudioCursorSnapshot;

} // namespace velmo
