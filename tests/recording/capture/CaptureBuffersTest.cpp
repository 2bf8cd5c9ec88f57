#include "recording/capture/CaptureFramePool.h"
#include "recording/capture/ContiguousAudio.h"
#include "recording/capture/RecordingTimeline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmo;

TEST(CaptureFramePoolTest, GivesNothingWhileEveryBufferIsOutAndReusesReturnedOnes)
{
    CaptureFramePool pool(QSize(64, 32), 6);
    std::vector<QImage> out;
    for (int i = 0; i < 6; ++i) {
        auto frame = pool.take();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size(), QSize(64, 32));
        EXPECT_EQ(frame->format(), QImage::Format_ARGB32_Premultiplied);
        out.push_back(*frame);
    }
    EXPECT_FALSE(pool.take());
    EXPECT_EQ(pool.buffersInUse(), 6);

    // A copy still held (by the encoder) keeps the buffer out; the last copy returns it.
    const uchar* bits = out.back().constBits();
    QImage stillEncoding = out.back();
    out.pop_back();
    EXPECT_FALSE(pool.take());
    stillEncoding = QImage();
    auto again = pool.take();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->constBits(), bits);
    // Writing into a frame from the pool paints the pool's buffer, not a copy.
    again->fill(Qt::red);
    EXPECT_EQ(again->constBits(), bits);
}

TEST(CaptureFramePoolTest, AFrameMayOutliveItsPool)
{
    std::optional<QImage> frame;
    {
        CaptureFramePool pool(QSize(8, 8), 1);
        frame = pool.take();
    }
    frame->fill(Qt::blue);
    EXPECT_EQ(frame->pixel(3, 3), QColor(Qt::blue).rgb());
}

TEST(ContiguousAudioTest, PadsGapsWithSilenceAndDropsOverlaps)
{
    // Take times at the media timescale: 1,600 frames at 48 kHz last 20,000.
    struct Case {
        const char* name;
        qint64 time;
        qsizetype frames;
        std::optional<ContiguousAudio::Placement> placement;
    };
    const Case cases[] = {
        {"a track starts at take time 0: silence before a first stretch at 100 ms", 60000, 1600,
         ContiguousAudio::Placement{.time = 0, .silenceFrames = 4800}},
        {"the next one follows on", 80000, 1600, ContiguousAudio::Placement{.time = 80000}},
        {"5 ms of jitter is absorbed", 103000, 1600, ContiguousAudio::Placement{.time = 100000}},
        {"a 100 ms gap is filled with silence", 180000, 1600,
         ContiguousAudio::Placement{.time = 120000, .silenceFrames = 4800}},
        {"an overlap loses its front", 190000, 1600, ContiguousAudio::Placement{.time = 200000, .skipFrames = 800}},
        {"a stretch wholly inside the track is dropped", 150000, 1600, std::nullopt},
        {"the track goes on where it stands", 210000, 1600, ContiguousAudio::Placement{.time = 210000}},
    };
    ContiguousAudio track;
    for (const auto& c : cases) {
        const auto placement = track.place(c.time, c.frames);
        ASSERT_EQ(placement.has_value(), c.placement.has_value()) << c.name;
        if (placement) {
            EXPECT_EQ(placement->time, c.placement->time) << c.name;
            EXPECT_EQ(placement->silenceFrames, c.placement->silenceFrames) << c.name;
            EXPECT_EQ(placement->skipFrames, c.placement->skipFrames) << c.name;
        }
    }
}

TEST(RecordingTimelineTest, StandsStillWhilePausedAndLeavesThePauseOut)
{
    RecordingTimeline timeline;
    EXPECT_EQ(timeline.time(500), 0);
    timeline.pause(500); // nothing to pause before the first frame
    EXPECT_FALSE(timeline.pausedAt);
    timeline.start = 1000;
    EXPECT_EQ(timeline.time(4000), 3000);
    timeline.pause(4000);
    timeline.pause(6000); // a second pause keeps the first moment
    EXPECT_EQ(timeline.time(9000), 3000);
    timeline.resume(14000);
    EXPECT_EQ(timeline.removed, 10000);
    EXPECT_EQ(timeline.time(15000), 4000);
    EXPECT_EQ(timeline.time(0), 0); // never negative
}
