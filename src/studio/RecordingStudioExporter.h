#pragma once

#include "RecordingStudioProject.h"

#include <QImage>
#include <QString>

#include <functional>
#include <stop_token>

namespace velmo {

class MovieReaderCache;

// Turns a Studio project into pictures and movies with every edit burnt in. No instances and no
// state between calls: every call opens the sources afresh, blocks its thread (a media job's),
// checks its stop token where it may stop (throwing MediaJob::Cancelled) and reports progress,
// 0 to 1, on that thread.
class RecordingStudioExporter {
public:
    using Progress = std::function<void(double fraction)>;

    RecordingStudioExporter() = delete;

    // The one share-ready MP4 of the project at `destination` (replaced when there): the
    // project rendered frame by frame, fitted within 1920 × 1080, and encoded in the same pass
    // with the screen source's sound and within the sharing limit into "result.mp4" in a
    // private staging folder ".studio-export-<UUID>" beside the destination that is always
    // removed, then moved into place. Progress is 0.85 × the rendered share in steps of at
    // least 1 %, then one 1.0 once the file is in place. Throws RecordingError with the sentence to show, or the media layer's or the
    // file system's error; the destination and the project's files are then untouched.
    // `threads`: the codec threads it may use (0: the codecs choose).
    static void exportProject(const RecordingStudioProject& project, const QString& destination,
                              const Progress& progress, std::stop_token stop, int threads = 0);

    // The project's picture at `time` (seconds, any value: not a time counts as 0, and it is
    // brought within the project, the last usable time being a frame before its end), drawn from
    // the exact source frames at that time: width × height, RGBA8888, sRGB. Throws the
    // validation's RecordingError, MediaError when a source frame cannot be read,
    // MediaJob::Cancelled once `stop` is raised. `readers`, when given, keeps the source movies
    // open for the next still or player item (see StudioPlaybackItem), read with
    // `decoderThreads`.
    static QImage preview(const RecordingStudioProject& project, double time, std::stop_token stop = {},
                          MovieReaderCache* readers = nullptr, int decoderThreads = 1);

private:
    struct Rendered {
        qint64 end = 0; // where the movie ends, at the media timescale
        bool limited = false; // the sharing limit stopped it before the end
    };
    // Writes the project's pictures, source frame by source frame at their own times, and the
    // screen source's sound summed into one track, into the share-ready MP4 `destination`;
    // progress is the share of the duration rendered.
    static Rendered renderVideo(const RecordingStudioProject& project, const QString& destination,
                                const Progress& progress, const std::stop_token& stop, int threads);
};

} // namespace velmo
