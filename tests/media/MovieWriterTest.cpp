/*
 * Tests the files MovieWriter produces and what MovieReader makes of them, including files cut
 * off, damaged or left by a killed process. Most tests write a movie with writeSyntheticMovie and
 * examine it with ffprobe, the list of top-level boxes or the reader; others drive MovieWriter
 * directly, appending frames at rising times and then calling finish. Some work on the bytes
 * themselves and so depend on the layout of MP4 boxes. The ffmpeg program and the
 * velmo-movie-maker helper beside the test binary have to be present.
 */
#include "Ffprobe.h"
#include "SyntheticMovie.h"

#include "media/MediaError.h"
#include "media/MovieReader.h"
#include "media/MovieWriter.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace velmo;
using namespace velmo::test;

namespace {

// Each test gets a fresh temporary folder, so equal file names in different tests never meet.
class Movies : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

// The start of a frame at 30 frames a second, in media time. Multiplying first keeps the result
// exact where a division first could lose a remainder.
qint64 frameTime(int index)
{
    return qint64(index) * mediaTimescale / 30;
}

// The luma and chroma bytes of the first frame as FFmpeg decodes them, without conversion.
QByteArray firstFrameYuv(const QString& file)
{
    // The trailing "-" sends the raw planes to standard output: all of Y, then U, then V. If
    // ffmpeg fails, too few bytes come back, which the caller's size check turns into a failure.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

} // namespace

TEST_F(Movies, ACaptureMovieIsHighProfileBt709InFragments)
{
    const auto written = writeSyntheticMovie(path("take.mov"), {});
    // The default synthetic movie has 300 frames over 10 s, the numbers the checks below build on.
    EXPECT_EQ(written.framesWritten, 300);
    const ProbedMovie movie = ffprobe(path("take.mov"));
    const auto video = movie.first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, QStringLiteral("h264"));
    EXPECT_EQ(video->profile, QStringLiteral("High"));
    EXPECT_EQ(video->pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(video->colorSpace, QStringLiteral("bt709"));
    EXPECT_EQ(video->colorPrimaries, QStringLiteral("bt709"));
    EXPECT_EQ(video->colorTransfer, QStringLiteral("bt709"));
    EXPECT_EQ(video->colorRange, QStringLiteral("tv"));
    EXPECT_NEAR(double(video->packets), 300, 1);
    // 300 frames with a key frame at least every 60 make 300 / 60 = 5.
    EXPECT_GE(video->keyFrames, 5) << "a key frame at least every 60 frames";
    EXPECT_NEAR(video->lastPacketEnd, 10, 0.05);
    const auto audio = movie.first(QStringLiteral("audio"));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, QStringLiteral("aac"));
    EXPECT_EQ(audio->profile, QStringLiteral("LC"));
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(audio->lastPacketEnd, 10, 0.1);
    // A moof box heads each fragment, so its presence shows that the movie was written in pieces.
    EXPECT_TRUE(topLevelBoxes(path("take.mov")).contains(QStringLiteral("moof")));
}

TEST_F(Movies, AWriterKilledMidwayLeavesTheFragmentsItCompleted)
{
    // The writer runs in a process of its own because the kill would otherwise end the tests too.
    const QString maker = QCoreApplication::applicationDirPath() + QStringLiteral("/velmo-movie-maker");
    // A quiet audio track must not keep the video from the file either.
    for (const bool silentTrack : {false, true}) {
        const QString file = path(silentTrack ? "killed-quiet.mov" : "killed.mov");
        QStringList args = {file, QStringLiteral("--kill-at"), QStringLiteral("7")};
        if (silentTrack)
            args << QStringLiteral("--silent-track");
        QProcess process;
        process.start(maker, args);
        ASSERT_TRUE(process.waitForFinished(120000));
        // Qt reports an end by signal as CrashExit. A normal exit would mean that the movie had
        // been finished, and the test would show nothing.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();
        const ProbedMovie movie = ffprobe(file);
        const auto video = movie.first(QStringLiteral("video"));
        ASSERT_TRUE(video) << silentTrack;
        // 150 packets are 5 s at 30 frames a second. The movie has to reach that far but stay
        // short of the 7 s given to --kill-at, since what was still being gathered is lost.
        EXPECT_GE(video->packets, 150) << silentTrack;
        EXPECT_GE(video->lastPacketEnd, 5.0) << silentTrack;
        EXPECT_LT(video->lastPacketEnd, 7.0) << silentTrack;
        // The length the library gives such a take is what a player shows of it.
        const auto playable = MovieReader(file, MovieReader::Media::video).playableVideoEnd();
        ASSERT_TRUE(playable) << silentTrack;
        EXPECT_NEAR(mediaSeconds(*playable), video->lastPacketEnd, 1.0 / 30 + 1e-6) << silentTrack;
    }
}

