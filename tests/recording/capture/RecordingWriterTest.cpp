#include "Ffprobe.h"
#include "SyntheticTake.h"
#include "WaitUntil.h"
#include "media/MovieReader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <future>
#include <mutex>

#include <unistd.h>

using namespace velmo;
using namespace velmo::test;
using Event = RecordingTakeJournal::Event;

namespace {

// The Studio capture's side of a take, as far as the writer sees it.
class RecordingJournal final : public RecordingTakeJournal {
public:
    void appendFrame(const CaptureFrame&, const std::optional<CaptureFrame>&, qint64 time) override
    {
        std::lock_guard guard(m_lock);
        if (failFrameAt && frames.size() == size_t(*failFrameAt))
            throw RecordingError(QStringLiteral("The Studio sources couldn’t be written."));
        frames.push_back(time);
    }
    void appendAudio(const CaptureAudio& sound, bool microphone) override
    {
        std::lock_guard guard(m_lock);
        (microphone ? microphoneTimes : systemTimes).push_back(sound.time);
    }
    void record(const Event& event) override
    {
        std::lock_guard guard(m_lock);
        events.push_back(event);
    }
    QString storeCursor(const CaptureCursor& cursor) override
    {
        std::lock_guard guard(m_lock);
        storedCursors.push_back(cursor.id);
        return cursor.id;
    }
    void setCameraCorner(const QString& corner) override
    {
        std::lock_guard guard(m_lock);
        cameraCorner = corner;
    }
    void finish(double duration) override
    {
        std::lock_guard guard(m_lock);
        finishedAt = duration;
    }

    std::optional<int> failFrameAt;
    std::vector<qint64> frames;
    std::vector<qint64> systemTimes;
    std::vector<qint64> microphoneTimes;
    std::vector<Event> events;
    QStringList storedCursors;
    QString cameraCorner;
    std::optional<double> finishedAt;

private:
    std::mutex m_lock;
};

class RecordingWriterTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("capture.mov")); }

    std::unique_ptr<RecordingWriter> makeWriter(RecordingWriter::Configuration configuration,
                                                std::function<void()> beforeEncodingFrame = nullptr)
    {
        configuration.path = path();
        return std::make_unique<RecordingWriter>(
            configuration, RecordingWriter::Options{.clock = clock,
                                                    .journal = journal,
                                                    .beforeEncodingFrame = std::move(beforeEncodingFrame)});
    }

    // A started take of 320 × 200 pictures without sound, its failures collected.
    void startPictureTake()
    {
        writer = makeWriter({.width = 320, .height = 200});
        writer->setOnFailure([this](const RecordingError& error) { failures.push_back(error.errorDescription()); });
        take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(320, 200));
        take->system = take->microphone = false;
        take->start();
    }

    QTemporaryDir dir;
    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<SyntheticTake> take;
    std::vector<QString> failures;
    std::shared_ptr<FakeRecordingClock> clock = std::make_shared<FakeRecordingClock>();
    std::shared_ptr<RecordingJournal> journal = std::make_shared<RecordingJournal>();
};

} // namespace

