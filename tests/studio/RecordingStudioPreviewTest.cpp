// The Studio's exact stills and the player's live composition, on source movies whose pictures
// show their own index: which frame a still or a composed picture shows is a pixel check.
#include "common/Json.h"
#include "media/MediaJob.h"
#include "media/MediaJobs.h"
#include "media/MediaTime.h"
#include "media/MovieReaderCache.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMediaCall.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingPlayer.h"
#include "studio/RecordingStudioExporter.h"
#include "studio/RecordingStudioProjectRenderer.h"
#include "studio/RecordingStudioYuvComposer.h"
#include "studio/StudioPlaybackItem.h"

#include "IndexedMovie.h"
#include "StudioSamples.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using namespace velmo;
using namespace velmo::test;

namespace {

// The player's grid in media ticks. The checks that the thirtieth step lands exactly on one second
// need a timescale divisible by 30.
constexpr qint64 gridStep = mediaTimescale / 30;
const QColor cameraColour(0, 0, 255);

// The movies are written once and shared by all tests of the suite, since encoding them for each
// test would be slow. Their lengths, rates and start times are what the expected indices below are
// computed from.
class RecordingStudioPreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        IndexedMovie screen;
        // Four seconds at the default rate give indices 0 to 119, thirty to the second, so the
        // expected index is the time × 30 rounded down.
        screen.seconds = 4;
        writeIndexedMovie(path("screen.mov"), screen);
        IndexedMovie withSound = screen;
        withSound.sound = true;
        writeIndexedMovie(path("screen-sound.mov"), withSound);
        // The computer's sound and the microphone on two tracks.
        withSound.secondTone = true;
        writeIndexedMovie(path("screen-tones.mov"), withSound);
        withSound.secondTone = false;
        IndexedMovie slow = screen;
        // At 20 pictures a second the source does not match the player's grid of thirtieths, so
        // some source pictures must be shown twice.
        slow.frameRate = 20;
        writeIndexedMovie(path("screen-20.mov"), slow);
        IndexedMovie camera;
        camera.seconds = 2;
        camera.width = 160;
        camera.height = 120;
        // The start is on the screen's clock: this camera covers 2 s to 4 s. The one written after
        // it starts at 5 s, past the end of the four-second screen.
        camera.start = 2;
        camera.colour = cameraColour;
        writeIndexedMovie(path("camera-late.mov"), camera);
        camera.start = 5;
        writeIndexedMovie(path("camera-after.mov"), camera);
        // A movie of sound alone.
        QProcess ffmpeg;
        // Needs the ffmpeg program on the search path. The result opens as a movie but has no
        // pictures, which is a different failure from a file that is absent.
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"),
                                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("sine=duration=1"), path("sound.m4a")});
        ffmpeg.waitForFinished(60000);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->filePath(QString::fromUtf8(name)); }

    // A 320 × 180 project of the folder's movies.
    static RecordingStudioProject project(const char* screen = "screen.mov", const char* camera = nullptr,
                                          double duration = 4)
    {
        RecordingStudioProject p = studioProject(folder->path(), duration);
        p.width = 320;
        p.height = 180;
        p.sourceFilename = QString::fromUtf8(screen);
        if (camera)
            p.cameraFilename = QString::fromUtf8(camera);
        return p;
    }

    // The index the middle of a composed picture shows.
    static int shown(const QImage& image) { return indexAt(image, image.width() / 2, image.height() / 2); }
    // Whether the camera bubble is in the picture: the camera's colour in its bottom-right corner.
    static bool bubble(const QImage& image)
    {
        // Counts clearly blue pixels in the bottom-right quarter. The loose limits allow for
        // colour shifts from encoding and scaling, and more than 50 pixels are required so that a
        // few stray ones do not pass for a bubble.
        int count = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > 200 && c.red() < 60 && c.green() < 60;
            }
        return count > 50;
    }

    // A pointer, so that the directory and its movies are removed in TearDownTestSuite rather than
    // at program exit.
    static QTemporaryDir* folder;
};

QTemporaryDir* RecordingStudioPreviewTest::folder = nullptr;

} // namespace

