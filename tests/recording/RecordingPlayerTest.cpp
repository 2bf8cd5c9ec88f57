// The program's player: the engine's callbacks from its threads arrive on the main thread,
// pictures are coalesced, an engine is made only when something is opened and is joined on
// quitting; and the capture module's real engine, opened as the program opens it.
#include "recording/RecordingPlayer.h"
#include "recording/RecordingCaptureModule.h"
#include "recording/RecordingMediaServices.h"

#include "IndexedMovie.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace velmo;
using namespace velmo::test;

namespace {

// An engine that reports what the test makes it report, from a thread of its own.
struct FakePlayerEngine final : RecordingPlayerEngine {
    // `destroyed` points to a flag in the fixture, which outlives the engine, so a test can ask
    // about the engine after it is gone.
    explicit FakePlayerEngine(Events given, bool* destroyed) : events(std::move(given)), destroyed(destroyed) {}
    ~FakePlayerEngine() override { *destroyed = true; }

    void openMovie(const QString& path, const QString&) override
    {
        calls.push_back(QStringLiteral("open ") + path);
        if (duringOpen)
            fromItsThread(duringOpen);
    }
    // The start time is part of the entry: a project in "/recordings/take.studio" opened at 2.5 is
    // logged as "studio /recordings/take.studio at 2.5".
    void openStudio(const RecordingStudioProjectText& project, double seconds) override
    {
        calls.push_back(QStringLiteral("studio %1 at %2").arg(project.directory).arg(seconds));
    }
    void close() override { calls.push_back(QStringLiteral("close")); }
    void play() override { calls.push_back(QStringLiteral("play")); }
    void pause() override { calls.push_back(QStringLiteral("pause")); }
    void seek(double seconds) override { calls.push_back(QStringLiteral("seek %1").arg(seconds)); }

    // Runs `report` on another thread and waits for it.
    template <class Report>
    void fromItsThread(Report report)
    {
        // Capturing by reference is fine because the thread is joined before `report` goes out of
        // scope. On return the callbacks have been made, but nothing has been delivered on the
        // main thread.
        std::thread([&] { report(events); }).join();
    }

    Events events;
    bool* destroyed;
    QStringList calls;
    // Reports from the engine's thread before `openMovie` returns, as a file that is missing
    // fails at once.
    std::function<void(const Events&)> duringOpen;
};

// Supplies players with fake engines and records how many were made, which is the newest, and
// whether one was destroyed.
class RecordingPlayerTest : public ::testing::Test {
protected:
    // The returned maker keeps a pointer to the fixture, so a player using it must not outlive the
    // test. The players here are locals of the test bodies, which end first.
    RecordingPlayer::EngineMaker maker()
    {
        return [this](RecordingPlayerEngine::Events events) {
            auto made = std::make_unique<FakePlayerEngine>(std::move(events), &destroyed);
            engine = made.get();
            ++made_;
            return made;
        };
    }

    // Null until a player first opens something, which the tests use to see that no engine is made
    // early. It dangles once the player has destroyed the engine.
    FakePlayerEngine* engine = nullptr;
    int made_ = 0;
    bool destroyed = false;
};

} // namespace

