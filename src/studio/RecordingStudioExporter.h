#pragma once

#include "RecordingStudioProject.h"

#include <QImage>

#include <stop_token>

namespace velmo {

// The Studio's work on a project's movies, inside the recording capture module. No instances
// and no state between calls: every call opens the sources afresh.
class RecordingStudioExporter {
public:
    RecordingStudioExporter() = delete;

    // The project's picture at `time` (seconds, any value: not a time counts as 0, and it is
    // brought within the project, the last usable time being a frame before its end), drawn from
    // the exact source frames at that time: width × height, RGBA8888, sRGB. Throws the
    // validation's RecordingError, MediaError when a source frame cannot be read,
    // MediaJob::Cancelled once `stop` is raised.
    static QImage preview(const RecordingStudioProject& project, double time, std::stop_token stop = {});
};

} // namespace velmo