TEST_F(RecordingStudioPreviewTest, AStillShowsTheExactFrameOfItsTimeBroughtWithinTheProject)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Times that are not finite fall back to the first frame, positive infinity included, while a
    // finite time past the end gives the last one: 100 s shows 119. Between frames the earlier one
    // is shown: 2.049 × 30 = 61.47 gives 61. A project shorter than one frame still has frame 0.
    const struct {
        double duration;
        double time;
        int index;
    } cases[] = {
        {4, nan, 0},    {4, -3, 0},  {4, infinity, 0}, {4, -infinity, 0}, {4, 1.5, 45}, {4, 2.0, 60},
        {4, 2.049, 61}, {4, 4, 119}, {4, 100, 119},    {4, 3.96, 118},    {0.02, 1, 0}, // shorter than a frame
    };
    for (const auto& c : cases) {
        const QImage still = RecordingStudioExporter::preview(project("screen.mov", nullptr, c.duration), c.time);
        EXPECT_EQ(still.size(), QSize(320, 180)) << c.time;
        EXPECT_EQ(still.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(shown(still), c.index) << "at " << c.time << " of " << c.duration;
    }
}

TEST_F(RecordingStudioPreviewTest, AStillShowsTheCameraFromItsOwnStartAndStopsWhenAsked)
{
    // The camera starts at 2 s, so 1.9 s and 2.1 s lie on either side of its first picture.
    EXPECT_FALSE(bubble(RecordingStudioExporter::preview(project("screen.mov", "camera-late.mov"), 1.9)));
    const QImage later = RecordingStudioExporter::preview(project("screen.mov", "camera-late.mov"), 2.1);
    EXPECT_TRUE(bubble(later));
    // 2.1 × 30 = 63. The bubble sits in the corner and leaves the index in the middle readable.
    EXPECT_EQ(shown(later), 63);
    EXPECT_FALSE(bubble(RecordingStudioExporter::preview(project(), 2.1)));

    RecordingStudioProject invalid = project();
    invalid.width = 0;
    EXPECT_THROW(RecordingStudioExporter::preview(invalid, 1), RecordingError);
    std::stop_source stop;
    // The stop is requested before the call, so the still has to look at the token itself and end
    // with the cancelled exception instead of an image.
    stop.request_stop();
    EXPECT_THROW(RecordingStudioExporter::preview(project(), 1, stop.get_token()), MediaJob::Cancelled);
    // Which exception a lacking movie raises is left open here; it just must not yield a picture.
    EXPECT_ANY_THROW(RecordingStudioExporter::preview(project("missing.mov"), 1));
}

TEST_F(RecordingStudioPreviewTest, ThePlayerItemComposesAThirtiethOfASecondGridAtTheProjectsSize)
{
    StudioPlaybackItem item(project("screen-20.mov", "camera-late.mov"));
    EXPECT_EQ(item.duration(), 4 * mediaTimescale);
    EXPECT_TRUE(item.hasCamera());
    EXPECT_FALSE(item.hasAudio()) << "a screen without sound gives an item without sound";
    // Each grid picture shows the source frame at or before its time, whatever the source's rate.
    std::optional<MovieReader::VideoFrame> frame = item.seek(0);
    for (int k = 0; k < 70; ++k) {
        ASSERT_TRUE(frame) << k;
        EXPECT_EQ(frame->time, k * gridStep);
        EXPECT_EQ(frame->image.size(), QSize(320, 180));
        // The integer division rounds down to the source picture at or before the grid time: k = 1
        // gives 0, k = 2 gives 1 and k = 59 gives 39.
        EXPECT_EQ(shown(frame->image), k * 20 / 30) << "grid picture " << k;
        // The camera starts 2 s after the screen.
        EXPECT_EQ(bubble(frame->image), k >= 60) << "grid picture " << k;
        frame = item.nextVideo();
    }
    // The times lie before and after the camera's start and end with a step back, so the bubble
    // has to appear and vanish again. 3.99 s falls in grid picture 119, and 119 × 20 / 30 gives
    // index 79.
    const struct {
        double seconds;
        int index;
        bool bubble;
    } seeks[] = {{1.9, 38, false}, {2.1, 42, true}, {3.99, 79, true}, {0.5, 10, false}};
    for (const auto& s : seeks) {
        frame = item.seek(std::llround(s.seconds * mediaTimescale));
        ASSERT_TRUE(frame);
        EXPECT_EQ(shown(frame->image), s.index) << s.seconds;
        EXPECT_EQ(bubble(frame->image), s.bubble) << s.seconds;
    }
    EXPECT_EQ(item.renderersBuilt(), 1) << "seeks keep the renderer";
    // Fallen behind, the pictures already late are passed over, not composed.
    item.seek(0);
    // The seek already gave picture 0, so pictures 1 to 29 are passed over. Picture 30 starts
    // exactly at the target and is kept as the next one.
    EXPECT_EQ(item.skipVideoTo(mediaTimescale), 29);
    frame = item.nextVideo();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->time, mediaTimescale);
    EXPECT_EQ(shown(frame->image), 20);
    EXPECT_EQ(item.skipVideoTo(0), 0) << "never back";
    // The last grid picture starts before the end.
    item.seek(4 * mediaTimescale - 1);
    EXPECT_FALSE(item.nextVideo());
}

