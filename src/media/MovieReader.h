#pragma once

#include "MediaTime.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// Reads one kind of media from a movie (or from an FFmpeg input device such as "lavfi"): video
// as BGRA frames (Format_ARGB32_Premultiplied), audio as interleaved stereo float at 48 kHz,
// with times at the media timescale. Not thread-safe: one thread reads a reader.
class MovieReader {
public:
    enum class Media { video, audio };

    struct VideoFrame {
        QImage image;
        qint64 time = 0;
    };
    struct AudioChunk {
        std::vector<float> samples; // left, right, left, right, …
        qint64 time = 0;
        qsizetype frames() const { return qsizetype(samples.size() / 2); }
    };

    // Opens the input and its best stream of that kind. `inputFormat` names an input device or
    // demuxer ("lavfi"); `options` are its options. Throws MediaError.
    MovieReader(const QString& url, Media media, const QString& inputFormat = {},
                const QMap<QString, QString>& options = {});
    // Opens the movie file's `track`-th stream of that kind (0 the first, in the file's order):
    // a movie with the system's sound and the microphone has two audio tracks, both wanted.
    // `threads`: the decoder's threads (0: as many as it likes).
    MovieReader(const QString& path, Media media, int track, int threads = 1);
    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;

    QSize size() const; // of the video stream
    // How the video stream is to be turned for showing, clockwise in degrees (0, 90, 180 or
    // 270), from its track's display matrix; 0 without one.
    int rotation() const;
    // The width of one of its pixels against its height (1 for square pixels, or unknown).
    double pixelAspect() const;
    // The streams of a kind a movie file holds. Throws MediaError.
    static int tracks(const QString& path, Media media);
    // When the stream starts, at the media timescale (0 when the file does not say).
    qint64 startTime() const;
    // The container's duration at the media timescale, when it tells one.
    std::optional<qint64> duration() const;
    // Where the video stops playing, at the media timescale: the end of the last frame whose
    // data the file holds in full, read from the container's index without decoding anything.
    // A movie cut short (its writer killed) plays to there, whatever its headers promise;
    // nothing when no frame is there at all.
    std::optional<qint64> playableVideoEnd() const;

    // The next frame in presentation order; nothing at the end. Throws MediaError.
    std::optional<VideoFrame> readVideoFrame();
    // The next decoded chunk of audio; nothing at the end. Throws MediaError.
    std::optional<AudioChunk> readAudio();
    // The frame shown at `time`: the last one starting at or before it (nothing before the
    // first). Seeks, so the next readVideoFrame continues with the frame after it.
    std::optional<VideoFrame> frameAt(qint64 time);
    // Moves back to the key frame at or before `time` (the start when there is none), so that
    // reading goes on from there; what comes before `time` is the caller's to skip.
    void seek(qint64 time);
    // Back to the start as a reader just opened stands there, its decoder new: a decoder keeps
    // some state across seeks (the sound's priming is dropped only once after it opens), so a
    // reader used before would otherwise read the start differently. Reads no header again.
    void rewind();
    // Decodes with this many threads from here on (1 unless asked).
    void setDecoderThreads(int threads);

private:
    void open(const QString& url, Media media, const QString& inputFormat, const QMap<QString, QString>& options,
              int track, int threads = 1);

    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmo
