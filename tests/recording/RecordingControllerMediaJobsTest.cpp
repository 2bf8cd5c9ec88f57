// The controller's media jobs: a job running holds a quit until it ends, quitting closes the
// jobs, and a take's jobs are cancelled before its files go.
#include "RecordingTestPeers.h"
#include "recording/RecordingController.h"

#include "common/UuidText.h"
#include "media/MediaJobs.h"
#include "platform/FileSystem.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <semaphore>

using namespace velmo;
using Ending = MediaJob::Ending;

namespace {

// An engine without any capture behind it: it stops at once and reports a length of 3 seconds, so
// a take can be ended without devices.
struct StoppingEngine : RecordingEngine {
    QCoro::Task<double> stop() override { co_return 3.0; }
    void setPaused(bool) override {}
};

// Work that runs until its job is cancelled.
void untilCancelled(const MediaJob::Context& context)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The condition is always false, so only the stop request ends the wait, and nobody has to
    // notify. A stop requested before the wait began ends it at once too. A test that starts this
    // work must cancel it, or the job never ends.
    wake.wait(lock, context.stopToken(), [] { return false; });
}

class RecordingControllerMediaJobsTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordingController> make()
    {
        RecordingController::Services services;
        services.clock = &clock;
        services.scheduler = &scheduler;
        // The jobs belong to the fixture and not to the controller, so a test can start and count
        // them directly and they outlive each controller made here.
        services.mediaJobs = &jobs;
        return RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true,
                                         std::move(services));
    }
    // The coroutine holds references to the controller and the flag, so both must outlive the
    // task. The flag turns true only when the controller has finished all it does before a quit.
    static QCoro::Task<> quit(RecordingController& c, bool& done)
    {
        co_await c.finishForTermination();
        done = true;
    }
    // A take in the library with a capture file on disk.
    QUuid addTake(RecordingController& c, const std::function<void(VelmoRecording&)>& adjust = {})
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = QStringLiteral("Take");
        // The tests build this name again from the id to look for the file, so both places must
        // agree.
        entry.filename = uuidText(entry.id) + QStringLiteral(".capture.mov");
        entry.isRecoverable = true;
        // Runs after the defaults and before the entry is copied into the library, so a case can
        // override any field.
        if (adjust)
            adjust(entry);
        // The folder has to exist before the capture file can be written into it.
        FileSystem::real().makePrivateDirectory(c.library().directory());
        FileSystem::real().writeAtomically(c.library().pathOf(entry.filename), QByteArray("movie"));
        c.library().recordings.insert(c.library().recordings.begin(), entry);
        return entry.id;
    }
    // How a job ended, once it has.
    static std::shared_ptr<std::optional<Ending>> watch(MediaJob* job)
    {
        // Shared between the test and the slot, so it stays valid whichever lives longer. It is
        // empty as long as the job has not ended, which is how the tests see a job still going.
        auto ending = std::make_shared<std::optional<Ending>>();
        EXPECT_NE(job, nullptr);
        // The EXPECT above does not stop the test, so a refused job must not be connected to; its
        // ending then simply stays empty.
        if (job)
            QObject::connect(job, &MediaJob::finished, [ending](Ending how) { *ending = how; });
        return ending;
    }

    QTemporaryDir dir;
    test::FakeRecordingAccount account;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    // Two jobs at a time: the cancellation test relies on this number to keep its third job
    // waiting.
    MediaJobs jobs{{.running = 2, .threadsPerJob = 1}};
};

} // namespace