TEST_F(RecordingStudioPreviewTest, AScreenTakeAtItsOwnSizePlaysTheExportsComposition)
{
    // At the movie's own size the item composes in the pictures' decoded colour, as the export
    // does: with the Studio frame, a zoom eased in with its smear, the pointer, a ripple and the
    // camera's bubble, each picture is the export's composition of the same source pictures
    // at its time, up to the rounding of the conversion for showing (a picture one frame off,
    // or without its bubble, pointer or smear, is far below).
    RecordingStudioProject p = project("screen.mov", "camera-late.mov");
    // The size has to equal the movie's own, or the item draws images instead, as the check on the
    // 320 × 180 project shows.
    p.width = 320;
    p.height = 240;
    p.style.frame = true;
    p.style.motionBlur = true;
    // Leaves the zoom region added below as the one source of zoom.
    p.style.autoZoom = false;
    p.effectsAppliedAfterRecording = false; // the default arrow
    // Thirty cursor events a second over the whole four seconds. Both coordinates stay within
    // 0.2..0.8, so the pointer does not leave the frame.
    for (int i = 0; i <= 120; ++i)
        p.events.push_back(studioEvent(RecordingStudioEvent::Kind::cursor, i / 30.0,
                                       StudioPoint{0.5 + 0.3 * std::sin(i / 20.0), 0.5 + 0.3 * std::cos(i / 27.0)}));
    p.events.push_back(click(2.2, {0.6, 0.4}));
    p.zooms.push_back(zoomRegion(1.0, 3.0, 0.6, 0.4, 2.0));
    StudioPlaybackItem item(p);
    ASSERT_TRUE(item.composesInYuv());
    EXPECT_FALSE(StudioPlaybackItem(project("screen.mov")).composesInYuv()) << "another size is drawn as images";

    // The reference reads the movies through its own readers, so its position and the item's do
    // not disturb each other.
    MovieReader screen(path("screen.mov"), MovieReader::Media::video);
    screen.keepPictures(true, false);
    MovieReader camera(path("camera-late.mov"), MovieReader::Media::video);
    RecordingStudioProjectRenderer renderer(p);
    std::optional<RecordingStudioYuvComposer> composer;
    RecordingStudioYuvComposer::Picture composed(320, 240);
    // The signal-to-noise ratio in decibels over the three colour channels. Equal images would
    // divide by zero, so they count as 99. The limit of 40 used below means a mean squared error
    // of about 6.5, and 30 means about 65.
    const auto psnr = [](const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb s = a.pixel(x, y);
                const QRgb t = b.pixel(x, y);
                for (const int d : {qRed(s) - qRed(t), qGreen(s) - qGreen(t), qBlue(s) - qBlue(t)})
                    sum += d * d;
            }
        const double mse = sum / (double(a.width()) * a.height() * 3);
        return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    };
    // A seek's picture is made whole; pictures in a row go on from the one before.
    const auto expected = [&](qint64 at, bool afresh) {
        const std::optional<MovieReader::VideoFrame> source = screen.frameAt(at);
        // Before 2 s the camera has no picture to show, so none is asked for or passed on.
        const std::optional<MovieReader::VideoFrame> face =
            at >= 2 * mediaTimescale ? camera.frameAt(at) : std::nullopt;
        const std::optional<Bt709Conversion::ConstPlanes> planes = MovieReader::bt709Planes(*source);
        EXPECT_TRUE(planes);
        if (afresh)
            composer.emplace(renderer);
        EXPECT_TRUE(composer->compose(*planes, composed, mediaSeconds(at),
                                     face ? std::optional(face->image) : std::nullopt));
        // On a little-endian machine this format stores its bytes as blue, green, red, alpha,
        // which is the order the conversion writes.
        QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
        Bt709Conversion::yuv420ToBgra(composed.constPlanes(), 320, 240, Bt709Conversion::Matrix::bt709, false,
                                      image.bits(), int(image.bytesPerLine()));
        return image;
    };
    // Seeks, and pictures in a row (composed in turn on both compositors) through the zoom's
    // easing and the camera's start.
    for (const double seconds : {0.5, 2.5, 1.2}) {
        // Rounds down to the grid, so that the item and the reference are asked for the same
        // picture time.
        const qint64 at = std::llround(seconds * mediaTimescale) / gridStep * gridStep;
        const std::optional<MovieReader::VideoFrame> frame = item.seek(at);
        ASSERT_TRUE(frame);
        EXPECT_GT(psnr(frame->image, expected(at, true)), 40) << "sought to " << seconds << " s";
    }
    // 0.9 s is grid picture 27, and forty pictures reach picture 66, at 2.2 s. The run thus
    // crosses the camera's first picture at 2 s and ends at the click.
    std::optional<MovieReader::VideoFrame> frame = item.seek(std::llround(0.9 * mediaTimescale));
    for (int k = 0; k < 40 && frame; ++k, frame = item.nextVideo())
        EXPECT_GT(psnr(frame->image, expected(frame->time, k == 0)), 40)
            << "picture at " << mediaSeconds(frame->time) << " s";
    // One picture off is far below.
    frame = item.seek(std::llround(1.5 * mediaTimescale));
    ASSERT_TRUE(frame);
    // Compares a picture with the reference for the next one. The result must fall below 30, which
    // shows that the limit of 40 above can tell neighbouring pictures apart.
    EXPECT_LT(psnr(frame->image, expected(frame->time + gridStep, true)), 30);
}