TEST_F(RecordingPlayerTest, TheEnginesReportsReachTheMainThreadInOrder)
{
    RecordingPlayer player(maker());
    EXPECT_FALSE(player.hasEngine());
    player.play(); // nothing to play yet
    EXPECT_EQ(made_, 0);

    // The first open is what makes the engine; creating the player and asking it to play did not.
    player.openMovie(QStringLiteral("/recordings/take.mov"), QStringLiteral("This recording couldn’t play."));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->calls, QStringList{QStringLiteral("open /recordings/take.mov")});
    player.play(); // not ready: the engine is not asked
    player.seek(3);
    EXPECT_EQ(engine->calls.size(), 1);

    QThread* main = QThread::currentThread();
    bool allOnMain = true;
    // Once a signal has arrived on a wrong thread the flag stays false, so a single stray one is
    // enough to fail the check below.
    const auto onMain = [&] { allOnMain = allOnMain && QThread::currentThread() == main; };
    // Connected without a receiver object, the lambda runs in whichever thread emits the signal.
    // With a receiver, Qt could queue the call to the main thread and hide a wrong emission.
    QObject::connect(&player, &RecordingPlayer::statusChanged, onMain);
    QObject::connect(&player, &RecordingPlayer::timeChanged, onMain);
    QObject::connect(&player, &RecordingPlayer::playingChanged, onMain);
    QSignalSpy status(&player, &RecordingPlayer::statusChanged);
    QSignalSpy playing(&player, &RecordingPlayer::playingChanged);
    QSignalSpy times(&player, &RecordingPlayer::timeChanged);
    engine->fromItsThread([](const RecordingPlayerEngine::Events& e) {
        e.status(RecordingPlayerEngine::Status::ready, {}, 12.5);
        e.playing(true);
        e.time(0.1);
        e.time(0.2);
    });
    EXPECT_EQ(status.count(), 0) << "nothing arrives before the main thread's loop turns";
    // The second time is the last report sent. As reports keep their order, the status and playing
    // changes have arrived by then too, and the checks below need no waits of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.count() == 2; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(player.status(), RecordingPlayer::Status::ready);
    EXPECT_EQ(player.duration(), 12.5);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0.2);
    EXPECT_EQ(playing.count(), 1);

    player.seek(3);
    player.pause();
    // The log is compared from index 1 to leave out the open. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(engine->calls.mid(1), (QStringList{QStringLiteral("seek 3"), QStringLiteral("pause")}));

    // A picture burst faster than the main thread shows it: the newest is shown, the rest skipped.
    QSignalSpy frames(&player, &RecordingPlayer::frameReady);
    // Each picture is filled with a colour that encodes its index, 0 to 49, so the one that is
    // finally shown can be told from the rest.
    engine->fromItsThread([](const RecordingPlayerEngine::Events& e) {
        for (int i = 0; i < 50; ++i) {
            QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
            picture.fill(indexColour(i));
            e.frame(picture, i / 30.0);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > 0; }));
    // Another turn of the loop takes in whatever the burst left queued, so the counts below are
    // final.
    QCoreApplication::processEvents();
    EXPECT_LT(frames.count(), 50);
    // Skipping may drop pictures in between but never the last one, or the player would be left
    // showing an outdated picture.
    EXPECT_EQ(frameIndex(player.frame()), 49);

    // A failed item says why.
    player.openMovie(QStringLiteral("/recordings/gone.mov"), QStringLiteral("This recording couldn’t play."));
    // Opening resets the status and clears the picture at once, before the engine has said
    // anything about the new item.
    EXPECT_EQ(player.status(), RecordingPlayer::Status::unknown);
    EXPECT_TRUE(player.frame().isNull());
    engine->fromItsThread([](const RecordingPlayerEngine::Events& e) {
        e.status(RecordingPlayerEngine::Status::failed, QStringLiteral("This recording couldn’t play."), 0);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.status() == RecordingPlayer::Status::failed; }));
    EXPECT_EQ(player.error(), QStringLiteral("This recording couldn’t play."));
    EXPECT_EQ(made_, 1) << "one engine serves every item";
}

TEST_F(RecordingPlayerTest, AnItemThatReportsBeforeItsOpenReturnsIsHeardAndAnOlderOneIsNot)
{
    RecordingPlayer player(maker());
    player.openMovie(QStringLiteral("/recordings/first.mov"), QStringLiteral("This recording couldn’t play."));
    ASSERT_NE(engine, nullptr);
    // The second item fails at once, while its open is still running; the first item's
    // readiness, told a moment before the second open took over, arrives after that.
    engine->duringOpen = [](const RecordingPlayerEngine::Events& e) {
        // Items are numbered from 1 in the order they are opened, so 1 is first.mov and 2 is
        // gone.mov. The player has to drop the first report and take the second, although
        // `openMovie` has not returned yet.
        e.itemStatus(1, RecordingPlayerEngine::Status::ready, {}, 4);
        e.itemStatus(2, RecordingPlayerEngine::Status::failed, QStringLiteral("This recording couldn’t play."), 0);
    };
    player.openMovie(QStringLiteral("/recordings/gone.mov"), QStringLiteral("This recording couldn’t play."));
    // The second open reset the status to unknown, so leaving that value means a report was
    // accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.status() != RecordingPlayer::Status::unknown; }));
    EXPECT_EQ(player.status(), RecordingPlayer::Status::failed);
    EXPECT_EQ(player.error(), QStringLiteral("This recording couldn’t play."));

    // A close counts as an item: a late report of the failed one changes nothing.
    engine->duringOpen = nullptr;
    player.close();
    // The report names item 2, but the close has already taken the next number, so it no longer
    // matches the current item.
    engine->fromItsThread([](const RecordingPlayerEngine::Events& e) {
        e.itemStatus(2, RecordingPlayerEngine::Status::failed, QStringLiteral("This recording couldn’t play."), 0);
    });
    // The reporting thread has been joined, so its report is already queued and this turn would
    // deliver it if the player accepted it.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.status(), RecordingPlayer::Status::unknown);
}