TEST_F(RecordingWriterTest, ATenSecondTakeIsTheCaptureMovie)
{
    // A 3024 × 1964 screen scaled to 1662 × 1080 with system sound and, from 5 s on, the microphone.
    writer = makeWriter({.width = 1662, .height = 1080, .systemAudio = true, .microphone = true});
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(3024, 1964));
    take->microphoneFrom = 5;
    take->start();
    take->run(10);
    EXPECT_NEAR(writer->finish().get(), 10, 0.05);
    EXPECT_EQ(writer->statistics().dropped, 0);

    const ProbedMovie movie = ffprobe(path());
    ASSERT_EQ(movie.streams.size(), 3u);
    const ProbedStream& video = movie.streams[0];
    EXPECT_EQ(video.type, QStringLiteral("video"));
    EXPECT_EQ(video.codec, QStringLiteral("h264"));
    EXPECT_EQ(video.profile, QStringLiteral("High"));
    EXPECT_EQ(QSize(video.width, video.height), QSize(1662, 1080));
    EXPECT_EQ(video.timeBase, QStringLiteral("1/600000"));
    EXPECT_NEAR(double(video.packets), 300, 2);
    EXPECT_NEAR(video.firstPacketStart, 0, 0.001);
    EXPECT_NEAR(video.lastPacketEnd, 10, 0.05);
    // The tracks are video, system sound, microphone, each from 0: the microphone's, quiet
    // until 5 s, has fewer sound packets.
    for (size_t i : {1u, 2u}) {
        const ProbedStream& audio = movie.streams[i];
        EXPECT_EQ(audio.codec, QStringLiteral("aac")) << i;
        EXPECT_EQ(audio.sampleRate, 48000) << i;
        EXPECT_EQ(audio.channels, 2) << i;
        EXPECT_NEAR(audio.lastPacketEnd, 10, 0.1) << i;
    }
    EXPECT_NEAR(movie.streams[1].firstPacketStart, 0, 0.001);
    EXPECT_NEAR(movie.streams[2].firstPacketStart, 0, 0.001);
    EXPECT_LT(movie.streams[2].bytes, movie.streams[1].bytes * 3 / 4);
    EXPECT_TRUE(topLevelBoxes(path()).contains(QStringLiteral("moof")));

    // The Studio sources got every frame and every stretch of sound at take time.
    EXPECT_EQ(journal->frames.size(), size_t(video.packets));
    EXPECT_EQ(journal->frames.front(), 0);
    EXPECT_EQ(journal->systemTimes.front(), 0);
    EXPECT_NEAR(mediaSeconds(journal->microphoneTimes.front()), 5, 0.04);
    EXPECT_NEAR(*journal->finishedAt, 10, 0.05);
}

TEST_F(RecordingWriterTest, APauseIsLeftOutOfTheTakeAndItsClock)
{
    // 20 s of wall time, paused from 3 s to 13 s.
    writer = makeWriter({.width = 640, .height = 400, .systemAudio = true});
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(640, 400));
    take->microphone = false;
    take->start();
    take->run(3);
    writer->setPaused(true);
    const double pausedAt = writer->elapsed().get();
    EXPECT_NEAR(pausedAt, 3, 0.05);
    writer->recordClick(QPointF(0.5, 0.5)); // ignored while paused
    take->wait(10);
    EXPECT_EQ(writer->elapsed().get(), pausedAt);
    writer->setPaused(false);
    take->run(2);
    writer->recordClick(QPointF(0.25, 0.75));
    // Heard of 1.5 s late: it happened 3.5 s into the take.
    writer->recordClick(QPointF(0.75, 0.25), std::chrono::milliseconds(1500));
    take->run(5);
    EXPECT_NEAR(writer->finish().get(), 10, 0.05);

    const ProbedMovie movie = ffprobe(path());
    EXPECT_NEAR(movie.streams[0].lastPacketEnd, 10, 0.05);
    EXPECT_NEAR(double(movie.streams[0].packets), 300, 2);
    EXPECT_NEAR(movie.streams[1].lastPacketEnd, 10, 0.1);
    // Each track's times strictly increase across the pause.
    EXPECT_EQ(std::adjacent_find(journal->frames.begin(), journal->frames.end(), std::greater_equal<>()),
              journal->frames.end());
    EXPECT_EQ(std::adjacent_find(journal->systemTimes.begin(), journal->systemTimes.end(), std::greater_equal<>()),
              journal->systemTimes.end());
    // The click 15 s into the wall time is 5 s into the take->
    std::vector<Event> clicks;
    std::copy_if(journal->events.begin(), journal->events.end(), std::back_inserter(clicks),
                 [](const Event& e) { return e.kind == Event::Kind::click; });
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_NEAR(clicks[0].time, 5, 0.05);
    EXPECT_EQ(clicks[0].point, QPointF(0.25, 0.75));
    EXPECT_NEAR(clicks[1].time, 3.5, 0.05);
}

TEST_F(RecordingWriterTest, ATakeStoppedWhilePausedEndsWhereThePauseBegan)
{
    startPictureTake();
    take->run(2);
    writer->setPaused(true);
    take->wait(5);
    const double duration = writer->finish().get();
    EXPECT_NEAR(duration, 2, 0.05);
    EXPECT_NEAR(ffprobe(path()).streams[0].lastPacketEnd, 2, 0.05);
}

