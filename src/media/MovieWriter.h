#pragma once

#include "Bt709Conversion.h"
#include "MediaTime.h"
#include "MovieReader.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// Writes a movie: H.264 High (libx264, no B-frames) from BGRA frames, and AAC-LC tracks at
// 48 kHz stereo from interleaved float samples. Colour leaves as BT.709 limited range and is
// tagged so. Times are at the media timescale and must increase strictly per track; a frame or
// chunk that does not is dropped. Not thread-safe: one thread feeds a writer.
class MovieWriter {
public:
    enum class Container {
        quickTime, // .mov
        mp4,
    };

    struct Settings {
        Container container = Container::quickTime;
        int width = 0; // even sizes; an odd one is rounded down by the encoder's chroma
        int height = 0;
        int frameRate = 30;
        qint64 videoBitRate = 0; // 0: captureBitRate(width, height); unused with a quality
        // Constant quality (libx264's CRF) instead of an average rate, when set; the peak rate
        // and its buffer bound it (0: unbounded), as a share file streamed over the web needs.
        std::optional<int> quality{};
        qint64 peakBitRate = 0;
        qint64 peakBufferBits = 0;
        int keyFrameInterval = 60; // the most frames between key frames
        // The most seconds between key frames whatever the frame rate; 0 for frames alone. A
        // movie that a kill can interrupt keeps them by time, since a fragment can only end
        // before a key frame.
        double keyFrameSeconds = 0;
        // Every frame leaves the encoder as it goes in (no look-ahead, threads within a
        // picture), so what was appended is in the next fragment, however low the rate.
        bool lowDelay = false;
        // libx264's speed preset; a capture must keep up with real time.
        QString preset = QStringLiteral("veryfast");
        int audioTracks = 0; // each AAC-LC, 48 kHz stereo
        qint64 audioBitRate = 128000;
        // Fragments of at least this many seconds (cut at key frames), each on disk as soon as
        // it is complete, with an empty index in front: a process killed while writing leaves
        // a file that plays to its last fragment. 0 writes one index at the end.
        double fragmentSeconds = 0;
        // The index in front of the media, for files that are shared and streamed.
        bool fastStart = false;
        // The most bytes the file may take, its index included; 0 for no limit.
        qint64 byteLimit = 0;
        // Encoder threads; 0 lets libx264 choose.
        int threads = 0;
        // The size of the frames handed to appendVideo when it is not the movie's: each is then
        // scaled to the movie's size on its way to the encoder. Empty: the movie's size.
        QSize frameSize{};
        // How the file's bytes are written (POSIX write's contract); tests put a full disk here.
        std::function<qint64(int fd, const char* data, qint64 size)> write{};

        // A second movie of the same pictures and sound, encoded once for both: written beside
        // the first in the same fragments, with these of the sound tracks in this order.
        struct Copy {
            QString path{};
            std::vector<int> audioTracks{};
        };
        std::optional<Copy> copy{};
    };

    // The capture movie's rate: 3 bits per pixel and second, within 1.5 and 6 Mbit/s.
    static qint64 captureBitRate(int width, int height);

    // Creates the file, and its copy if asked for (0600, replacing files of those names), and
    // writes their headers. Throws MediaError; one whose storageFull() is true when the disk
    // is full. Every later failure to write either file is the writer's failure.
    MovieWriter(const QString& path, const Settings& settings);
    ~MovieWriter(); // an unfinished writer is cancelled: the file is closed as it stands
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // A frame of the movie's size (or the frame size set) in Format_ARGB32_Premultiplied (or
    // ARGB32/RGB32), shown from `time` on. False when it was dropped: not later than the last
    // frame, or past the byte limit. Throws MediaError when encoding or writing fails.
    bool appendVideo(const QImage& frame, qint64 time);
    // As appendVideo, for a frame drawn over the source frame `over` (read with its picture
    // kept, see MovieReader::keepPictures, of the same size): where the drawing left the
    // source's pixels as they were, the encoder gets the source's own picture there, so that
    // what was not drawn on keeps every bit of its colour.
    bool appendVideo(const QImage& frame, qint64 time, const MovieReader::VideoFrame& over);
    // A YUV 4:2:0 picture of the movie's size in BT.709 limited range (the frame size set
    // does not apply), shown from `time` on; read during the call only. As appendVideo.
    bool appendVideo(const Bt709Conversion::ConstPlanes& picture, qint64 time);
    // Interleaved stereo float samples at 48 kHz starting at `time` on the given track. A chunk
    // not later than the track's last is dropped (false), as is one past the byte limit.
    bool appendAudio(int track, const float* interleaved, qsizetype frames, qint64 time);
    // Whether the byte limit stopped the writing; later appends are dropped.
    bool reachedByteLimit() const;
    // Flushes the encoders and writes the index; the movie ends no earlier than `endTime`
    // when given. Throws MediaError.
    void finish(std::optional<qint64> endTime = std::nullopt);
    // Closes the file as it stands, without flushing the encoders.
    void cancel();
    // What the file (not its copy) holds so far, with the index still to come estimated.
    qint64 estimatedBytes() const;
    // The end of the last frame written to the file (media time), or nothing before the first.
    std::optional<qint64> writtenVideoEnd() const;

private:
    // The media layer's own converters hand the writer pictures it need not convert.
    friend struct MovieWriterFrames;
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
