/*
 * Sends requests to the compositor, which answers through a callback on a thread of its own, and
 * checks order, cancelling and failures. `Outcomes` gathers the results under a lock and lets the
 * test's thread wait for a number of them. Its callbacks point back at it, so a test has to see
 * its requests finished before it returns.
 */
#include "studio/RecordingStudioVideoCompositor.h"
#include "StudioPixels.h"
#include "StudioSamples.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace velmo;
using namespace velmo::test;

namespace {

using Composed = RecordingStudioVideoCompositor::Result;
using Status = Composed::Status;

constexpr int screenTrack = 1;
constexpr int cameraTrack = 2;

// What the requests of one test got back, in the order they finished.
struct Outcomes {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, Composed>> finished;

    RecordingStudioVideoCompositor::Finish collect(int request)
    {
        return [this, request](Composed result) {
            {
                // The lock is let go before notifying, so a woken waiter can take it at once.
                std::lock_guard guard(lock);
                finished.emplace_back(request, std::move(result));
            }
            changed.notify_all();
        };
    }

    // Waits until `count` requests have finished.
    void waitFor(size_t count)
    {
        std::unique_lock guard(lock);
        // The count is checked before sleeping and again after a wake-up, so results that came in
        // earlier aren't missed and a spurious wake-up doesn't end the wait.
        changed.wait(guard, [&] { return finished.size() >= count; });
    }
};

class RecordingStudioVideoCompositorTest : public ::testing::Test {
protected:
    std::shared_ptr<const RecordingStudioVideoInstruction> instruction(std::optional<int> camera = std::nullopt,
                                                                       bool frame = false)
    {
        // A call makes a new instruction object even for equal arguments, and the compositor
        // builds a renderer per object. A test that wants one renderer has to reuse the pointer.
        RecordingStudioProject p = studioProject(dir.path(), 10);
        p.width = 96;
        p.height = 54;
        p.style.frame = frame;
        p.effectsAppliedAfterRecording = false;
        return std::make_shared<RecordingStudioVideoInstruction>(p, 10, screenTrack, camera);
    }

    static RecordingStudioVideoCompositor::Request request(std::shared_ptr<const RecordingStudioVideoInstruction> i,
                                                           double time, bool camera = false)
    {
        RecordingStudioVideoCompositor::Request r{std::move(i), time, {}};
        // The screen is twice the 96 × 54 output in each direction, so composing has to scale it.
        r.sources[screenTrack] = solidImage(QSize(192, 108), QColor(200, 200, 200));
        if (camera)
            r.sources[cameraTrack] = solidImage(QSize(64, 48), Qt::red);
        return r;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RecordingStudioVideoCompositorTest, FramesAreComposedInArrivalOrderWithOneRendererPerInstruction)
{
    RecordingStudioVideoCompositor compositor;
    Outcomes outcomes;
    const auto first = instruction(cameraTrack);
    // Even requests carry a camera frame, so request 0 shows the bubble and request 1 doesn't,
    // though both share one renderer.
    for (int i = 0; i < 6; ++i)
        compositor.startRequest(request(first, i * 0.5, i % 2 == 0), outcomes.collect(i));
    outcomes.waitFor(6);
    // A seek: cancel, then new requests of the same composition keep its renderer.
    compositor.cancelAll();
    compositor.startRequest(request(first, 7), outcomes.collect(6));
    outcomes.waitFor(7);
    EXPECT_EQ(compositor.renderersBuilt(), 1);
    // An edit: a new instruction object builds a new renderer.
    compositor.startRequest(request(instruction(cameraTrack), 7), outcomes.collect(7));
    outcomes.waitFor(8);

    std::lock_guard guard(outcomes.lock);
    ASSERT_EQ(outcomes.finished.size(), 8u);
    for (size_t i = 0; i < outcomes.finished.size(); ++i) {
        EXPECT_EQ(outcomes.finished[i].first, int(i));
        EXPECT_EQ(outcomes.finished[i].second.status, Status::finished) << i;
        EXPECT_EQ(outcomes.finished[i].second.frame.size(), QSize(96, 54)) << i;
    }
    EXPECT_EQ(compositor.renderersBuilt(), 2);
    // A request with a camera frame shows the bubble; one without shows the screen alone.
    const QImage& withCamera = outcomes.finished[0].second.frame;
    const QImage& without = outcomes.finished[1].second.frame;
    EXPECT_TRUE(near(pixel(withCamera, 96 - 24 - 7, 54 - 24 - 7), Qt::red, 10));
    EXPECT_TRUE(near(pixel(without, 96 - 24 - 7, 54 - 24 - 7), QColor(200, 200, 200)));
}

TEST_F(RecordingStudioVideoCompositorTest, CancellingReturnsOnceEveryQueuedRequestHasFinishedAsCancelled)
{
    RecordingStudioVideoCompositor compositor;
    Outcomes outcomes;
    const auto composition = instruction();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first request holds the compositor's thread in its callback until told to go on.
    compositor.startRequest(request(composition, 0), [&, released](Composed result) {
        // The result is stored before `started` is set. Once the test goes on, request 0 has
        // therefore finished, and requests 1 to 3 have to queue behind the held thread.
        outcomes.collect(0)(std::move(result));
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    for (int i = 1; i <= 3; ++i)
        compositor.startRequest(request(composition, i), outcomes.collect(i));
    const quint64 before = compositor.generation();
    std::atomic<bool> returned = false;
    std::thread canceller([&] {
        compositor.cancelAll();
        returned = true;
    });
    // The generation changes once `cancelAll` is under way, so leaving this loop proves that the
    // call has begun. Without it the check below could pass merely because the canceller hadn't
    // run yet.
    while (compositor.generation() == before)
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    release.set_value();
    // After the join all four outcomes must be there without a further wait, which is the promise
    // `cancelAll` makes by returning.
    canceller.join();

    std::lock_guard guard(outcomes.lock);
    ASSERT_EQ(outcomes.finished.size(), 4u);
    EXPECT_EQ(outcomes.finished[0].second.status, Status::finished);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(outcomes.finished[size_t(i)].second.status, Status::cancelled) << i;
        EXPECT_TRUE(outcomes.finished[size_t(i)].second.frame.isNull()) << i;
    }
}

TEST_F(RecordingStudioVideoCompositorTest, ARequestWithoutItsScreenFrameFailsWithTheSentence)
{
    RecordingStudioVideoCompositor compositor;
    Outcomes outcomes;
    RecordingStudioVideoCompositor::Request missing{instruction(), 1, {}};
    // There is a source, but not for the track that the instruction names as its screen, so having
    // some picture isn't enough.
    missing.sources[cameraTrack] = solidImage(QSize(8, 8), Qt::red);
    compositor.startRequest(missing, outcomes.collect(0));
    compositor.startRequest({nullptr, 1, {}}, outcomes.collect(1));
    outcomes.waitFor(2);
    std::lock_guard guard(outcomes.lock);
    ASSERT_EQ(outcomes.finished.size(), 2u);
    for (const auto& [id, result] : outcomes.finished) {
        EXPECT_EQ(result.status, Status::failed) << id;
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->errorDescription(), QStringLiteral("The Studio preview couldn’t read a source frame."));
    }
    // Both failures are settled before a renderer is built.
    EXPECT_EQ(compositor.renderersBuilt(), 0);
}