TEST_F(RecordingWriterTest, JournalsTheOpeningCursorFocusRequestsAndTheCameraCorner)
{
    const CaptureCursor arrow{.id = QStringLiteral("a").repeated(64),
                              .png = "png",
                              .size = {24, 24},
                              .hotspot = {4, 4}};
    // Before the first frame: the newest position waits for the opening event, a focus
    // request is journalled at 0.
    startPictureTake();
    writer->recordPointer(QPointF(0.1, 0.1), arrow);
    writer->recordPointer(QPointF(0.2, 0.3));
    writer->focus(QPointF(0.5, 0.5), 1.65, false);
    writer->setCameraCorner(QStringLiteral("top-left"));
    take->run(1);
    // The take's time now, whether its first frame was composed as the first picture came or
    // at the next tick.
    const double now = writer->elapsed().get();
    writer->recordPointer(QPointF(0.4, 0.4));
    writer->focus(std::nullopt, 1.65, false);
    writer->setPaused(true);
    writer->focus(QPointF(0.9, 0.9), 2, true); // ignored while paused
    writer->recordPointer(QPointF(0.6, 0.6), arrow);
    writer->setPaused(false);
    writer->finish().get();

    const auto arrowID = std::optional(arrow.id);
    const std::vector<Event> expected = {
        {.kind = Event::Kind::focus, .time = 0, .point = QPointF(0.5, 0.5), .automatic = false},
        {.kind = Event::Kind::cursor, .time = 0, .point = QPointF(0.2, 0.3), .cursorAssetID = arrowID},
        {.kind = Event::Kind::cursor, .time = now, .point = QPointF(0.4, 0.4), .cursorAssetID = arrowID},
        {.kind = Event::Kind::reset, .time = now, .automatic = false},
    };
    ASSERT_EQ(journal->events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(journal->events[i].kind, expected[i].kind) << i;
        EXPECT_NEAR(journal->events[i].time, expected[i].time, 1e-6) << i;
        EXPECT_EQ(journal->events[i].point, expected[i].point) << i;
        EXPECT_EQ(journal->events[i].automatic, expected[i].automatic) << i;
        EXPECT_EQ(journal->events[i].cursorAssetID, expected[i].cursorAssetID) << i;
    }
    // The image sampled during the pause stays pending: it was stored once, before the take->
    EXPECT_EQ(journal->storedCursors, QStringList{arrow.id});
    EXPECT_EQ(journal->cameraCorner, QStringLiteral("top-left"));
}

TEST_F(RecordingWriterTest, ATakeWithoutPicturesFailsAndLeavesNoFile)
{
    writer = makeWriter({.width = 320, .height = 200, .systemAudio = true, .microphone = true});
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(320, 200));
    take->screen = false;
    take->start();
    take->run(2); // sound alone starts no take
    try {
        writer->finish().get();
        FAIL() << "finished";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("No screen frames were captured. Try again after allowing screen recording."));
    }
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(journal->systemTimes.empty());
}

TEST_F(RecordingWriterTest, AStopBeforeTheFirstPictureWaitsForIt)
{
    writer = makeWriter({.width = 320, .height = 200});
    // No clock, no picture to come: nothing to wait for.
    EXPECT_FALSE(writer->waitForFirstPicture(std::chrono::hours(1)));
    writer->startClock();
    // The stop comes first; the grab's first picture after it.
    auto waited =
        std::async(std::launch::async, [this] { return writer->waitForFirstPicture(std::chrono::minutes(1)); });
    writer->setScreen({QImage(QSize(320, 200), QImage::Format_ARGB32_Premultiplied), clock->now()});
    clock->advance(SyntheticTake::step);
    EXPECT_TRUE(waited.get());
    // Ended at once, it is a take of that one picture rather than a failure for want of one.
    writer->endTake();
    EXPECT_NO_THROW(writer->finish().get());
    writer.reset();
    EXPECT_EQ(ffprobe(path()).streams[0].packets, 1);
}

TEST_F(RecordingWriterTest, FramesBeyondWhatTheEncoderMayHoldAreDroppedInsteadOfQueued)
{
    // The encoder stalls on its first frame: as many frames as it may hold go out (fewer of
    // larger pictures), then ticks drop their frame.
    const struct {
        QSize size;
        int held;
    } cases[] = {{{320, 200}, 6}, {{1920, 1080}, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingWriter::framesInFlight(c.size), c.held);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        writer = makeWriter({.width = c.size.width(), .height = c.size.height()}, [released] { released.wait(); });
        writer->setScreen({QImage(c.size, QImage::Format_ARGB32_Premultiplied), clock->now()});
        writer->startClock();
        writer->elapsed().get(); // the first tick has run
        for (int i = 0; i < 8; ++i) {
            clock->advance(SyntheticTake::step);
            writer->elapsed().get();
        }
        EXPECT_EQ(writer->statistics().composed, c.held) << c.size.width();
        EXPECT_EQ(writer->statistics().dropped, 9 - c.held) << c.size.width();
        release.set_value();
        writer->waitUntilEncoded();
        writer->finish().get();
        writer.reset();
        EXPECT_EQ(ffprobe(path()).streams[0].packets, c.held) << c.size.width();
    }
}