TEST_F(Movies, APlayableLengthCountsOnlyFramesTheFileHoldsInFull)
{
    SyntheticMovie made;
    made.seconds = 6;
    made.fragmentSeconds = 1;
    writeSyntheticMovie(path("whole.mov"), made);
    QFile whole(path("whole.mov"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // A box starts with a four-byte size followed by its name, so the box begins 4 bytes before
    // "moof". If the name is not found, the result is −5 and the assertion below stops the test.
    const qsizetype firstFragment = bytes.indexOf("moof") - 4;
    ASSERT_GT(firstFragment, 0);

    // What ffmpeg decodes of a file cut at each point: the end of its last picture.
    const auto decodedEnd = [](const QString& file) -> std::optional<double> {
        // Opens a reader of its own and decodes to the end, as an independent measure for
        // playableVideoEnd(). With no picture decoded the result stays empty.
        MovieReader reader(file, MovieReader::Media::video);
        std::optional<double> end;
        while (const auto frame = reader.readVideoFrame())
            end = mediaSeconds(frame->time) + 1.0 / 30;
        return end;
    };
    // The cuts fall inside fragments as well as between them. Of the header alone neither side may
    // report a length, and one missing byte must count the same for both.
    const std::pair<const char*, qsizetype> cuts[] = {
        {"whole", bytes.size()},
        {"two thirds", bytes.size() * 2 / 3},
        {"a third", bytes.size() / 3},
        {"one byte short", bytes.size() - 1},
        {"the header alone", firstFragment},
    };
    for (const auto& [what, length] : cuts) {
        const QString file = path("cut.mov");
        // The same name serves all the cuts, so Truncate is needed to remove what a longer one
        // left behind.
        QFile cut(file);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(length));
        cut.close();
        const auto playable = MovieReader(file, MovieReader::Media::video).playableVideoEnd();
        const auto decoded = decodedEnd(file);
        ASSERT_EQ(playable.has_value(), decoded.has_value()) << what;
        if (decoded) {
            EXPECT_NEAR(mediaSeconds(*playable), *decoded, 1e-6) << what;
        }
    }
}

TEST_F(Movies, ADamagedFragmentIsGivenUpOnBeforeItIsIndexed)
{
    // One bad count in a fragment header of a few kilobytes made FFmpeg build an index entry
    // for each of millions of samples before it read anything: close to a minute and two
    // gigabytes, which the reader's time limit could only end once it was spent.
    SyntheticMovie made;
    made.width = 64;
    made.height = 64;
    made.seconds = 1;
    made.fragmentSeconds = 1;
    writeSyntheticMovie(path("small.mov"), made);
    QFile small(path("small.mov"));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    QByteArray bytes = small.readAll();
    // After the name "trun" come one version byte, three flag bytes and a four-byte sample count,
    // so the flags are at run + 5…7 and the count at run + 8…11. The middle flag byte says which
    // fields each sample carries; with it cleared, a huge count needs no further bytes in the box.
    const qsizetype run = bytes.indexOf("trun");
    ASSERT_GT(run, 0);
    // No sizes or durations of its own, and sixty million samples.
    bytes[run + 6] = 0;
    // The count is big-endian: 0x03938700 is 60,000,000.
    bytes[run + 8] = char(0x03);
    bytes[run + 9] = char(0x93);
    bytes[run + 10] = char(0x87);
    bytes[run + 11] = 0;
    QFile damaged(path("damaged.mov"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    // Refused for what it says, not given up on once the time ran out.
    try {
        // The refusal has to come from opening the file; no frame is asked for.
        MovieReader reader(path("damaged.mov"), MovieReader::Media::video);
        ADD_FAILURE() << "a damaged movie was read";
    } catch (const MediaError& error) {
        EXPECT_FALSE(error.gaveUp()) << error.what();
    }
}

TEST_F(Movies, AShareFileHasItsIndexInFrontAndNoFragments)
{
    SyntheticMovie share;
    share.container = MovieWriter::Container::mp4;
    share.fragmentSeconds = 0;
    share.fastStart = true;
    share.seconds = 2;
    writeSyntheticMovie(path("share.mp4"), share);
    const QStringList boxes = topLevelBoxes(path("share.mp4"));
    ASSERT_TRUE(boxes.contains(QStringLiteral("moov")));
    // With the index before the media data, a player can start before it has the whole file.
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    EXPECT_FALSE(boxes.contains(QStringLiteral("moof")));
    EXPECT_NEAR(double(ffprobe(path("share.mp4")).first(QStringLiteral("video"))->packets), 60, 1);
}

TEST_F(Movies, TheByteLimitCountsTheIndex)
{
    // Covers both layouts, since a fragmented file spreads its index over the fragments while a
    // fast-start file has it in one piece in front.
    for (const bool fragmented : {false, true}) {
        SyntheticMovie capped;
        capped.container = MovieWriter::Container::mp4;
        capped.fragmentSeconds = fragmented ? 5 : 0;
        capped.fastStart = !fragmented;
        // 2 Mbit/s over the default 10 s would come to about 2.5 MB, so the limit of 600000 bytes
        // is met well before the end.
        capped.videoBitRate = 2000000;
        capped.byteLimit = 600000;
        const auto written = writeSyntheticMovie(path("capped.mp4"), capped);
        EXPECT_TRUE(written.reachedByteLimit) << fragmented;
        EXPECT_LT(written.framesWritten, 300) << fragmented;
        EXPECT_LE(QFileInfo(path("capped.mp4")).size(), capped.byteLimit) << fragmented;
        // Guards the other side: a writer that stopped far too early would also stay under the
        // limit.
        EXPECT_GT(QFileInfo(path("capped.mp4")).size(), capped.byteLimit / 2) << fragmented;
        EXPECT_GT(ffprobe(path("capped.mp4")).first(QStringLiteral("video"))->packets, 0) << fragmented;
    }
}

TEST_F(Movies, TimesMustIncreaseAndFramesKeepTheirSize)
{
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 48;
    MovieWriter writer(path("times.mov"), settings);
    QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::gray);
    // A time that does not rise is refused with false and leaves the writer usable, as the next
    // append shows. One unit of media time is enough of a step.
    EXPECT_TRUE(writer.appendVideo(frame, 0));
    EXPECT_FALSE(writer.appendVideo(frame, 0));
    EXPECT_TRUE(writer.appendVideo(frame, 1));
    EXPECT_FALSE(writer.appendVideo(frame, -5));
    // Time 2 would be accepted, so the size alone is what makes this throw.
    EXPECT_THROW(writer.appendVideo(QImage(32, 32, QImage::Format_ARGB32_Premultiplied), 2), MediaError);
    EXPECT_THROW(writer.appendAudio(0, nullptr, 0, 0), MediaError) << "no audio track";
    writer.finish(frameTime(30));
    const auto video = ffprobe(path("times.mov")).first(QStringLiteral("video"));
    EXPECT_EQ(video->packets, 2);
    // The second frame starts one unit after the first, yet it is held until the 30 / 30 = 1 s
    // passed to finish.
    EXPECT_NEAR(video->lastPacketEnd, 1.0, 0.001) << "the movie lasts until the end it was given";
}

TEST_F(Movies, ColourLeavesAsBt709LimitedRange)
{
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 64;
    {
        MovieWriter writer(path("red.mov"), settings);
        QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
        red.fill(QColor(255, 0, 0));
        writer.appendVideo(red, 0);
        writer.finish();
    }
    const QByteArray yuv = firstFrameYuv(path("red.mov"));
    // 4096 bytes of Y and 1024 each of U and V make 6144.
    ASSERT_EQ(yuv.size(), 64 * 64 * 3 / 2);
    // BT.709 limited range: Y = 16 + 219 × 0.2126 ≈ 63, Cr = 128 + 112 ≈ 240 (BT.601 would give 81).
    EXPECT_NEAR(quint8(yuv[32 * 64 + 32]), 63, 2);
    // Skips 4096 bytes of Y and 1024 of U, then 16 rows of 32 and 16 columns, which is the middle
    // of the V plane.
    EXPECT_NEAR(quint8(yuv[64 * 64 + 32 * 32 / 2 + 32 * 32 + 16]), 240, 3);

    MovieReader reader(path("red.mov"), MovieReader::Media::video);
    const auto frame = reader.readVideoFrame();
    ASSERT_TRUE(frame);
    const QColor back = frame->image.pixelColor(32, 32);
    EXPECT_NEAR(back.red(), 255, 3);
    EXPECT_NEAR(back.green(), 0, 3);
    EXPECT_NEAR(back.blue(), 0, 3);
}

TEST_F(Movies, TheReaderFindsTheFrameShownAtATime)
{
    SyntheticMovie movie;
    movie.seconds = 4;
    movie.audio = true;
    writeSyntheticMovie(path("read.mov"), movie);

    // One reader serves the whole test: it is first read to its end, so the frameAt calls below
    // also have to go back.
    MovieReader reader(path("read.mov"), MovieReader::Media::video);
    EXPECT_EQ(reader.size(), QSize(320, 240));
    std::vector<MovieReader::VideoFrame> frames;
    while (auto frame = reader.readVideoFrame())
        frames.push_back(*frame);
    ASSERT_EQ(frames.size(), 120u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].time, frameTime(int(i))) << i;

    // A frame is shown from its own time until the next one's, so the times on either side of a
    // boundary matter. The order jumps back and forth on purpose of coverage: 75, 60, 0, then 119,
    // the last of 120 frames.
    const std::pair<qint64, int> cases[] = {
        {frameTime(75), 75}, // exactly at a frame
        {frameTime(75) + 19999, 75}, // just before the next
        {frameTime(61) - 1, 60}, // across a key frame
        {0, 0},
        {frameTime(200), 119}, // past the end: the last frame
    };
    for (const auto& [time, index] : cases) {
        const auto frame = reader.frameAt(time);
        ASSERT_TRUE(frame) << time;
        EXPECT_EQ(frame->time, frames[size_t(index)].time) << time;
        // Pictures must match exactly, so a frame reached by seeking has to decode to the same
        // pixels as one reached by reading through.
        EXPECT_EQ(frame->image, frames[size_t(index)].image) << time;
    }
    EXPECT_FALSE(reader.frameAt(-1)) << "before the first frame";

    MovieReader sound(path("read.mov"), MovieReader::Media::audio);
    qint64 samples = 0;
    // Starts below zero so that a first chunk at time 0 passes the check for rising times.
    qint64 last = -1;
    while (auto chunk = sound.readAudio()) {
        EXPECT_GT(chunk->time, last);
        last = chunk->time;
        samples += chunk->frames();
    }
    // The leeway of 2048 samples is two AAC frames of 1024, as the codec works in whole frames.
    EXPECT_NEAR(double(samples), 4 * 48000, 2048);
}

TEST_F(Movies, AMissingFileIsAMediaError)
{
    EXPECT_THROW(MovieReader(path("none.mov"), MovieReader::Media::video), MediaError);
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 64;
    // The folder does not exist, and the error has to come from the constructor, before any frame
    // is appended.
    EXPECT_THROW(MovieWriter(path("no/such/folder.mov"), settings), MediaError);
}
