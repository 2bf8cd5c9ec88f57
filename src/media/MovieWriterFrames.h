#pragma once

#include "MovieWriter.h"

extern "C" {
struct AVFrame;
}

namespace velmo {

// What the media layer's converters hand a writer besides BGRA images: pictures decoded and
// scaled already, which need no round trip through BGRA. Media-internal.
struct MovieWriterFrames {
    // What the index takes per packet at most (sizes, times, chunk offsets, fragment runs),
    // and its fixed part: a byte limit counts them before a packet is written.
    static constexpr qint64 indexBytesPerPacket = 32;
    static constexpr qint64 indexFixedBytes = 8192;

    // A YUV 4:2:0 picture (BT.709 limited range) of the movie's size shown from `time`; as
    // `appendVideo` otherwise. The writer sets the picture's time and type.
    static bool appendPicture(MovieWriter& writer, AVFrame* yuv, qint64 time);
};

} // namespace velmo
