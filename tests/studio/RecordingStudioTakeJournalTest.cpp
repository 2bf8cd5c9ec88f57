/*
 * Records synthetic takes through `RecordingWriter` with the Studio's journal attached, then
 * checks what both leave on disk. `startTake` wires the journal, the writer and the synthetic
 * source together, with the writer and the source on one fake clock. A test then runs the take and
 * either finishes it or drops the objects, as if the program had stopped. Only after that does it
 * load the project from the capture movie's path or probe the streams of the two movies.
 */
#include "StudioSamples.h"

#include "Ffprobe.h"
#include "SyntheticTake.h"

#include "common/Sha256.h"
#include "platform/FileSystem.h"
#include "studio/RecordingStudioTakeJournal.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velmo;
using namespace velmo::test;

namespace {

// A take recorded through the writer with the Studio as its journal, in virtual time.
class StudioTakeJournal : public ::testing::Test {
protected:
    QString capturePath() const { return dir.filePath(QStringLiteral("take.capture.mov")); }
    QString inFolder(const char* name) const
    {
        return dir.filePath(QStringLiteral("take.studio/")) + QLatin1String(name);
    }

    // Starts a 160 × 100 take with system sound and a microphone that joins half a second in;
    // the pointer is at `pointer` with the arrow before the first frame.
    // With `atMovieSize`, the screen is captured at the size it is recorded at.
    void startTake(QPointF pointer, bool atMovieSize = false)
    {
        // The journal and the writer get the same path, size and tracks through two separate
        // descriptions. Change them together, because both write a movie of the same take.
        const RecordingTakeJournal::Take described{.capturePath = capturePath(),
                                                   .width = 160,
                                                   .height = 100,
                                                   .microphone = true,
                                                   .systemAudio = true,
                                                   .sourceAtMovieSize = atMovieSize};
        journal = RecordingStudioTakeJournal::factory(files)(described);
        writer = std::make_unique<RecordingWriter>(RecordingWriter::Configuration{.path = capturePath(),
                                                                                  .width = 160,
                                                                                  .height = 100,
                                                                                  .systemAudio = true,
                                                                                  .microphone = true},
                                                   RecordingWriter::Options{.clock = clock, .journal = journal});
        writer->setOnFailure([this](const RecordingError& error) { failures.push_back(error.errorDescription()); });
        take = std::make_unique<SyntheticTake>(*writer, *clock, QSize(160, 100));
        take->microphoneFrom = 0.5;
        // Recorded before the take starts, so the pointer's place has to be kept until the first
        // frame and become the cursor event at time 0.
        writer->recordPointer(pointer, arrow);
        take->start();
    }

    const CaptureCursor arrow{.id = sha256Hex("arrow"), .png = "png", .size = {24, 24}, .hotspot = {4, 4}};
    // Members are destroyed last first, so their order matters: `take` is built on the writer and
    // the clock and goes before them, and the folder goes after the writer and the journal that
    // put files in it.
    QTemporaryDir dir;
    FileSystem& files = FileSystem::real();
    std::shared_ptr<FakeRecordingClock> clock = std::make_shared<FakeRecordingClock>();
    std::shared_ptr<RecordingTakeJournal> journal;
    std::unique_ptr<RecordingWriter> writer;
    std::unique_ptr<SyntheticTake> take;
    std::vector<QString> failures;
};

} // namespace

TEST_F(StudioTakeJournal, AFinishedTakeLeavesACompleteStudioProject)
{
    startTake(QPointF(0.25, 0.75));
    take->run(1);
    writer->recordClick(QPointF(0.25, 0.75));
    take->run(1);
    const double duration = writer->finish().get();
    EXPECT_TRUE(failures.empty());

    // Finishing removes the event log. A log that is still there belongs to a take that was cut
    // off, as in the next test.
    EXPECT_FALSE(QFile::exists(inFolder("events.jsonl")));
    const RecordingStudioProject project = RecordingStudioProject::load(capturePath(), files);
    EXPECT_TRUE(project.isComplete);
    EXPECT_EQ(project.duration, duration);
    EXPECT_EQ(QSize(int(project.width), int(project.height)), QSize(160, 100));
    ASSERT_EQ(project.events.size(), 2u);
    // The opening cursor event carries the arrow stored before the first frame; points keep
    // the writer's y-up normalisation.
    RecordingStudioEvent opening = studioEvent(RecordingStudioEvent::Kind::cursor, 0, StudioPoint{0.25, 0.75});
    opening.cursorAssetID = arrow.id;
    EXPECT_EQ(project.events[0], opening);
    EXPECT_EQ(project.events[1].kind, RecordingStudioEvent::Kind::click);
    EXPECT_NEAR(project.events[1].time, 1, 0.05);
    EXPECT_EQ(project.events[1].point, (StudioPoint{0.25, 0.75}));
    ASSERT_TRUE(project.cursorAssets && project.cursorAssets->contains(arrow.id));
    EXPECT_EQ(files.readFile(inFolder("cursor-") + arrow.id + QStringLiteral(".png")), arrow.png);
    ASSERT_EQ(project.zooms.size(), 1u) << "the click's zoom is planned";

    const ProbedMovie screen = ffprobe(inFolder("screen.mov"));
    ASSERT_EQ(screen.streams.size(), 3u);
    EXPECT_EQ(screen.streams[0].codec, QStringLiteral("h264"));
    EXPECT_EQ(QSize(screen.streams[0].width, screen.streams[0].height), QSize(160, 100));
    // Two seconds of pictures at 30 a second.
    EXPECT_NEAR(double(screen.streams[0].packets), 60, 1);
    // Microphone, then system sound, both from 0 to the end: the late microphone was padded
    // with silence once (by the Studio's movie, not also by the writer).
    const ProbedMovie capture = ffprobe(capturePath());
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(screen.streams[i].codec, QStringLiteral("aac")) << i;
        EXPECT_NEAR(screen.streams[i].firstPacketStart, 0, 0.001) << i;
        EXPECT_NEAR(screen.streams[i].lastPacketEnd, duration, 0.1) << i;
        // The capture movie has its two sound tracks the other way round, so stream 1 here is
        // compared with stream 3 - 1 = 2 there, and stream 2 with stream 1.
        EXPECT_NEAR(screen.streams[i].lastPacketEnd, capture.streams[3 - i].lastPacketEnd, 0.03) << i;
    }
}