TEST_F(RecordingStudioPreviewTest, ThePlayerItemTakesTheScreensSoundCutToItsLengthAndLeavesOutACameraOutsideIt)
{
    StudioPlaybackItem item(project("screen-sound.mov", "camera-after.mov"));
    EXPECT_FALSE(item.hasCamera()) << "a camera wholly after the screen plays no bubble";
    ASSERT_TRUE(item.hasAudio());
    // A seek moves the sound along with the pictures, so the chunks read below must not start
    // before 3.5 s.
    const std::optional<MovieReader::VideoFrame> frame = item.seek(std::llround(3.5 * mediaTimescale));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(bubble(frame->image));
    qint64 end = 0;
    qint64 frames = 0;
    // Reads until the sound runs out. The end of a chunk is its start plus its frames turned into
    // ticks at 48000 frames a second.
    while (const std::optional<MovieReader::AudioChunk> chunk = item.nextAudio()) {
        EXPECT_GE(chunk->time, std::llround(3.5 * mediaTimescale));
        frames += chunk->frames();
        end = chunk->time + chunk->frames() * mediaTimescale / 48000;
    }
    EXPECT_LE(end, 4 * mediaTimescale);
    // Half a second is 24000 frames. The margin of 2048, about 43 ms, leaves room for a chunk
    // boundary that does not fall on the seek time.
    EXPECT_NEAR(double(frames), 0.5 * 48000, 2048);
}

// A take keeps the computer's sound and the microphone on two tracks: the preview plays both,
// at volume 1.0, as the export does.
TEST_F(RecordingStudioPreviewTest, ThePlayerItemMixesEverySoundTrackOfTheScreen)
{
    // Declared outside the loop because the readers must outlive each item: an item gives them
    // back when it is destroyed.
    MovieReaderCache readers;
    // The first round opens the movies and the second takes over the readers the first one left
    // behind, so the mix is checked on both paths.
    for (int round = 0; round < 2; ++round) {
        StudioPlaybackItem item(project("screen-tones.mov"), 1, &readers);
        ASSERT_TRUE(item.hasAudio());
        ASSERT_TRUE(item.seek(mediaTimescale / 2));
        std::vector<float> sound;
        // The samples of the two channels lie in one row, so 48000 × 2 values make one second of
        // sound.
        while (sound.size() < 48000 * 2) {
            const std::optional<MovieReader::AudioChunk> chunk = item.nextAudio();
            ASSERT_TRUE(chunk) << "round " << round;
            sound.insert(sound.end(), chunk->samples.begin(), chunk->samples.end());
        }
        // Both tones must hold a clear share of the same second. If either track were dropped, its
        // own check would fail.
        EXPECT_GT(toneShare(sound, 440), 0.3) << "round " << round;
        EXPECT_GT(toneShare(sound, 1000), 0.3) << "round " << round;
    }
    // The count is 3 and not 6, since the second round reused the readers instead of opening more.
    EXPECT_EQ(readers.kept(), 3) << "the pictures and both sound tracks, kept for the next item";
}