TEST_F(RecordingPlayerTest, QuittingJoinsTheEngineAndNothingArrivesAfter)
{
    RecordingPlayer player(maker());
    player.openStudio({.directory = QStringLiteral("/recordings/take.studio"), .json = "{}", .events = std::nullopt}, 2.5);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->calls, QStringList{QStringLiteral("studio /recordings/take.studio at 2.5")});
    // Copied because `shutdown` destroys the engine together with its own `events`.
    const RecordingPlayerEngine::Events events = engine->events;
    // A report still travelling when the engine goes is never delivered to a player that quit.
    std::thread([&] { events.status(RecordingPlayerEngine::Status::ready, {}, 3); }).join();
    player.shutdown();
    // The engine is gone by the time `shutdown` returns, without a turn of the event loop.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(player.hasEngine());
    QCoreApplication::processEvents();
    EXPECT_EQ(player.status(), RecordingPlayer::Status::unknown);
    // After quitting, an open makes no new engine, so the count stays at 1. It fails right away
    // instead of leaving the item waiting for a report that cannot come.
    player.openMovie(QStringLiteral("/recordings/take.mov"), QStringLiteral("This recording couldn’t play."));
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(player.status(), RecordingPlayer::Status::failed);
}

TEST_F(RecordingPlayerTest, WithoutTheModuleEveryItemFailsWithItsSentence)
{
    // Made without an engine maker, so there is nothing to ask and each open fails before it
    // returns; no event loop is needed.
    RecordingPlayer player;
    player.openMovie(QStringLiteral("/recordings/take.mov"), QStringLiteral("This recording couldn’t play."));
    EXPECT_EQ(player.status(), RecordingPlayer::Status::failed);
    EXPECT_EQ(player.error(), QStringLiteral("This recording couldn’t play."));
    // A Studio item takes no sentence from its caller, so the player supplies its own, which
    // replaces the movie's error.
    player.openStudio({});
    EXPECT_EQ(player.error(), QStringLiteral("The Studio preview needs a complete screen recording."));
}

TEST_F(RecordingPlayerTest, TheModulesEnginePlaysAMovieAndSeeksExactly)
{
    std::string error;
    const RecordingCaptureModule* module = recordingCaptureModule(&error);
    ASSERT_NE(module, nullptr) << error;
    // Declared before the player, whose maker refers to it, so the services outlive the player and
    // the engine they made for it.
    std::unique_ptr<RecordingMediaServices> services(module->makeMediaServices(1));
    ASSERT_TRUE(services);
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("take.mp4"));
    // The default movie lasts 4 seconds and its pictures are numbered 0 to 119, which makes 30 a
    // second.
    writeIndexedMovie(movie, IndexedMovie{});

    RecordingPlayer player(
        [&](RecordingPlayerEngine::Events events) { return services->makePlayer(std::move(events)); });
    player.openMovie(movie, QStringLiteral("This recording couldn’t play."));
    // The first picture appears without `play` being called: opening alone is enough to show it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.frame().isNull(); }, 30000));
    EXPECT_EQ(player.status(), RecordingPlayer::Status::ready);
    EXPECT_DOUBLE_EQ(player.duration(), 4);
    EXPECT_EQ(frameIndex(player.frame()), 0);

    // The index is the time multiplied by 30, rounded down: 2.51 gives 75.3, so 75, and 3.99 gives
    // 119.7, so 119. Times before the start show picture 0 and finite times past the end show the
    // last, 119. NaN and infinity are not usable times and go to the start, which is why infinity
    // and 1e300 differ.
    const struct {
        double seconds;
        int index;
    } seeks[] = {
        {2.51, 75}, {std::numeric_limits<double>::quiet_NaN(), 0}, {3.99, 119},
        {-3, 0},    {std::numeric_limits<double>::infinity(), 0},  {1e300, 119},
    };
    for (const auto& s : seeks) {
        // Starting elsewhere, so that the seek's own picture is awaited.
        player.seek(1);
        // One second is picture 30, which no case expects. Without this step a picture left from
        // an earlier case could satisfy the next wait before its seek had done anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameIndex(player.frame()) == 30; }, 30000));
        player.seek(s.seconds);
        // The index has to match exactly, so stopping at a nearby picture runs into the time limit
        // and fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameIndex(player.frame()) == s.index; }, 30000))
            << s.seconds << " showed " << frameIndex(player.frame());
    }

    const QString gone = folder.filePath(QStringLiteral("gone.mov"));
    // The file was never written. The same engine that has just played a movie has to report the
    // failure with the sentence given here.
    player.openMovie(gone, QStringLiteral("This recording couldn’t play."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.status() == RecordingPlayer::Status::failed; }, 30000));
    EXPECT_EQ(player.error(), QStringLiteral("This recording couldn’t play."));
    player.shutdown();
}
