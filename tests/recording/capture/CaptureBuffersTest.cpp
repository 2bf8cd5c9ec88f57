#include "recording/capture/CaptureFramePool.h"
#include "recording/capture/CaptureQueue.h"
#include "recording/capture/ContiguousAudio.h"
#include "recording/capture/RecordingTimeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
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

TEST(CaptureQueueTest, LettingGoOfWhatADoneTaskHeldKeepsNoOneFromPosting)
{
    // The last reference to a picture goes with the encoder's task, and freeing it can take
    // long (a sanitizer build recycles its freed memory then): the take's writer, posting its
    // next frame meanwhile, must not wait for that.
    struct SlowToFree {
        SlowToFree(std::shared_future<void> posted, std::promise<bool>& postedFirst)
            : posted(std::move(posted))
            , postedFirst(postedFirst)
        {}
        ~SlowToFree() { postedFirst.set_value(posted.wait_for(std::chrono::seconds(20)) == std::future_status::ready); }
        std::shared_future<void> posted;
        std::promise<bool>& postedFirst;
    };
    std::promise<void> posted;
    std::promise<bool> postedFirst;
    std::promise<void> ran;
    {
        CaptureQueue queue(RecordingClock::steady());
        auto held = std::make_shared<SlowToFree>(posted.get_future().share(), postedFirst);
        queue.post([held = std::move(held), &ran] { ran.set_value(); });
        ran.get_future().wait();
        queue.post([] {});
        posted.set_value();
    }
    EXPECT_TRUE(postedFirst.get_future().get());
}

TEST(ContiguousAudioTest, SilenceComesOnlyBeforeTheFirstStretchAndAfterAGapAndNoSampleIsDropped)
{
    // Take times at the media timescale: 1,600 frames at 48 kHz last 20,000.
    struct Case {
        const char* name;
        qint64 time;
        qsizetype frames;
        ContiguousAudio::Placement placement;
    };
    const Case cases[] = {
        {"a track starts at take time 0: silence before a first stretch at 100 ms",
         60000,
         1600,
         {.time = 0, .silenceFrames = 4800}},
        {"the next one follows on", 80000, 1600, {.time = 80000}},
        {"a stretch a little late follows on all the same", 103000, 1600, {.time = 100000}},
        {"one a little early keeps every sample", 115000, 1600, {.time = 120000}},
        {"a gap of more than 50 ms is filled with silence", 240000, 1600, {.time = 140000, .silenceFrames = 8000}},
        {"one stamped inside the track still follows on", 150000, 1600, {.time = 260000}},
    };
    ContiguousAudio track;
    for (const auto& c : cases) {
        const auto placement = track.place(c.time, c.frames);
        ASSERT_TRUE(placement) << c.name;
        EXPECT_EQ(placement->time, c.placement.time) << c.name;
        EXPECT_EQ(placement->silenceFrames, c.placement.silenceFrames) << c.name;
    }
    EXPECT_EQ(track.frames(), 4800 + 6 * 1600 + 8000);
    // The end of a take pads the track to it, once.
    const auto padding = track.padTo(300000);
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->time, 280000);
    EXPECT_EQ(padding->silenceFrames, 1600);
    EXPECT_FALSE(track.padTo(300000));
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
