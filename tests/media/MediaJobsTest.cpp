// The run's media jobs: a few at a time, the rest waiting their turn in order, cancelled by the
// take and kind they belong to, and all joined at shutdown.
#include "media/MediaJobs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

using namespace velmo;
using Ending = MediaJob::Ending;
using Kind = MediaJobKind;

namespace {

// Jobs that each run until the test lets them end (or they are cancelled), noting the order in
// which their work began.
class HeldWork {
public:
    MediaJob::Work job(int name)
    {
        return [this, name](const MediaJob::Context& context) {
            std::unique_lock lock(m_mutex);
            m_began.push_back(name);
            m_changed.notify_all();
            context.reportProgress(0.5);
            m_changed.wait(lock, context.stopToken(), [&] { return m_released.count(name) > 0; });
            if (context.stopRequested())
                throw MediaJob::Cancelled();
            context.reportProgress(1);
        };
    }
    void release(int name)
    {
        const std::lock_guard lock(m_mutex);
        m_released[name] = true;
        m_changed.notify_all();
    }
    std::vector<int> began() const
    {
        const std::lock_guard lock(m_mutex);
        return m_began;
    }
    // Waits (off the event loop) until that many works have begun.
    bool waitForBegun(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_began.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<int> m_began;
    std::map<int, bool> m_released;
};

// How each job ended, with every report checked to arrive on the main thread.
struct Endings {
    std::map<int, Ending> ended;
    std::map<int, std::vector<double>> progress;
    bool allOnMainThread = true;