TEST_F(RecordingWriterTest, APictureIsComposedAsItArrivesAndRepeatedOnlyWhenTheNextIsLate)
{
    startPictureTake();
    take->run(1);
    const size_t before = journal->frames.size();
    const qint64 last = journal->frames.back();
    // Half an interval after the last frame a new picture comes: it is composed at once, not
    // held back for the timer's next tick.
    clock->advance(SyntheticTake::step / 2);
    writer->setScreen({QImage(QSize(320, 200), QImage::Format_ARGB32_Premultiplied), clock->now()});
    writer->waitUntilEncoded();
    ASSERT_EQ(journal->frames.size(), before + 1);
    EXPECT_EQ(journal->frames.back(), last + SyntheticTake::step / 2);
    // With nothing new, the picture is repeated once the next one is half an interval late.
    for (int i = 0; i < 3; ++i) {
        clock->advance(SyntheticTake::step / 2);
        writer->waitUntilEncoded();
        EXPECT_EQ(journal->frames.size(), before + 1 + (i == 2 ? 1 : 0)) << i;
    }
    EXPECT_EQ(journal->frames.back(), last + 2 * SyntheticTake::step);
    writer->finish().get();
    EXPECT_TRUE(failures.empty());
}

TEST_F(RecordingWriterTest, AJournalFailureIsReportedOnceAndStopsComposition)
{
    journal->failFrameAt = 3;
    startPictureTake();
    take->run(1);
    EXPECT_EQ(failures, std::vector{QStringLiteral("The Studio sources couldn’t be written.")});
    EXPECT_EQ(writer->statistics().composed, 3);
    // What was written is kept: the movie closes with its three frames.
    writer->finish().get();
    EXPECT_EQ(ffprobe(path()).streams[0].packets, 3);
}