TEST_F(StudioTakeJournal, ATakeCutOffBeforeItsEndLeavesAJournalThatLoadingRebuildsFrom)
{
    startTake(QPointF(0.5, 0.5));
    take->run(0.5);
    writer->recordClick(QPointF(0.1, 0.9));
    take->run(0.5);
    writer->waitUntilEncoded();
    // Copied out while the journal still exists, to be compared with what loading rebuilds from
    // the disk once it is gone.
    const std::vector<RecordingStudioEvent> recorded =
        static_cast<RecordingStudioTakeJournal&>(*journal).capture().events();
    // The program stops: nothing finishes the take.
    take.reset();
    // `finish` is never called on this path. The writer was given the journal too, so it is reset
    // first, and the test's own pointer to the journal goes last.
    writer.reset();
    journal.reset();

    ASSERT_TRUE(QFile::exists(inFolder("events.jsonl")));
    ASSERT_EQ(recorded.size(), 2u);
    const RecordingStudioProject project = RecordingStudioProject::load(capturePath(), files);
    EXPECT_FALSE(project.isComplete);
    EXPECT_EQ(project.events, recorded);
    EXPECT_EQ(project.events[0].time, 0);
    EXPECT_EQ(project.events[1].kind, RecordingStudioEvent::Kind::click);
}

TEST_F(StudioTakeJournal, AScreenRecordedAtItsOwnSizeIsEncodedOnceForBothMovies)
{
    // Passing true tells the journal that the captured pictures already have the size of the
    // movie, which is what lets one encoding serve both files.
    startTake(QPointF(0.5, 0.5), true);
    take->run(2.5);
    const double duration = writer->finish().get();
    EXPECT_TRUE(failures.empty());
    const RecordingStudioProject project = RecordingStudioProject::load(capturePath(), files);
    EXPECT_TRUE(project.isComplete);
    EXPECT_EQ(project.duration, duration);

    // The same pictures and sound, packet for packet: the Studio's movie has the microphone
    // first, the capture movie system sound first.
    const ProbedMovie screen = ffprobe(inFolder("screen.mov"));
    const ProbedMovie capture = ffprobe(capturePath());
    ASSERT_EQ(screen.streams.size(), 3u);
    ASSERT_EQ(capture.streams.size(), 3u);
    for (const auto& [inScreen, inCapture] : {std::pair<size_t, size_t>{0, 0}, {1, 2}, {2, 1}}) {
        const ProbedStream& a = screen.streams[inScreen];
        const ProbedStream& b = capture.streams[inCapture];
        EXPECT_EQ(a.codec, b.codec) << inScreen;
        EXPECT_EQ(a.packets, b.packets) << inScreen;
        // Equal byte, packet and key frame counts are what one shared encoding leaves in both
        // files. For the same reason the ends must meet within 1e-6 s, where the first test allows
        // the sound 0.03 s.
        EXPECT_EQ(a.bytes, b.bytes) << inScreen;
        EXPECT_EQ(a.keyFrames, b.keyFrames) << inScreen;
        EXPECT_NEAR(a.lastPacketEnd, b.lastPacketEnd, 1e-6) << inScreen;
    }
    // 2.5 s at 30 pictures a second make 75.
    EXPECT_NEAR(double(screen.streams[0].packets), 75, 1);
    EXPECT_NEAR(screen.streams[1].lastPacketEnd, duration, 0.1);
}
