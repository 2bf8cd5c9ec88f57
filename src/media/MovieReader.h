#pragma once

#include "Bt709Conversion.h"
#include "MediaTime.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class MovieFileInput;

// Reads one kind of media from a movie (or from an FFmpeg input device such as "lavfi"): video
// as BGRA frames (Format_ARGB32_Premultiplied), audio as interleaved stereo float at 48 kHz,
// with times at the media timescale. Not thread-safe: one thread reads a reader.
class MovieReader {
public:
    enum class Media { video, audio };

    struct VideoFrame {
        QImage image;
        qint64 time = 0;
        // The decoded picture the image was converted from, when the reader keeps them (see
        // keepPictures): a writer hands the encoder the parts of it a drawing left unchanged
        // as they were, with no round trip through BGRA. Opaque outside the media layer.
        std::shared_ptr<const void> picture{};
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
    // `threads`: the decoder's threads (0: as many as it likes); `options` as above.
    MovieReader(const QString& path, Media media, int track, int threads = 1,
                const QMap<QString, QString>& options = {});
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
    // False when one of the file's fragments lists more samples than the file can hold: a
    // damaged file FFmpeg would otherwise spend its memory on. Reads only the fragments' headers.
    static bool fragmentsPlausible(const QString& path);
    static bool fragmentsPlausible(const MovieFileInput& file);
    // When the stream starts, at the media timescale (0 when the file does not say).
    qint64 startTime() const;
    // The container's duration at the media timescale, when it tells one.
    std::optional<qint64> duration() const;
    // Where the video stops playing, at the media timescale: the end of the last frame whose
    // data the file holds in full, read from the container's index without decoding anything.
    // A movie cut short (its writer killed) plays to there, whatever its headers promise;
    // nothing when no frame is there at all.
    std::optional<qint64> playableVideoEnd() const;
    // The same for the stream read, of either kind: a take whose pictures stalled before its
    // end still holds its sound to the end.
    std::optional<qint64> playableEnd() const;
    // How many streams of a kind the movie holds (this reader reads one of them).
    int streams(Media media) const;

    // The next frame in presentation order; nothing at the end. Throws MediaError.
    std::optional<VideoFrame> readVideoFrame();
    // Reads on to the frame shown at `time`, the last one starting at or before it, from
    // where reading stands: the frames before it are decoded (later ones need them) but never
    // made into pictures, and counted in `passed`, so a player fallen behind catches up at the
    // decoder's pace. Nothing when the next frame starts after `time` (it is read next) or at
    // the end. Throws MediaError.
    std::optional<VideoFrame> readVideoFrameShownAt(qint64 time, qint64* passed = nullptr);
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
    // For pictures that are only shown, never written again (a player's): frames' images are
    // made in `count` images kept from one frame to the next (0, the default: a new image
    // each), one written again only once every copy of it handed out is gone, so that no
    // picture is allocated after the first few; and they are converted by FFmpeg's vector
    // code, whose colours may differ from the exact conversion by a step.
    void poolPictures(int count);
    // Decodes with this many threads from here on (1 unless asked).
    void setDecoderThreads(int threads);
    // Whether the frames read from here on carry their decoded pictures (off unless asked:
    // each holds a decoder's picture for as long as the frame lives). Without images, a frame
    // whose picture is 4:2:0 in BT.709 limited range comes with no image: its reader draws
    // on the picture itself, and converts it (imageOf) only where it has to.
    void keepPictures(bool keep, bool withImages = true);
    // A frame's image, converted from its kept picture when it came without one.
    static QImage imageOf(const VideoFrame& frame);
    // The planes of a frame's kept picture when it is 4:2:0 in BT.709 limited range, valid
    // as long as the frame; nothing otherwise.
    static std::optional<Bt709Conversion::ConstPlanes> bt709Planes(const VideoFrame& frame);

private:
    void open(const QString& url, Media media, const QString& inputFormat, const QMap<QString, QString>& options,
              int track, int threads = 1);

    struct State;
    std::unique_ptr<State> d;
};

// Turns pictures of 4:2:0 in BT.709 limited range into BGRA images for showing, never to be
// written again: FFmpeg's vector code, whose colours may differ from the exact conversion by a
// step, several times quicker. Keeps its converter from one picture to the next; one thread at
// a time uses an instance.
class PictureForShowing {
public:
    PictureForShowing();
    ~PictureForShowing();
    PictureForShowing(const PictureForShowing&) = delete;
    PictureForShowing& operator=(const PictureForShowing&) = delete;
    // `into`: an image of width × height in Format_ARGB32_Premultiplied. Throws MediaError.
    void convert(const Bt709Conversion::ConstPlanes& in, int width, int height, QImage& into);

private:
    struct Scale;
    std::unique_ptr<Scale> m_scale;
};

} // namespace velmo