    void watch(MediaJob* job, int name)
    {
        ASSERT_NE(job, nullptr);
        const auto onMain = [this] {
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        QObject::connect(job, &MediaJob::progressed, [this, name, onMain](double fraction) {
            onMain();
            progress[name].push_back(fraction);
        });
        QObject::connect(job, &MediaJob::finished, [this, name, onMain](Ending how) {
            onMain();
            ended[name] = how;
        });
    }
    bool waitFor(size_t count)
    {
        return QTest::qWaitFor([&] { return ended.size() >= count; }, 5000);
    }
};

const QUuid takeA = QUuid::createUuid();
const QUuid takeB = QUuid::createUuid();

} // namespace

TEST(MediaJobsTest, TheLimitsLeaveTwoProcessorsToTheDesktop)
{
    const struct {
        int processors;
        MediaJobs::Limits limits;
    } cases[] = {
        {1, {.running = 1, .threadsPerJob = 1}}, {2, {.running = 1, .threadsPerJob = 1}},
        {3, {.running = 1, .threadsPerJob = 1}}, {4, {.running = 2, .threadsPerJob = 1}},
        {8, {.running = 2, .threadsPerJob = 3}}, {16, {.running = 2, .threadsPerJob = 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaJobs::limitsFor(c.processors), c.limits) << c.processors << " processors";
    EXPECT_GE(MediaJobs::usableProcessors(), 1);
}

TEST(MediaJobsTest, JobsBeyondTheCapWaitAndStartInOrderAsRunningOnesEnd)
{
    MediaJobs jobs({.running = 2, .threadsPerJob = 1});
    HeldWork work;
    Endings endings;
    for (int name = 1; name <= 4; ++name)
        endings.watch(jobs.start(takeA, Kind::still, work.job(name)), name);
    ASSERT_TRUE(work.waitForBegun(2));
    EXPECT_EQ(jobs.running(), 2);
    EXPECT_EQ(jobs.count(), 4);

    // The second to end frees its slot for the third, then the first for the fourth.
    work.release(2);
    ASSERT_TRUE(endings.waitFor(1));
    ASSERT_TRUE(work.waitForBegun(3));
    work.release(1);
    ASSERT_TRUE(endings.waitFor(2));
    ASSERT_TRUE(work.waitForBegun(4));
    // The first two began together, in either order; the others in the order asked for.
    const std::vector<int> began = work.began();
    EXPECT_EQ(std::set<int>(began.begin(), began.begin() + 2), (std::set<int>{1, 2}));
    EXPECT_EQ(std::vector<int>(began.begin() + 2, began.end()), (std::vector<int>{3, 4}));
    EXPECT_EQ(jobs.running(), 2);

    QSignalSpy idle(&jobs, &MediaJobs::idle);
    work.release(3);
    work.release(4);
    ASSERT_TRUE(endings.waitFor(4));
    for (int name = 1; name <= 4; ++name) {
        EXPECT_EQ(endings.ended[name], Ending::completed) << name;
        EXPECT_EQ(endings.progress[name], (std::vector<double>{0.5, 1})) << name;
    }
    EXPECT_TRUE(endings.allOnMainThread);
    // Once the last has left, the owner says so once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.count() == 0; }, 5000));
    EXPECT_EQ(idle.count(), 1);
}

TEST(MediaJobsTest, CancellingByTakeAndKindStopsRunningJobsAndDropsWaitingOnes)
{
    MediaJobs jobs({.running = 2, .threadsPerJob = 1});
    HeldWork work;
    Endings endings;
    endings.watch(jobs.start(takeA, Kind::mp4Preparation, work.job(1)), 1); // runs
    endings.watch(jobs.start(takeB, Kind::thumbnail, work.job(2)), 2); // runs
    endings.watch(jobs.start(takeA, Kind::still, work.job(3)), 3); // waits
    endings.watch(jobs.start(takeA, Kind::thumbnail, work.job(4)), 4); // waits
    endings.watch(jobs.start(takeB, Kind::still, work.job(5)), 5); // waits
    ASSERT_TRUE(work.waitForBegun(2));
    EXPECT_TRUE(jobs.has(takeA, Kind::still));

    // One kind of one take: the waiting still goes without running or taking a slot.
    jobs.cancel(takeA, Kind::still);
    ASSERT_TRUE(endings.waitFor(1));
    EXPECT_EQ(endings.ended[3], Ending::cancelled);
    EXPECT_EQ(jobs.running(), 2);

    // Every job of a take, running or waiting; the other take's jobs go on, the next waiting
    // one taking the freed slot.
    jobs.cancel(takeA);
    ASSERT_TRUE(endings.waitFor(3));
    EXPECT_EQ(endings.ended[1], Ending::cancelled);
    EXPECT_EQ(endings.ended[4], Ending::cancelled);
    ASSERT_TRUE(work.waitForBegun(3));
    ASSERT_EQ(work.began().size(), 3u);
    EXPECT_EQ(work.began().back(), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !jobs.has(takeA); }, 5000));
    EXPECT_TRUE(jobs.has(takeB));

    work.release(2);
    work.release(5);
    ASSERT_TRUE(endings.waitFor(5));
    EXPECT_EQ(endings.ended[2], Ending::completed);
    EXPECT_EQ(endings.ended[5], Ending::completed);
    EXPECT_TRUE(endings.allOnMainThread);
}

TEST(MediaJobsTest, ShutdownCancelsAndJoinsEveryJobAndRefusesLaterOnes)
{
    MediaJobs jobs({.running = 2, .threadsPerJob = 1});
    HeldWork work;
    std::vector<QPointer<MediaJob>> started;
    for (int name = 1; name <= 3; ++name)
        started.push_back(jobs.start(takeA, Kind::studioExport, work.job(name)));
    ASSERT_TRUE(work.waitForBegun(2));

    // Without the event loop: every thread has ended when shutdown returns, and the waiting
    // job never ran.
    jobs.shutdown();
    EXPECT_EQ(jobs.count(), 0);
    EXPECT_EQ(jobs.running(), 0);
    for (const QPointer<MediaJob>& job : started)
        EXPECT_TRUE(job.isNull());
    EXPECT_EQ(work.began().size(), 2u);
    // The application is quitting: nothing new starts.
    EXPECT_EQ(jobs.start(takeA, Kind::still, [](const MediaJob::Context&) {}), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(work.began().size(), 2u);
}