// Each edit makes a new item of the same movies: it takes the readers the last one opened,
// wherever that one left them, and shows and sounds exactly as an item opened afresh.
TEST_F(RecordingStudioPreviewTest, AnItemMadeAgainTakesTheOpenedMoviesAndPlaysAsAFreshOne)
{
    MovieReaderCache readers;
    {
        // Confined to this block so that the item is destroyed, and its readers returned, before
        // the next one is made. They come back standing near 3.5 s, not at the start.
        StudioPlaybackItem first(project("screen-sound.mov", "camera-late.mov"), 1, &readers);
        ASSERT_TRUE(first.seek(std::llround(3.5 * mediaTimescale)));
        ASSERT_TRUE(first.nextAudio());
    }
    EXPECT_EQ(readers.kept(), 3) << "the screen's pictures and sound, the camera's pictures";

    StudioPlaybackItem again(project("screen-sound.mov", "camera-late.mov"), 1, &readers);
    EXPECT_EQ(readers.kept(), 0) << "all three taken";
    // Made without the cache, so it opens the movies itself and serves as the reference.
    StudioPlaybackItem fresh(project("screen-sound.mov", "camera-late.mov"));
    EXPECT_EQ(again.duration(), fresh.duration());
    EXPECT_TRUE(again.hasCamera());
    EXPECT_TRUE(again.hasAudio());
    // The seeks run back and forth across the camera's start at 2 s, so a reused reader has to go
    // backwards as well as forwards.
    for (const double seconds : {0.0, 2.1, 1.9, 3.99, 0.5}) {
        const qint64 at = std::llround(seconds * mediaTimescale);
        std::optional<MovieReader::VideoFrame> kept = again.seek(at);
        std::optional<MovieReader::VideoFrame> made = fresh.seek(at);
        // Stops as soon as either item runs out of pictures; the check after the loop then
        // requires that both did. At 3.99 s this happens after a single picture.
        for (int k = 0; k < 3 && kept && made; ++k) {
            EXPECT_EQ(kept->time, made->time);
            EXPECT_EQ(shown(kept->image), shown(made->image)) << seconds << " s, picture " << k;
            // The camera placed at its own start, read again from a reader left past it.
            EXPECT_EQ(bubble(kept->image), bubble(made->image)) << seconds << " s, picture " << k;
            kept = again.nextVideo();
            made = fresh.nextVideo();
        }
        EXPECT_EQ(kept.has_value(), made.has_value()) << seconds;
        const std::optional<MovieReader::AudioChunk> keptSound = again.nextAudio();
        const std::optional<MovieReader::AudioChunk> madeSound = fresh.nextAudio();
        ASSERT_EQ(keptSound.has_value(), madeSound.has_value()) << seconds;
        if (keptSound) {
            EXPECT_EQ(keptSound->time, madeSound->time) << seconds;
            // Compared sample by sample without a tolerance: the same calls on the same movie must
            // give identical sound.
            EXPECT_EQ(keptSound->samples, madeSound->samples) << seconds;
        }
    }
}

TEST_F(RecordingStudioPreviewTest, AnItemThatCannotPlayFailsWithTheStudioPreviewsSentences)
{
    RecordingStudioProject invalid = project();
    invalid.height = -1;
    // Takes the sentence from validate() itself, so the test does not repeat its wording. The
    // lambda is called on the spot and yields an empty string if nothing is thrown.
    const QString invalidSentence = [&] {
        try {
            invalid.validate();
        } catch (const RecordingError& error) {
            return error.errorDescription();
        }
        return QString();
    }();
    const struct {
        const char* name;
        RecordingStudioProject project;
        QString sentence;
    } cases[] = {
        {"a screen file that is gone", project("gone.mov"), StudioPlaybackItem::screenSentence()},
        {"a screen of sound alone", project("sound.m4a"), StudioPlaybackItem::screenSentence()},
        {"a camera file that vanished", project("screen.mov", "gone.mov"), StudioPlaybackItem::cameraSentence()},
        {"a camera of sound alone", project("screen.mov", "sound.m4a"), StudioPlaybackItem::cameraSentence()},
        {"a project that is not valid", invalid, invalidSentence},
    };
    for (const auto& c : cases) {
        try {
            // The constructor itself has to fail. If it does not, the failure is recorded under
            // the case's name and the remaining cases still run; an exception of another type
            // would end the test.
            StudioPlaybackItem item(c.project);
            ADD_FAILURE() << c.name << " opened";
        } catch (const PlayerItemError& error) {
            EXPECT_EQ(error.sentence(), c.sentence) << c.name;
        }
    }
}

