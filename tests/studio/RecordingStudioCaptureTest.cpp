/*
 * Runs RecordingStudioCapture on synthetic pictures, sound, cursor images and events, then
 * inspects what it leaves on disk. Events go to the journal events.jsonl as they are recorded,
 * pictures and sound go to the movies, and project.json is brought up to date at a checkpoint and
 * by finish. RecordingStudioProject::load rebuilds an unfinished take's events from the journal,
 * which finish removes once the project is complete. The fixture gives each test its own temporary
 * directory and the real file system; tests of slow or failing disks pass in a FaultyFileSystem
 * instead.
 */
#include "StudioSamples.h"

#include "FaultyFileSystem.h"
#include "Ffprobe.h"
#include "Thrown.h"

#include "common/Sha256.h"
#include "media/MediaTime.h"
#include "platform/FileSystem.h"
#include "recording/RecordingError.h"
#include "studio/RecordingStudioCapture.h"
#include "studio/StudioCaptureMessage.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// One picture at 30 per second, in media time units. The division is integral, so 150 pictures
// make exactly 5 s, as the checkpoint test expects, only while the timescale is a multiple of 30.
constexpr qint64 frameLength = mediaTimescale / 30;

// The colours used are opaque, so their premultiplied and plain forms are the same and can be
// filled in directly.
QImage solidFrame(int width, int height, QRgb colour = 0xff336699)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// 1024 sample frames of a quiet tone at `time`.
CaptureAudio toneChunk(qint64 time)
{
    CaptureAudio audio;
    audio.time = time;
    // Two values per sample frame, one for each channel.
    audio.samples.resize(2 * 1024);
    for (qsizetype i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = float(0.1 * std::sin(double(i) * 0.05));
    return audio;
}

RecordingStudioCursorSnapshot cursorSnapshot(int index, qsizetype pngBytes = 64)
{
    // The id is derived from the index alone, not from the image bytes. Calls with the same index
    // therefore describe the same shape whatever pngBytes is, and the bytes are filler rather than
    // a real PNG.
    const QString id = sha256Hex(QByteArray::number(index));
    return {id, QByteArray(pngBytes, 'p'), QSizeF(24, 24), QPointF(4, 4)};
}

std::optional<QString> captureFailure(const std::function<void()>& action)
{
    return thrownAs<RecordingError>(action, &RecordingError::errorDescription);
}

// One value ffprobe prints for the movie, such as "format=duration".
QByteArray probedValue(const QString& path, const QStringList& selection)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error")} + selection
                      + QStringList{QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    ffprobe.waitForFinished(60000);
    return ffprobe.readAllStandardOutput().trimmed();
}

// The movie's length as its index gives it (fragmented movies leave packet durations open).
double movieDuration(const QString& path)
{
    return probedValue(path, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble();
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    // A failed stat gives 0, which can't be mistaken for the expected 0600 or 0700.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// The capture is given only the path of take.capture.mov and puts its folder beside it, so
// capturePath and folder have to keep matching names. Captures are locals of the test bodies and
// are gone before the fixture removes the directory.
class StudioCapture : public ::testing::Test {
protected:
    QString capturePath() const { return dir.filePath(QStringLiteral("take.capture.mov")); }
    QString folder() const { return dir.filePath(QStringLiteral("take.studio")); }
    QString inFolder(const char* name) const { return folder() + QLatin1Char('/') + QLatin1String(name); }
    RecordingStudioProject projectOnDisk() const
    {
        // Reads project.json by itself, without the journal that load would bring in, so it shows
        // exactly what the last project write stored.
        return studioProjectFromJson(json::parse(files.readFile(inFolder("project.json"))));
    }
    // Static because makeCapture calls it in a default argument, where a non-static member can't
    // be used.
    static RecordingStudioCapture::Options takeOfSize(int width, int height)
    {
        RecordingStudioCapture::Options options;
        options.width = width;
        options.height = height;
        return options;
    }
    std::unique_ptr<RecordingStudioCapture> makeCapture(const RecordingStudioCapture::Options& options = takeOfSize(66,
                                                                                                                    50))
    {
        return std::make_unique<RecordingStudioCapture>(capturePath(), options, files);
    }

    QTemporaryDir dir;
    FileSystem& files = FileSystem::real();
};

} // namespace

TEST_F(StudioCapture, JournalsCheckpointsAndCompletesATake)
{
    auto options = takeOfSize(66, 50);
    options.microphone = true;
    options.systemAudio = true;
    options.cursorScale = 2;
    auto capture = makeCapture(options);

    // Created: an incomplete project without events, an empty private journal.
    RecordingStudioProject created = projectOnDisk();
    EXPECT_FALSE(created.isComplete);
    EXPECT_EQ(created.effectsAppliedAfterRecording, true);
    EXPECT_EQ(created.style.cursorScale, 2);
    EXPECT_EQ(created.sourceFilename, QStringLiteral("screen.mov"));
    EXPECT_EQ(files.readFile(inFolder("events.jsonl")), QByteArray());
    EXPECT_EQ(modeOf(inFolder("events.jsonl")), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);

    auto opening = studioEvent(RecordingStudioEvent::Kind::cursor, 0, StudioPoint{0.5, 0.5});
    capture->record(opening);
    // Sound before the first picture has nowhere to go yet.
    capture->appendAudio(toneChunk(0), true);

    // The pictures are numbered 0 to 195, so the last one starts at 195 / 30 = 6.5 s and lasts
    // until about 6.533 s.
    const int frames = 196; // 0 … 6.5 s
    qint64 nextAudio = 0;
    for (int i = 0; i < frames; ++i) {
        const qint64 t = i * frameLength;
        // The index fits in the lowest colour byte, which makes each picture differ slightly from
        // the one before.
        capture->append(solidFrame(66, 50, 0xff000000 | quint32(i)), solidFrame(32, 24), t);
        if (i == 10)
            capture->append(solidFrame(66, 50), std::nullopt, t); // the same time again: dropped
        // A chunk lasts 1024 / 48000 s, about 21.3 ms, against 33.3 ms for a picture, so some
        // rounds send two chunks to catch up. Sound follows the picture of its round, so the first
        // chunk sent here already has a picture before it.
        while (nextAudio <= t) {
            capture->appendAudio(toneChunk(nextAudio), true);
            capture->appendAudio(toneChunk(nextAudio), false);
            nextAudio += 1024 * mediaTimescale / 48000;
        }
        if (i == 30)
            capture->record(click(1.0, StudioPoint{0.25, 0.75}));
        // Picture 149 starts at about 4.97 s and picture 150 at exactly 5 s, so these two rounds
        // pin down both sides of the checkpoint's limit.
        if (i == 149) {
            EXPECT_EQ(projectOnDisk().duration, 0) << "no checkpoint before 5 s";
            // A take cut short here: loading rebuilds its events from the journal.
            const RecordingStudioProject interrupted = RecordingStudioProject::load(capturePath(), files);
            EXPECT_FALSE(interrupted.isComplete);
            EXPECT_EQ(interrupted.events, capture->events());
        }
        if (i == 150) {
            EXPECT_EQ(projectOnDisk().duration, 5.0) << "the checkpoint at 5 s";
        }
    }
    const QList<QByteArray> lines = files.readFile(inFolder("events.jsonl")).split('\n');
    // Two events give two lines, and splitting after the final line feed adds an empty third part.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], json::dump(studioEventToJson(opening)));
    EXPECT_EQ(lines[2], QByteArray()) << "every line ends with a line feed";

    // A duration shorter than the last frame still shows that frame for its length.
    capture->finish(6.0);
    // The journal may go only now that the project itself holds the events, as the load below
    // confirms.
    EXPECT_FALSE(QFile::exists(inFolder("events.jsonl")));
    const RecordingStudioProject done = RecordingStudioProject::load(capturePath(), files);
    EXPECT_TRUE(done.isComplete);
    EXPECT_EQ(done.duration, 6.0);
    EXPECT_EQ(done.events, capture->events());
    ASSERT_EQ(done.zooms.size(), 1u) << "the click's zoom is planned";
    EXPECT_EQ(done.zooms[0].clickTime, 1.0);
    EXPECT_EQ(done.cameraFilename, QStringLiteral("camera.mov"));

    const ProbedMovie screen = ffprobe(inFolder("screen.mov"));
    ASSERT_EQ(screen.streams.size(), 3u);
    EXPECT_EQ(screen.streams[0].codec, QStringLiteral("h264"));
    EXPECT_EQ(screen.streams[0].width, 66);
    EXPECT_EQ(screen.streams[0].height, 50);
    // Exactly 196 packets: the repeated time at picture 10 added none, and finishing at 6.0 s
    // removed none of the pictures after it.
    EXPECT_EQ(screen.streams[0].packets, frames);
    // Its sound, padded to the end, ends within one AAC frame (1,024 samples) of the last picture.
    EXPECT_NEAR(movieDuration(inFolder("screen.mov")), 6.5 + 1.0 / 30 + 0.0107, 0.0107);
    for (const size_t audio : {1u, 2u}) {
        EXPECT_EQ(screen.streams[audio].codec, QStringLiteral("aac"));
        EXPECT_EQ(screen.streams[audio].sampleRate, 48000);
        EXPECT_EQ(screen.streams[audio].channels, 2);
    }
    // Nothing of the take is readable by others.
    const auto shared = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(inFolder("screen.mov")) & shared, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(inFolder("camera.mov")) & shared, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(inFolder("project.json")) & shared, QFile::Permissions());
    const ProbedMovie camera = ffprobe(inFolder("camera.mov"));
    ASSERT_EQ(camera.streams.size(), 1u);
    EXPECT_EQ(camera.streams[0].width, 32);
    EXPECT_EQ(camera.streams[0].packets, frames);
}

TEST_F(StudioCapture, ASecondCaptureForTheSameTakeFailsAndChangesNothing)
{
    auto first = makeCapture();
    // Leaves one line in the journal. A new capture starts with an empty one, so a second capture
    // that got that far would wipe this line and fail the count below.
    first->record(click(0.5));
    const QByteArray project = files.readFile(inFolder("project.json"));
    EXPECT_EQ(captureFailure([&] { makeCapture(); }),
              QStringLiteral("A Studio project already exists for this recording."));
    EXPECT_EQ(files.readFile(inFolder("project.json")), project);
    EXPECT_EQ(files.readFile(inFolder("events.jsonl")).count('\n'), 1);
}

TEST_F(StudioCapture, ATakeWithoutFramesFailsAtTheEndAndKeepsItsJournal)
{
    auto capture = makeCapture();
    capture->record(click(0.8, StudioPoint{0.1, 0.2}));
    capture->record(click(2.0, StudioPoint{0.3, 0.4}));
    EXPECT_EQ(captureFailure([&] { capture->finish(3); }), QStringLiteral("No editable source frames were saved."));
    EXPECT_FALSE(projectOnDisk().isComplete);
    // finish has thrown, yet both clicks come back, because the failure leaves the journal in
    // place for load to read.
    const RecordingStudioProject loaded = RecordingStudioProject::load(capturePath(), files);
    EXPECT_EQ(loaded.events, capture->events());
}

TEST_F(StudioCapture, ACameraOnlyTakeHasNoCameraMovie)
{
    auto options = takeOfSize(32, 24);
    options.cameraOnly = true;
    auto capture = makeCapture(options);
    // A camera picture is passed along on purpose: for a camera-only take it must not produce a
    // second movie.
    for (int i = 0; i < 3; ++i)
        capture->append(solidFrame(32, 24), solidFrame(32, 24), i * frameLength);
    capture->finish(0.1);
    EXPECT_FALSE(QFile::exists(inFolder("camera.mov")));
    EXPECT_FALSE(projectOnDisk().cameraFilename);
    EXPECT_TRUE(projectOnDisk().isComplete);
}

TEST_F(StudioCapture, AnOddSizedSourceLosesItsLastColumnAndRow)
{
    auto capture = makeCapture();
    // The movie takes its size from this first picture, not from the 66 by 50 of the options: 65
    // becomes 64 and 49 becomes 48. The later 120 by 90 picture has to fit the size already
    // chosen.
    capture->append(solidFrame(65, 49), std::nullopt, 0);
    capture->append(solidFrame(120, 90), std::nullopt, frameLength); // resized mid-take: scaled
    capture->finish(0.1);
    const ProbedMovie screen = ffprobe(inFolder("screen.mov"));
    ASSERT_EQ(screen.streams.size(), 1u);
    EXPECT_EQ(screen.streams[0].width, 64);
    EXPECT_EQ(screen.streams[0].height, 48);
    EXPECT_EQ(screen.streams[0].packets, 2);
}

TEST_F(StudioCapture, StoresEachCursorShapeOnceUpToTheLimits)
{
    auto capture = makeCapture();
    const QString artworkLimit = QStringLiteral("Stopped at the cursor artwork limit. Your recording is saved.");
    // One byte over the limit of 524288. The rejected shape leaves no entry behind, so the same id
    // can be stored just below with an image of exactly the largest size.
    EXPECT_EQ(captureFailure([&] { capture->storeCursor(cursorSnapshot(0, 524289)); }), artworkLimit);
    EXPECT_FALSE(capture->project().cursorAssets);

    const auto largest = cursorSnapshot(0, 524288);
    EXPECT_EQ(capture->storeCursor(largest), largest.id);
    const QString png = folder() + QStringLiteral("/cursor-") + largest.id + QStringLiteral(".png");
    EXPECT_EQ(files.readFile(png), largest.png);
    EXPECT_EQ(modeOf(png), 0600u);
    const auto asset = projectOnDisk().cursorAssets->at(largest.id);
    EXPECT_EQ(asset.filename, QStringLiteral("cursor-") + largest.id + QStringLiteral(".png"));
    EXPECT_EQ(asset.size, (StudioSize{24, 24}));
    EXPECT_EQ(asset.hotspot, (StudioPoint{4, 4}));

    // With shape 0 already stored, indices 1 to 255 bring the count to 256, the most a take
    // accepts.
    for (int i = 1; i < 256; ++i)
        capture->storeCursor(cursorSnapshot(i));
    EXPECT_EQ(projectOnDisk().cursorAssets->size(), 256u);
    // A copy of the project, so the comparison after the rejected call is with the state before
    // it.
    const RecordingStudioProject full = capture->project();
    EXPECT_EQ(captureFailure([&] { capture->storeCursor(cursorSnapshot(256)); }), artworkLimit);
    EXPECT_EQ(capture->project(), full);
    EXPECT_FALSE(
        QFile::exists(folder() + QStringLiteral("/cursor-") + cursorSnapshot(256).id + QStringLiteral(".png")));
    // Known ids have to be looked up before the limit is checked; otherwise a full take would stop
    // as soon as the pointer returned to an earlier shape.
    EXPECT_EQ(capture->storeCursor(cursorSnapshot(17)), cursorSnapshot(17).id) << "a stored shape, at the limit";

    // An event naming a stored shape passes the project's checks.
    auto sample = studioEvent(RecordingStudioEvent::Kind::cursor, 0, StudioPoint{0.5, 0.5});
    sample.cursorAssetID = largest.id;
    capture->record(sample);
    EXPECT_EQ(RecordingStudioProject::load(capturePath(), files).events.front().cursorAssetID, largest.id);
}

TEST_F(StudioCapture, TheJournalStopsAtItsEventLimit)
{
    auto capture = makeCapture();
    const auto event = click(1, StudioPoint{0.5, 0.5});
    // The same event is recorded again and again: the limit counts entries, and equal ones are not
    // merged.
    for (qsizetype i = 0; i < RecordingStudioCapture::largestEventCount; ++i)
        capture->record(event);
    const QByteArray before = files.readFile(inFolder("events.jsonl"));
    EXPECT_EQ(before.count('\n'), 120000);
    EXPECT_EQ(captureFailure([&] { capture->record(event); }),
              QStringLiteral("Stopped at the editable recording interaction limit. Your recording is saved."));
    // The rejected event must be missing from memory as well as from the file, or the two would
    // disagree after a reload.
    EXPECT_EQ(capture->events().size(), 120000u);
    EXPECT_EQ(files.readFile(inFolder("events.jsonl")).size(), before.size());
}

TEST_F(StudioCapture, ADiskSlowToFlushHoldsNeitherCursorImagesNorCheckpoints)
{
    // The disk is busy with other work: no flush of what the take writes returns until the
    // test lets it. The writer's calls return at once, and what they wrote already stands on
    // disk, so a kill at this moment leaves a take that loads with its cursor and events.
    FaultyFileSystem faulty;
    std::promise<void> diskFree;
    // Shared, because several flushes may wait for the same release.
    const std::shared_future<void> freed = diskFree.get_future().share();
    // Atomic because the hook runs on the flusher's thread while the test reads the values on its
    // own.
    std::atomic<int> flushes = 0;
    std::atomic<bool> writerWaited = false;
    faulty.beforeFlush = [&](const QString&) {
        ++flushes;
        // Bounds the wait. If a call of the writer waited for a flush, the test could not reach
        // the release below; the flush would time out after 20 s and record that, instead of
        // hanging the test.
        if (freed.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
            writerWaited = true;
    };
    auto options = takeOfSize(66, 50);
    options.sourceWrittenWithCapture = true;
    // Declared after the promise, the counters and the file system, so it is destroyed first and
    // its flushes don't outlive what the hook refers to.
    RecordingStudioCapture capture(capturePath(), options, faulty);

    const QString cursor = capture.storeCursor(cursorSnapshot(1));
    auto pointer = studioEvent(RecordingStudioEvent::Kind::cursor, 0, StudioPoint{0.5, 0.5});
    pointer.cursorAssetID = cursor;
    capture.record(pointer);
    // The last picture starts at 181 / 30, about 6.03 s, so only the 5 s checkpoint has been
    // passed.
    for (int i = 0; i <= 181; ++i) // past the checkpoint at 5 s
        capture.append(solidFrame(66, 50), std::nullopt, i * frameLength);
    EXPECT_EQ(projectOnDisk().duration, 5.0);
    capture.storeCursor(cursorSnapshot(2));
    // Loads through the real file system while the flushes are still held, so it sees what was
    // written without depending on a flush.
    const RecordingStudioProject killedNow = RecordingStudioProject::load(capturePath(), files);
    EXPECT_EQ(killedNow.events, capture.events());
    ASSERT_TRUE(killedNow.cursorAssets);
    EXPECT_TRUE(killedNow.cursorAssets->contains(cursor));
    EXPECT_TRUE(QFile::exists(inFolder("cursor-") + cursor + QStringLiteral(".png")));

    // Released before finish, so that any wait for the disk inside it ends at once and can't set
    // writerWaited.
    diskFree.set_value();
    capture.finish(6.1);
    EXPECT_FALSE(writerWaited.load());
    // A lower bound, since finish may add flushes of its own.
    EXPECT_GE(flushes.load(), 3) << "the two cursor images and the checkpoint reached the disk";
    EXPECT_TRUE(RecordingStudioProject::load(capturePath(), files).isComplete);
}

TEST_F(StudioCapture, AFlushThatFailsStopsTheTakeAndKeepsItsJournal)
{
    FaultyFileSystem faulty;
    // Only the flush fails; writing project.json still works. That is why creating the capture and
    // storing the cursor can stand outside the expected throw.
    faulty.failOn(FaultyFileSystem::Operation::flush, QStringLiteral("project.json"));
    auto options = takeOfSize(66, 50);
    options.sourceWrittenWithCapture = true;
    RecordingStudioCapture capture(capturePath(), options, faulty);
    capture.storeCursor(cursorSnapshot(1));
    // The cursor's flush runs on the flusher's thread: its failure stops whichever call comes
    // next once it is known, the picture's or the finish.
    EXPECT_THROW(
        {
            capture.append(solidFrame(66, 50), std::nullopt, 0);
            capture.finish(1);
        },
        FileError);
    // The take did not complete, so the journal has to remain and the project has to stay marked
    // as incomplete.
    EXPECT_TRUE(QFile::exists(inFolder("events.jsonl")));
    EXPECT_FALSE(RecordingStudioProject::load(capturePath(), files).isComplete);
}

TEST_F(StudioCapture, AJournalThatCannotBeCreatedFailsTheCapture)
{
    FaultyFileSystem faulty;
    faulty.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("events.jsonl"));
    const auto options = takeOfSize(66, 50);
    // The file system's failure reaches the caller as a RecordingError with its own text, unlike
    // the failed flush above, which arrives as a FileError.
    EXPECT_EQ(captureFailure([&] { RecordingStudioCapture(capturePath(), options, faulty); }),
              QStringLiteral("Couldn’t create the recording interaction log."));
}

TEST_F(StudioCapture, SourcesThatStartLateKeepTheirPlaceOnTheTakesTimeline)
{
    // The movie writer makes every track begin at its first sample: without care a camera or
    // a microphone that starts half a second late would slide to the take's start.
    auto options = takeOfSize(32, 24);
    options.microphone = true;
    auto capture = makeCapture(options);
    // Half a second is 15 pictures, so pictures 15 to 29 carry a camera image and a sound chunk,
    // 15 of each.
    const qint64 late = mediaTimescale / 2;
    for (int i = 0; i < 30; ++i) {
        const qint64 t = i * frameLength;
        capture->append(solidFrame(32, 24), t >= late ? std::optional(solidFrame(16, 12)) : std::nullopt, t);
        if (t >= late)
            capture->appendAudio(toneChunk(late + (t - late) / frameLength * 1024 * mediaTimescale / 48000), true);
    }
    capture->finish(1.0);
    // The camera's own pictures span only 0.5 s. A length of 1.0 s shows that the empty first half
    // was kept.
    EXPECT_NEAR(movieDuration(inFolder("camera.mov")), 1.0, 1e-3);
    const double sound =
        probedValue(inFolder("screen.mov"), {QStringLiteral("-select_streams"), QStringLiteral("a"),
                                             QStringLiteral("-show_entries"), QStringLiteral("stream=duration")})
            .toDouble();
    // Half a second of silence, then 15 chunks of 1024 samples (and the encoder's priming).
    EXPECT_GT(sound, 0.5 + 15 * 1024 / 48000.0 - 0.01);
}