TEST_F(RecordingControllerMediaJobsTest, ARunningJobHoldsTheQuitWhichThenClosesTheJobs)
{
    auto c = make();
    EXPECT_EQ(&c->mediaJobs(), &jobs);
    EXPECT_FALSE(c->hasPendingOperation());
    // Starts at zero, so the job blocks in acquire() until the test releases it. That keeps it
    // running for certain while the quit is tried.
    std::binary_semaphore release(0);
    const auto ending = watch(c->mediaJobs().start(QUuid::createUuid(), MediaJobKind::mp4Preparation,
                                                   [&](const MediaJob::Context&) { release.acquire(); }));
    EXPECT_TRUE(c->hasPendingOperation());

    bool done = false;
    QCoro::Task<> quitting = quit(*c, done);
    // Gives the quit a chance to finish too early; without it the flag would be false merely
    // because no event had been handled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    release.release();
    QCoro::waitFor(std::move(quitting));
    EXPECT_TRUE(done);
    EXPECT_EQ(*ending, Ending::completed) << "the job finished its work rather than being cut short";
    EXPECT_FALSE(c->hasPendingOperation());
    // Null is the refusal: after the quit the jobs take no new work.
    EXPECT_EQ(jobs.start(QUuid::createUuid(), MediaJobKind::thumbnail, [](const MediaJob::Context&) {}), nullptr);
}

TEST_F(RecordingControllerMediaJobsTest, ATakesJobsAreCancelledBeforeItsFilesGo)
{
    const struct {
        const char* name;
        std::function<void(RecordingController&, const QUuid&)> remove;
        std::function<void(VelmoRecording&)> entry;
    } cases[] = {
        {"a discarded take",
         [](RecordingController& c, const QUuid& id) {
             // Puts a take under way without a real start, so that stop(true) has something to
             // discard.
             RecordingTakeTestPeer::beginTake(c.take(), id, std::make_unique<StoppingEngine>());
             QCoro::waitFor(c.stop(true));
         },
         {}},
        {"a published take's local copy",
         [](RecordingController& c, const QUuid& id) { c.library().removePublishedTemporaryFiles(id); },
         [](VelmoRecording& entry) {
             // One id serves as both the uploaded version and the shared recording, which makes
             // the entry a take whose current version is the published one.
             const QUuid version = QUuid::createUuid();
             entry.cloudPublicationConfirmed = true;
             entry.uploadVersionID = version;
             entry.sharedRecordingID = version;
             entry.localShareURL = QStringLiteral("https://velmo.app/r/1");
         }},
    };
    for (const auto& c : cases) {
        auto controller = make();
        const QUuid removed = addTake(*controller, c.entry);
        const QUuid kept = addTake(*controller);
        // This job and the kept take's fill both running places, so the third has to wait. The
        // case thus covers a job cancelled at work and one cancelled before it started.
        const auto running = watch(jobs.start(removed, MediaJobKind::still, untilCancelled));
        const auto other = watch(jobs.start(kept, MediaJobKind::thumbnail, untilCancelled));
        bool waitingRan = false;
        const auto waiting =
            watch(jobs.start(removed, MediaJobKind::thumbnail, [&](const MediaJob::Context&) { waitingRan = true; }));

        // The file must be gone as soon as this returns, while the endings of the jobs arrive
        // through the event loop and are waited for below.
        c.remove(*controller, removed);
        EXPECT_FALSE(
            QFileInfo::exists(controller->library().pathOf(uuidText(removed) + QStringLiteral(".capture.mov"))))
            << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return running->has_value() && waiting->has_value(); }, 5000)) << c.name;
        EXPECT_EQ(*running, Ending::cancelled) << c.name;
        EXPECT_EQ(*waiting, Ending::cancelled) << c.name;
        // A waiting job that is cancelled still reports its ending, but its work must never have
        // run.
        EXPECT_FALSE(waitingRan) << c.name;
        EXPECT_FALSE(other->has_value()) << c.name << ": another take's job goes on";
        EXPECT_TRUE(jobs.has(kept)) << c.name;
        // The kept job would run for ever, so it is cancelled and the jobs drained. The next case
        // shares them and needs both places free.
        jobs.cancel(kept);
        ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.count() == 0; }, 5000)) << c.name;
    }
}