TEST_F(RecordingStudioPreviewTest, TheModuleDrawsStillsAsMediaJobsAndPlaysTheComposition)
{
    std::string error;
    const RecordingCaptureModule* module = recordingCaptureModule(&error);
    ASSERT_NE(module, nullptr) << error;
    std::unique_ptr<RecordingMediaServices> services(module->makeMediaServices(1));
    ASSERT_TRUE(services);
    // The services take a project as text, so it is written out as JSON along with its directory,
    // with no separate events.
    const auto text = [](const RecordingStudioProject& p) {
        return RecordingStudioProjectText{.directory = p.directoryPath(),
                                          .json = json::dump(studioProjectToJson(p)),
                                          .events = std::nullopt};
    };

    // Declared after the services, and so destroyed before them, because the jobs call into the
    // services.
    MediaJobs jobs({.running = 1, .threadsPerJob = 1});
    std::optional<MediaOutcome<QImage>> answered;
    bool onMainThread = false;
    const auto still = [&](const RecordingStudioProject& p, double seconds) {
        // Cleared first, or the wait below would end at once on the outcome of the previous call.
        answered.reset();
        startMediaCall<QImage>(
            jobs, QUuid::createUuid(), MediaJobKind::still,
            [&, t = text(p), seconds](std::stop_token stop, const MediaProgress&) {
                return services->studioStill(t, seconds, stop);
            },
            [&](MediaOutcome<QImage> outcome) {
                onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                answered = std::move(outcome);
            });
        // Waiting runs the event loop, which the main thread needs in order to receive the outcome
        // while the job works elsewhere.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 60000));
    };
    still(project(), 2.5);
    EXPECT_TRUE(onMainThread);
    // Two questions in one: whether an outcome came at all, and whether it holds an image rather
    // than an error.
    ASSERT_TRUE(answered && *answered) << (answered ? answered->error.toStdString() : "");
    EXPECT_EQ(shown(*answered->value), 75);
    RecordingStudioProject invalid = project();
    invalid.width = 0;
    still(invalid, 1);
    ASSERT_TRUE(answered);
    // An invalid project reaches the caller as an outcome with an error text; the exception does
    // not leave the job.
    EXPECT_FALSE(*answered);
    EXPECT_FALSE(answered->error.isEmpty());

    RecordingPlayer player(
        [&](RecordingPlayerEngine::Events events) { return services->makePlayer(std::move(events)); });
    player.openStudio(text(project("screen.mov", "camera-late.mov")));
    // Opening does not wait for the movie, so the first frame is awaited before the status and
    // size are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.frame().isNull(); }, 30000));
    EXPECT_EQ(player.status(), RecordingPlayer::Status::ready);
    EXPECT_EQ(player.frame().size(), QSize(320, 180));
    player.seek(2.1);
    // Waits for the index itself, since frames from before the seek may still be showing: 2.1 × 30
    // = 63.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(player.frame()) == 63; }, 30000));
    EXPECT_TRUE(bubble(player.frame()));
    // An edit opens the composition again at the playhead: the first picture is the one there.
    std::vector<int> pictures;
    // Connected before the project is opened again, so that its very first picture is recorded as
    // well.
    QObject::connect(&player, &RecordingPlayer::frameReady,
                     [&](const QImage& frame) { pictures.push_back(shown(frame)); });
    RecordingStudioProject edited = project("screen.mov", "camera-late.mov");
    edited.style.cursorScale = 2;
    player.openStudio(text(edited), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() == 3; }, 30000));
    ASSERT_FALSE(pictures.empty());
    // 3 × 30 = 90. If the composition had first shown its beginning and then sought, the first
    // entry would be 0.
    EXPECT_EQ(pictures.front(), 90);
    EXPECT_EQ(player.status(), RecordingPlayer::Status::ready);

    player.openStudio(text(project("screen.mov", "gone.mov")));
    // A missing camera file makes the player change its status instead of throwing from
    // openStudio(), and its error is the same sentence the item gives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.status() == RecordingPlayer::Status::failed; }, 30000));
    EXPECT_EQ(player.error(), StudioPlaybackItem::cameraSentence());
    // Player and jobs are stopped while the services, and the list the frame handler writes to,
    // still exist. That list is declared after the player and would otherwise be destroyed before
    // it.
    player.shutdown();
    jobs.shutdown();
}
