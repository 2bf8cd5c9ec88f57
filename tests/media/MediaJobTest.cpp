/*
 * Runs small work functions through MediaJob and checks whether each ends as completed, cancelled
 * or failed. The work runs off the main thread and speaks through its Context, while Reports
 * gathers the progressed and finished signals. A test connects Reports, starts the job and then
 * calls waitForEnd, which runs the event loop so that the signals can arrive.
 */
#include "media/MediaJob.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <vector>

using namespace velmo;
using Ending = MediaJob::Ending;

namespace {

// What a job told the main thread, and on which thread it was told.
struct Reports {
    std::vector<double> progress;
    std::optional<Ending> ending;
    bool allOnMainThread = true;

    void watch(MediaJob* job)
    {
        // Connected without a receiver object, the lambda runs in whichever thread emits the
        // signal, so the check below sees where the job really emits.
        QObject::connect(job, &MediaJob::progressed, [this](double fraction) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            progress.push_back(fraction);
        });
        QObject::connect(job, &MediaJob::finished, [this](Ending how) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            ending = how;
        });
    }
    bool waitForEnd() const
    {
        // Processes events while it waits, so reports queued for the main thread get delivered;
        // gives false if no ending comes within 5 seconds.
        return QTest::qWaitFor([this] { return ending.has_value(); }, 5000);
    }
};

// Work that runs until it is cancelled, as a capture does: it waits without spinning and
// wakes at the cancellation.
void untilCancelled(const MediaJob::Context& context)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wake-up goes back to waiting and only a stop
    // request ends it. The function then returns normally instead of throwing.
    wake.wait(lock, context.stopToken(), [] { return false; });
}

} // namespace

TEST(MediaJobTest, RunsOnItsOwnThreadAndReportsOnTheMainThread)
{
    std::atomic<bool> ranOffMainThread = false;
    MediaJob job([&](const MediaJob::Context& context) {
        ranOffMainThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        for (int step = 1; step <= 4; ++step) {
            context.throwIfStopped();
            context.reportProgress(step / 4.0);
        }
    });
    Reports reports;
    reports.watch(&job);
    job.start();
    // No events have been processed since start, so the job must still count as running even if
    // its work is already over.
    EXPECT_TRUE(job.isRunning());
    ASSERT_TRUE(reports.waitForEnd());

    EXPECT_TRUE(ranOffMainThread);
    EXPECT_TRUE(reports.allOnMainThread);
    EXPECT_EQ(reports.progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(reports.ending, Ending::completed);
    EXPECT_FALSE(job.isRunning());
    EXPECT_FALSE(job.error());
}

TEST(MediaJobTest, CancellingStopsTheWorkAtItsNextCheck)
{
    std::binary_semaphore started(0);
    std::binary_semaphore goOn(0);
    std::atomic<bool> passedTheCheck = false;
    MediaJob job([&](const MediaJob::Context& context) {
        started.release();
        goOn.acquire();
        context.throwIfStopped();
        passedTheCheck = true;
    });
    Reports reports;
    reports.watch(&job);
    job.start();
    // The cancellation must fall between the start of the work and its check: started shows that
    // the work is running, and goOn holds it until the stop has been requested.
    started.acquire();
    job.cancel();
    goOn.release();
    ASSERT_TRUE(reports.waitForEnd());
    EXPECT_FALSE(passedTheCheck);
    EXPECT_EQ(reports.ending, Ending::cancelled);

    // Work that only looks at the token and returns early also ends as cancelled, not as done.
    MediaJob waiting(untilCancelled);
    Reports waited;
    waited.watch(&waiting);
    waiting.start();
    // The work may not be waiting yet, but its wait also notices a stop requested earlier, so the
    // cancellation is not missed.
    waiting.cancel();
    ASSERT_TRUE(waited.waitForEnd());
    EXPECT_EQ(waited.ending, Ending::cancelled);

    // A job cancelled before it was started never runs, and a later start changes nothing.
    std::atomic<bool> ran = false;
    MediaJob never([&](const MediaJob::Context&) { ran = true; });
    Reports neverRan;
    neverRan.watch(&never);
    never.cancel();
    never.start();
    ASSERT_TRUE(neverRan.waitForEnd());
    EXPECT_EQ(neverRan.ending, Ending::cancelled);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(neverRan.allOnMainThread);
}

TEST(MediaJobTest, AThrowingJobReportsItsFailure)
{
    MediaJob job([](const MediaJob::Context& context) {
        context.reportProgress(0.5);
        throw std::runtime_error("the encoder refused the frame");
    });
    Reports reports;
    reports.watch(&job);
    job.start();
    ASSERT_TRUE(reports.waitForEnd());
    EXPECT_EQ(reports.ending, Ending::failed);
    EXPECT_EQ(reports.progress, std::vector<double>{0.5});
    ASSERT_TRUE(job.error());
    try {
        // Rethrowing on the main thread shows that the exception kept its type and message on the
        // way from the work.
        std::rethrow_exception(job.error());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the encoder refused the frame");
    }
}

TEST(MediaJobTest, DestroyingARunningJobCancelsAndJoinsIt)
{
    // Declared outside the block because the work still writes to it while the job is being
    // destroyed.
    std::atomic<bool> ended = false;
    {
        MediaJob job([&](const MediaJob::Context& context) {
            untilCancelled(context);
            ended = true;
        });
        job.start();
    }
    EXPECT_TRUE(ended);
    // Its reports, still queued, went with it.
    QCoreApplication::processEvents();
}