TEST_F(RecordingWriterTest, ATakeKilledAtAnyRatePlaysToWithinTwoSecondsOfTheKill)
{
    // Key frames and fragments come by time: at 3 frames a second, 60 frames apart would be 20 s.
    struct Case {
        int framesPerSecond;
        double killAt;
    };
    for (const Case& c : {Case{30, 5}, Case{30, 12.4}, Case{3, 5}, Case{3, 12.4}}) {
        const QString movie = dir.filePath(QStringLiteral("killed-%1-%2.mov").arg(c.framesPerSecond).arg(c.killAt));
        QProcess maker;
        maker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmo-take-maker"),
                    {movie, QString::number(c.killAt), QString::number(c.framesPerSecond)});
        ASSERT_TRUE(maker.waitForFinished(120000));
        EXPECT_EQ(maker.exitStatus(), QProcess::CrashExit);
        const auto video = ffprobe(movie).first(QStringLiteral("video"));
        ASSERT_TRUE(video) << c.framesPerSecond << " " << c.killAt;
        EXPECT_GE(video->lastPacketEnd, c.killAt - 2.0) << c.framesPerSecond << " " << c.killAt;
        EXPECT_GE(video->keyFrames, qint64(c.killAt / 2)) << c.framesPerSecond << " " << c.killAt;
        EXPECT_EQ(QFile::permissions(movie) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

TEST_F(RecordingWriterTest, SoundInLateBurstsIsKeptWholeAndEndsWithThePictures)
{
    // A microphone that hands over two seconds at once, in 8,192-frame pieces, each burst
    // arriving after the time it covers; one piece the server lost comes as a gap of silence.
    // The take is paused from 4 s to 6 s of wall time and ended at 11 s, before the last
    // burst has arrived.
    writer = makeWriter({.width = 320, .height = 200, .microphone = true});
    writer->setOnFailure([this](const RecordingError& error) { failures.push_back(error.errorDescription()); });
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(320, 200));
    take->system = take->microphone = false;
    const qint64 began = clock->now();
    take->start();
    qint64 delivered = 0; // frames
    const qint64 lostFrom = 7 * CaptureAudio::sampleRate, lostFrames = 8192;
    qint64 lostPiece = -1; // the first piece from `lostFrom` on
    const auto deliverUpTo = [&](qint64 end) {
        for (; delivered + 8192 <= end; delivered += 8192) {
            if (lostPiece < 0 && delivered >= lostFrom)
                lostPiece = delivered;
            const bool lost = delivered == lostPiece;
            CaptureAudio piece{.time = began + delivered * mediaTimescale / CaptureAudio::sampleRate, .gap = lost};
            piece.samples.resize(8192 * CaptureAudio::channels);
            for (qsizetype i = 0; i < 8192; ++i)
                piece.samples[2 * i] = piece.samples[2 * i + 1] =
                    lost ? 0.0f : float(0.3 * std::sin(2 * M_PI * 440 * double(delivered + i) / 48000));
            writer->appendAudio(std::move(piece), true);
        }
    };
    for (int second = 0; second < 11; ++second) {
        if (second == 4)
            writer->setPaused(true);
        if (second == 6)
            writer->setPaused(false);
        if (second >= 4 && second < 6)
            take->wait(1);
        else
            take->run(1);
        if (second % 2 == 1)
            deliverUpTo(qint64(second + 1) * CaptureAudio::sampleRate);
    }
    writer->endTake();
    EXPECT_FALSE(writer->waitForSound(std::chrono::milliseconds(0))) << "the last burst is still to come";
    deliverUpTo(13 * CaptureAudio::sampleRate);
    EXPECT_TRUE(writer->waitForSound(std::chrono::milliseconds(0)));
    const double duration = writer->finish().get();
    EXPECT_NEAR(duration, 9, 0.05);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(writer->statistics().gapFrames, lostFrames);

    const ProbedMovie probed = ffprobe(path());
    ASSERT_EQ(probed.streams.size(), 2u);
    EXPECT_NEAR(probed.streams[1].lastPacketEnd, probed.streams[0].lastPacketEnd, 0.1);
    // Apart from the lost piece, every second of the track is the tone.
    MovieReader reader(path(), MovieReader::Media::audio);
    std::vector<float> left;
    while (const auto chunk = reader.readAudio())
        for (qsizetype i = 0; i < chunk->frames(); ++i)
            left.push_back(chunk->samples[size_t(2 * i)]);
    EXPECT_NEAR(double(left.size()) / 48000, duration, 0.05);
    // In take time: after the pause and the first frame, 1/30 s into the burst.
    const qint64 lostAt = lostPiece - 2 * CaptureAudio::sampleRate - CaptureAudio::sampleRate / 30;
    qint64 quiet = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] == 0.0f && (qint64(i) < lostAt - 2048 || qint64(i) >= lostAt + lostFrames + 2048))
            ++quiet;
    EXPECT_LT(double(quiet) / double(left.size()), 0.01);
    // (The decoder's first 1,024 frames are the encoder's priming.)
    for (size_t second = 1; second + 1 < left.size() / 48000; ++second) {
        if (qint64(second + 1) * 48000 > lostAt && qint64(second) * 48000 < lostAt + lostFrames)
            continue;
        int crossings = 0;
        for (size_t i = second * 48000 + 1; i < (second + 1) * 48000; ++i)
            crossings += (left[i - 1] < 0) != (left[i] < 0);
        EXPECT_NEAR(crossings / 2.0, 440, 5) << "second " << second;
    }
}

TEST_F(RecordingWriterTest, AFullDiskStopsTheTakeAtTheStorageLimitAndKeepsWhatWasWritten)
{
    // A movie whose path leads to a device that is always full cannot even be created.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("full.mov"))));
    try {
        RecordingWriter({.path = dir.filePath(QStringLiteral("full.mov")), .width = 320, .height = 200});
        ADD_FAILURE() << "created";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Couldn’t create the recording file."));
    }

    // One whose disk fills after 1 MiB stops the take once, with the limit's sentence and no
    // path, and keeps a movie that plays what reached the disk.
    std::atomic<qint64> room = 1 << 20;
    writer = std::make_unique<RecordingWriter>(
        RecordingWriter::Configuration{.path = path(), .width = 320, .height = 200, .systemAudio = true},
        RecordingWriter::Options{.clock = clock,
                                 .journal = journal,
                                 .movieWrite = [&room](int fd, const char* data, qint64 size) -> qint64 {
                                     if (room < size) {
                                         errno = ENOSPC;
                                         return -1;
                                     }
                                     room -= size;
                                     return ::write(fd, data, size_t(size));
                                 }});
    writer->setOnFailure([this](const RecordingError& error) { failures.push_back(error.errorDescription()); });
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(320, 200));
    take->microphone = false;
    take->start();
    for (int second = 0; second < 60 && failures.empty(); ++second)
        take->run(1);
    EXPECT_EQ(failures, std::vector{QStringLiteral("Stopped at the recording size or storage limit.")});
    const double kept = writer->finish().get();
    EXPECT_GT(kept, 2);
    const auto video = ffprobe(path()).first(QStringLiteral("video"));
    ASSERT_TRUE(video);
    EXPECT_GE(video->lastPacketEnd, kept - 2.1);
    EXPECT_LE(video->lastPacketEnd, kept + 0.1);
}

