#pragma once

#include "MediaTime.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace velmo {

// Turns movies into files to share: an MP4 with its index in front, either a copy of the
// source's streams or a new encoding that fits 1920 × 1080 with all the sound in one track.
// Both check their stop token before every packet (throwing MediaJob::Cancelled) and report
// how far they are, 0 to 1, on the thread they run on. Throws MediaError when a movie cannot be
// read or written.
class MovieTranscoder {
public:
    using Progress = std::function<void(double fraction)>;

    // The most bytes a share-ready file may take, its index included (50 MiB less 1 KiB).
    static constexpr qint64 shareByteLimit = 52427776;
    static constexpr QSize shareSize{1920, 1080};

    // `source` scaled to fit `limit` keeping its shape, never up, each side even (at least 2).
    static QSize fitted(QSize source, QSize limit);

    // What a copy of the file's streams into MP4 would take, its index included.
    static qint64 copiedBytes(const QString& source);

    // Copies the video and audio streams of `source` unchanged into the MP4 `destination`
    // (0600, replaced). True when `byteLimit` (0: none) stopped the copy before the end.
    static bool copyToMP4(const QString& source, const QString& destination, qint64 byteLimit, const Progress& progress,
                          std::stop_token stop);

    // One audio track of a movie: its `track`-th audio stream.
    struct Sound {
        QString path;
        int track = 0;
    };
    struct Encoding {
        // The pictures: the first video stream of this movie.
        QString video;
        // Summed at volume 1.0 into the one AAC track (samples clamped to [-1, 1]); none for a
        // file without sound.
        std::vector<Sound> sound;
        // Pictures and sound after this media time are left out, and the file lasts to it.
        std::optional<qint64> end;
        qint64 byteLimit = shareByteLimit;
        // Codec threads, decoding and encoding each; 0 lets the codecs choose.
        int threads = 0;
    };
    // Encodes `encoding` into the MP4 `destination` (0600, replaced): H.264 High at the
    // pictures' size fitted into 1920 × 1080, constant quality 23 within 6 Mbit/s peaks, no
    // B-frames, a key frame at least every 60 frames, BT.709; AAC-LC 48 kHz stereo 128 kbit/s.
    // True when the byte limit stopped it before the end.
    static bool encodeForSharing(const QString& destination, const Encoding& encoding, const Progress& progress,
                                 std::stop_token stop);
};

} // namespace velmo
