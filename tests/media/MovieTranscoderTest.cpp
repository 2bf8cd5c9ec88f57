/*
 * Tests the two ways a captured movie becomes an MP4 for sharing: copyToMP4, which passes the
 * video packets on as they are, and encodeForSharing, which scales the picture and sums the sound
 * tracks. Most tests write a synthetic movie into a temporary folder, run one or both, and examine
 * the result with ffprobe, the list of top-level boxes or a MovieReader. Both functions return
 * whether the byte limit cut the result short, report progress as a fraction and take a stop
 * token. The last test concerns the reader's choice of colour matrix and runs the ffmpeg program
 * to make its input.
 */
#include "Ffprobe.h"
#include "SyntheticMovie.h"

#include "media/MediaJob.h"
#include "media/MovieReader.h"
#include "media/MovieTranscoder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace velmo;
using namespace velmo::test;

namespace {

// Sound entries pair a file with a track index, and the same track may be named twice. Fields not
// set here, byteLimit among them, keep their defaults.
MovieTranscoder::Encoding encodingOf(const QString& video, std::vector<MovieTranscoder::Sound> sound = {},
                                     std::optional<qint64> end = std::nullopt)
{
    MovieTranscoder::Encoding encoding;
    encoding.video = video;
    encoding.sound = std::move(sound);
    encoding.end = end;
    return encoding;
}

// GoogleTest builds a new fixture for each test, so every test has a folder of its own, and
// QTemporaryDir removes it afterwards.
class Transcoding : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST(MovieTranscoderFit, FitsTheShareSizeNeverUpWithEvenSides)
{
    struct Case {
        QSize source;
        QSize fitted;
    };
    // Sides are rounded down to even numbers after scaling. 2494 × 1620 shrinks by 2/3 to 1662.7 ×
    // 1080 and becomes 1662 × 1080; 1921 × 1081 gives a width of 1919.2, which becomes 1918
    // although 1920 is nearer. 641 × 481 needs no scaling and just loses its odd pixels.
    const Case cases[] = {
        {{2494, 1620}, {1662, 1080}}, {{3840, 2160}, {1920, 1080}}, {{1280, 720}, {1280, 720}},
        {{1921, 1081}, {1918, 1080}}, {{641, 481}, {640, 480}},     {{1080, 3000}, {388, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieTranscoder::fitted(c.source, MovieTranscoder::shareSize), c.fitted)
            << c.source.width() << 'x' << c.source.height();
}

TEST_F(Transcoding, ACopyKeepsEveryVideoPacketAndPutsTheIndexInFront)
{
    SyntheticMovie capture;
    capture.seconds = 3;
    writeSyntheticMovie(path("take.mov"), capture);
    std::vector<double> reported;
    const bool limited = MovieTranscoder::copyToMP4(path("take.mov"), path("take.mp4"), MovieTranscoder::shareByteLimit,
                                                    [&](double f) { reported.push_back(f); }, {});
    EXPECT_FALSE(limited);
    // Equal digests show that the video was carried over and not encoded again.
    EXPECT_EQ(videoPacketsDigest(path("take.mp4")), videoPacketsDigest(path("take.mov")));
    const QStringList boxes = topLevelBoxes(path("take.mp4"));
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    const ProbedMovie copied = ffprobe(path("take.mp4"));
    EXPECT_EQ(copied.first(QStringLiteral("audio"))->codec, QStringLiteral("aac"));
    EXPECT_NEAR(copied.duration, 3, 0.1);
    // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the copy must
    // be open to its owner alone.
    EXPECT_EQ(QFileInfo(path("take.mp4")).permissions() & 0x0077, 0);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0);
    // What copiedBytes gives for the source may exceed the size of its file by at most 8192 + 9600
    // = 17792 bytes.
    EXPECT_LE(MovieTranscoder::copiedBytes(path("take.mov")) - QFileInfo(path("take.mov")).size(), 8192 + 32 * 300);
}

TEST_F(Transcoding, AnEncodingFitsTheShareSizeAndSumsEveryAudioTrack)
{
    SyntheticMovie capture;
    capture.width = 2560;
    capture.height = 1440;
    capture.seconds = 2;
    // Adds a second audio track, so that track 1 in the encoding below exists and the sum has two
    // inputs.
    capture.silentAudioTracks = 1;
    writeSyntheticMovie(path("take.mov"), capture);
    const bool limited = MovieTranscoder::encodeForSharing(
        path("share.mp4"), encodingOf(path("take.mov"), {{path("take.mov"), 0}, {path("take.mov"), 1}}), {}, {});
    EXPECT_FALSE(limited);
    const ProbedMovie share = ffprobe(path("share.mp4"));
    int audioStreams = 0;
    for (const ProbedStream& stream : share.streams)
        audioStreams += stream.type == QStringLiteral("audio") ? 1 : 0;
    EXPECT_EQ(audioStreams, 1);
    const auto video = share.first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(video->profile, QStringLiteral("High"));
    EXPECT_EQ(QSize(video->width, video->height), QSize(1920, 1080));
    EXPECT_EQ(video->colorSpace, QStringLiteral("bt709"));
    const auto audio = share.first(QStringLiteral("audio"));
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(share.duration, 2, 0.1);
    const QStringList boxes = topLevelBoxes(path("share.mp4"));
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
}

namespace {

// The loudest sample of a movie's first audio track, and where its sound ends (media time).
std::pair<float, qint64> loudestAndEnd(const QString& path)
{
    // Sound is read to its end: the peak runs over all samples of all channels, while the end is
    // overwritten until the last chunk's remains. A movie whose track yields no chunk gives {0,
    // 0}.
    MovieReader sound(path, MovieReader::Media::audio, 0);
    float peak = 0;
    qint64 end = 0;
    while (const auto chunk = sound.readAudio()) {
        for (const float sample : chunk->samples)
            peak = std::max(peak, std::abs(sample));
        // Multiplies before dividing, as integer division first would drop any part of a second.
        end = chunk->time + chunk->frames() * mediaTimescale / 48000;
    }
    return {peak, end};
}

} // namespace

TEST_F(Transcoding, TracksAreSummedSampleBySampleAndCutToTheEnd)
{
    // The same sine twice, in step: the sum is twice as loud as the one.
    SyntheticMovie capture;
    capture.seconds = 3;
    writeSyntheticMovie(path("take.mov"), capture);
    MovieTranscoder::encodeForSharing(path("one.mp4"), encodingOf(path("take.mov"), {{path("take.mov"), 0}}), {}, {});
    MovieTranscoder::encodeForSharing(
        path("two.mp4"),
        encodingOf(path("take.mov"), {{path("take.mov"), 0}, {path("take.mov"), 0}}, 2 * mediaTimescale), {}, {});
    const auto [one, oneEnd] = loudestAndEnd(path("one.mp4"));
    const auto [two, twoEnd] = loudestAndEnd(path("two.mp4"));
    // The ratio cancels the tone's own level, so the test need not know it.
    EXPECT_NEAR(two / one, 2.0, 0.05);
    EXPECT_NEAR(mediaSeconds(oneEnd), 3, 0.1);
    // An AAC frame of 1024 samples lasts about 21 ms at 48 kHz, so the sound cannot be expected to
    // end exactly at the cut.
    EXPECT_NEAR(mediaSeconds(twoEnd), 2, 0.05);
    EXPECT_NEAR(ffprobe(path("two.mp4")).duration, 2, 0.05);
}

TEST_F(Transcoding, TheByteLimitCutsTheEncodingShort)
{
    SyntheticMovie noisy;
    noisy.width = 640;
    noisy.height = 480;
    noisy.seconds = 3;
    // Noise hardly compresses, so the movie really needs its bits: 8 Mbit/s over 3 s is about 3
    // MB, far above the limit of 400000 bytes.
    noisy.noise = true;
    noisy.videoBitRate = 8000000;
    writeSyntheticMovie(path("noise.mov"), noisy);
    MovieTranscoder::Encoding encoding = encodingOf(path("noise.mov"), {{path("noise.mov"), 0}});
    encoding.byteLimit = 400000;
    EXPECT_TRUE(MovieTranscoder::encodeForSharing(path("share.mp4"), encoding, {}, {}));
    EXPECT_LE(QFileInfo(path("share.mp4")).size(), 400000);
    EXPECT_LT(ffprobe(path("share.mp4")).duration, 2.75);
    EXPECT_TRUE(MovieTranscoder::copyToMP4(path("noise.mov"), path("copy.mp4"), 400000, {}, {}));
    EXPECT_LE(QFileInfo(path("copy.mp4")).size(), 400000);
}

TEST_F(Transcoding, AStopRequestEndsBothRoadsAtTheNextPacket)
{
    SyntheticMovie capture;
    capture.seconds = 3;
    writeSyntheticMovie(path("take.mov"), capture);
    for (const bool copy : {true, false}) {
        std::stop_source stop;
        // The stop is requested from inside the progress callback, on the thread that calls it, so
        // the point of the stop does not depend on timing between threads.
        const auto halfway = [&](double fraction) {
            if (fraction >= 0.3)
                stop.request_stop();
        };
        // Both calls have to leave by the exception; returning normally, even with a shortened
        // file, fails the test.
        EXPECT_THROW(copy ? MovieTranscoder::copyToMP4(path("take.mov"), path("out.mp4"), 0, halfway, stop.get_token())
                          : MovieTranscoder::encodeForSharing(path("out.mp4"), encodingOf(path("take.mov")), halfway,
                                                              stop.get_token()),
                     MediaJob::Cancelled)
            << copy;
    }
}

TEST_F(Transcoding, AnUntaggedStreamDecodesAsItsSizeSuggests)
{
    // One grey-blue picture stored losslessly without colour tags: HD and larger is read as
    // BT.709, standard definition as BT.601, as players do.
    const int y = 120;
    const int u = 160;
    const int v = 100;
    struct Case {
        QSize size;
        bool bt709;
    };
    for (const Case c : {Case{{1280, 720}, true}, Case{{640, 480}, false}}) {
        SCOPED_TRACE(c.size.width());
        // In 4:2:0 each chroma plane has a quarter of the luma samples: 921600 bytes of Y for 1280
        // × 720, then 230400 each of U and V.
        const qsizetype luma = qsizetype(c.size.width()) * c.size.height();
        QByteArray raw(luma, char(y));
        raw += QByteArray(luma / 4, char(u));
        raw += QByteArray(luma / 4, char(v));
        QFile rawFile(path("picture.yuv"));
        ASSERT_TRUE(rawFile.open(QIODevice::WriteOnly));
        rawFile.write(raw);
        // Closing flushes the data to disk before ffmpeg opens the file.
        rawFile.close();
        QProcess ffmpeg;
        // Raw video has no header, so pixel format and size are given by hand. Setting -qp 0 makes
        // x264 lossless, and -y lets the second round overwrite the first one's output.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-s"), QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()),
                      QStringLiteral("-i"), path("picture.yuv"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-qp"), QStringLiteral("0"), path("untagged.mp4")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        MovieReader reader(path("untagged.mp4"), MovieReader::Media::video, 0);
        const auto frame = reader.readVideoFrame();
        ASSERT_TRUE(frame);
        const QRgb got = frame->image.pixel(c.size.width() / 2, c.size.height() / 2);
        // Limited range to R'G'B' with the matrix of each standard.
        const double kr = c.bt709 ? 0.2126 : 0.299;
        const double kb = c.bt709 ? 0.0722 : 0.114;
        const double kg = 1 - kr - kb;
        const double yy = (y - 16) / 219.0;
        const double pb = (u - 128) / 224.0;
        const double pr = (v - 128) / 224.0;
        const double r = yy + 2 * (1 - kr) * pr;
        const double b = yy + 2 * (1 - kb) * pb;
        const double g = (yy - kr * r - kb * b) / kg;
        const auto byte = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
        // The matrices differ most in red here: 71 by BT.709 against 76 by BT.601. A tolerance of
        // 3 therefore still rejects the wrong one, which green (129 and 131) and blue (189 and
        // 186) alone would not.
        EXPECT_NEAR(qRed(got), byte(r), 3);
        EXPECT_NEAR(qGreen(got), byte(g), 3);
        EXPECT_NEAR(qBlue(got), byte(b), 3);
    }
}