namespace {

// A selection detector that notes what the writer hands it and answers from a script.
class ScriptedSelection final : public RecordingSelectionHook {
public:
    std::optional<Event> began(std::optional<QPointF> point, double time) override
    {
        std::lock_guard guard(lock);
        presses.push_back({point, time});
        calls.push_back(-time);
        return Event{.kind = Event::Kind::selection, .time = time};
    }
    void ended(std::optional<QPointF> point, double time, int clickCount, bool unmapped, bool) override
    {
        std::lock_guard guard(lock);
        releases.push_back({point, time});
        lastClickCount = clickCount;
        lastUnmapped = unmapped;
    }
    std::optional<Event> frame(const QImage& picture, double time) override
    {
        if (beforeFrame)
            beforeFrame();
        std::lock_guard guard(lock);
        frameSizes.push_back(picture.size());
        calls.push_back(time);
        if (frameSizes.size() != 10)
            return std::nullopt;
        return Event{.kind = Event::Kind::selection,
                     .time = time,
                     .regions = std::vector<QRectF>{QRectF(0.1, 0.5, 0.4, 0.05)},
                     .backgroundLuminance = 0.9};
    }
    bool wantsFrame(double) const override { return true; }
    void reset() override
    {
        std::lock_guard guard(lock);
        ++resets;
    }

    size_t framesSeen()
    {
        std::lock_guard guard(lock);
        return frameSizes.size();
    }

    // Called before each picture is looked at, outside the lock.
    std::function<void()> beforeFrame;
    std::mutex lock;
    // The times of the pictures looked at, and of the presses negated, in the order they came.
    std::vector<double> calls;
    std::vector<std::pair<std::optional<QPointF>, double>> presses;
    std::vector<std::pair<std::optional<QPointF>, double>> releases;
    std::vector<QSize> frameSizes;
    int lastClickCount = 0;
    bool lastUnmapped = true;
    int resets = 0;
};

} // namespace

TEST_F(RecordingWriterTest, HandsTheTicksPicturesAndGesturesToTheSelectionDetectorAndJournalsItsEvents)
{
    auto selection = std::make_shared<ScriptedSelection>();
    writer = std::make_unique<RecordingWriter>(
        RecordingWriter::Configuration{.path = path(), .width = 320, .height = 200},
        RecordingWriter::Options{.clock = clock, .journal = journal, .selection = selection});
    take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(640, 400));
    take->system = take->microphone = false;
    writer->selectionBegan(QPointF(0.2, 0.5)); // before the first frame: ignored
    take->start();
    take->run(0.5);
    writer->selectionBegan(QPointF(0.2, 0.5));
    writer->selectionBegan(std::nullopt); // off the display, and positions can be mapped: ignored
    writer->selectionEnded(QPointF(0.6, 0.5), 2, false);
    take->run(0.5);
    writer->setPaused(true);
    writer->selectionBegan(QPointF(0.3, 0.3)); // paused: ignored
    writer->setPaused(false);
    writer->finish().get();

    std::lock_guard guard(selection->lock);
    // Every tick's picture, as the source delivered it: the detector makes its own snapshot.
    EXPECT_GE(selection->frameSizes.size(), 29u);
    EXPECT_TRUE(std::all_of(selection->frameSizes.begin(), selection->frameSizes.end(),
                            [](QSize s) { return s == QSize(640, 400); }));
    ASSERT_EQ(selection->presses.size(), 1u);
    EXPECT_EQ(selection->presses[0].first, QPointF(0.2, 0.5));
    ASSERT_EQ(selection->releases.size(), 1u);
    EXPECT_EQ(selection->lastClickCount, 2);
    EXPECT_FALSE(selection->lastUnmapped);
    EXPECT_EQ(selection->resets, 2);

    std::vector<Event> selections;
    std::copy_if(journal->events.begin(), journal->events.end(), std::back_inserter(selections),
                 [](const Event& e) { return e.kind == Event::Kind::selection; });
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_NEAR(selections[0].time, 9.0 / 30, 1e-6); // the tenth frame's
    EXPECT_EQ(selections[0].regions, std::vector<QRectF>{QRectF(0.1, 0.5, 0.4, 0.05)});
    EXPECT_EQ(selections[0].backgroundLuminance, 0.9);
    EXPECT_FALSE(selections[1].regions.has_value());
}

