#pragma once

#include "media/MovieWriter.h"

#include <QString>

#include <optional>

namespace velmo::test {

// A movie made from FFmpeg's synthetic sources (the lavfi `testsrc2` picture and a 440 Hz
// `sine`), read and written through the media layer.
struct SyntheticMovie {
    int width = 320;
    int height = 240;
    int frameRate = 30;
    double seconds = 10;
    bool audio = true;
    // The lavfi picture source: "testsrc2" moves everywhere, "smptebars" stands still as a
    // screen mostly does.
    QString pictures = QStringLiteral("testsrc2");
    // Strong noise over the picture, which no encoder can make small.
    bool noise = false;
    // Further audio tracks that never receive a sample, as a system audio source that stays quiet.
    int silentAudioTracks = 0;
    MovieWriter::Container container = MovieWriter::Container::quickTime;
    double fragmentSeconds = 5;
    bool fastStart = false;
    qint64 videoBitRate = 0;
    qint64 byteLimit = 0;
    // Ends the process with SIGKILL once the frame at this time was handed to the writer.
    std::optional<double> killAt;
};

struct SyntheticMovieResult {
    int framesWritten = 0;
    bool reachedByteLimit = false;
};

SyntheticMovieResult writeSyntheticMovie(const QString& path, const SyntheticMovie& movie);

} // namespace velmo::test