TEST_F(RecordingWriterTest, TheSelectionDetectorSeesTheTicksABusyEncoderDrops)
{
    // After a selection the screen often stays still while the encoder is busiest: the detector
    // still needs those moments, whether the source is scaled or not.
    for (const QSize source : {QSize(640, 400), QSize(320, 200)}) {
        auto selection = std::make_shared<ScriptedSelection>();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        writer = std::make_unique<RecordingWriter>(
            RecordingWriter::Configuration{.path = path(), .width = 320, .height = 200},
            RecordingWriter::Options{.clock = clock,
                                     .journal = journal,
                                     .beforeEncodingFrame = [released] { released.wait(); },
                                     .selection = selection});
        writer->setScreen({QImage(source, QImage::Format_ARGB32_Premultiplied), clock->now()});
        writer->startClock();
        writer->elapsed().get();
        for (size_t seen = 1; seen <= 9; ++seen) {
            // Each picture is looked at before the next tick: none replaces another.
            ASSERT_TRUE(waitUntil([&] { return selection->framesSeen() == seen; })) << source.width();
            clock->advance(SyntheticTake::step);
            writer->elapsed().get();
        }
        EXPECT_EQ(writer->statistics().dropped, 4) << source.width();
        release.set_value();
        writer->finish().get();
        writer.reset();
        std::lock_guard guard(selection->lock);
        EXPECT_EQ(selection->frameSizes, std::vector<QSize>(10, source)) << source.width();
    }
}

TEST_F(RecordingWriterTest, ASlowSelectionDetectorHoldsUpNoFrame)
{
    // Once a gesture ends, the detector compares every picture it looks at with the one from
    // before the press, which can take longer than several frames on a busy machine: the
    // writer's ticks go on meanwhile, and the detector next looks at the newest picture, with
    // the gestures in their place among them.
    auto selection = std::make_shared<ScriptedSelection>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> looking;
    selection->beforeFrame = [&, first = true]() mutable {
        if (!std::exchange(first, false))
            return;
        looking.set_value();
        released.wait();
    };
    // Whatever fails below, the detector is let go before the writer is.
    const std::shared_ptr<void> letGo(nullptr, [&](void*) {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
    });
    writer =
        std::make_unique<RecordingWriter>(RecordingWriter::Configuration{.path = path(), .width = 320, .height = 200},
                                          RecordingWriter::Options{.clock = clock, .selection = selection});
    writer->setScreen({QImage(QSize(320, 200), QImage::Format_ARGB32_Premultiplied), clock->now()});
    writer->startClock();
    // Each tick has run once the writer answers.
    const auto answered = [&] {
        return writer->elapsed().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    ASSERT_TRUE(answered());
    looking.get_future().wait();
    const auto tick = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock->advance(SyntheticTake::step);
            if (!answered())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(tick(3));
    writer->selectionBegan(QPointF(0.2, 0.5));
    ASSERT_TRUE(answered());
    ASSERT_TRUE(tick(5));
    const RecordingWriter::Statistics statistics = writer->statistics();
    EXPECT_EQ(statistics.composed + statistics.dropped, 9);
    release.set_value();
    writer->finish().get();

    const double frame = 1.0 / 30;
    std::lock_guard guard(selection->lock);
    ASSERT_EQ(selection->calls.size(), 4u);
    EXPECT_NEAR(selection->calls[0], 0, 1e-6); // the first picture, which held the detector up
    EXPECT_NEAR(selection->calls[1], 3 * frame, 1e-6); // the newest before the press
    EXPECT_NEAR(selection->calls[2], -3 * frame, 1e-6); // the press
    EXPECT_NEAR(selection->calls[3], 8 * frame, 1e-6); // the newest after it
}
