#include "DelegateFixture.h"

#include "app/OnboardingController.h"
#include "recording/views/RecordingQuitCountdown.h"
#include "store/AppStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;
using namespace velmo::test;

namespace {

using Reply = AppDelegate::TerminateReply;

class AppDelegateTest : public DelegateFixture {};

TEST_F(AppDelegateTest, LaunchFollowsHowVelmoWasStarted)
{
    struct Case {
        bool isolated;
        bool atLogin;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << "isolated " << c.isolated << ", at login " << c.atLogin);
        restart();
        delegate->finishLaunching(arguments(c.isolated, c.atLogin));
        AppCoordinator* app = delegate->coordinator();
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(delegate->store()->files().directory(), c.isolated ? isolatedFolder() : defaultFolder());
        EXPECT_EQ(app->isIsolated(), c.isolated);
        EXPECT_EQ(clipboard().isIsolated(), c.isolated);
        EXPECT_EQ(app->feature<CloudFeature>()->controller().allowsConnection(), !c.isolated);
        // These tests run from the build tree: never a place to register at login from.
        EXPECT_FALSE(app->loginItem().isAllowed());
        // A new workspace has not been through the guide: a normal start shows it.
        const bool guideShown = app->onboardingController() && app->onboardingController()->isWindowVisible();
        EXPECT_EQ(guideShown, !c.atLogin);
    }
}

TEST_F(AppDelegateTest, CloudLinkBeforeLaunchOpensOnceAfterIt)
{
    delegate->openLinks({QStringLiteral("https://example.com"), QStringLiteral("velmo://account")});
    delegate->openLinks({QStringLiteral("velmo://account/")});
    EXPECT_TRUE(delegate->hasPendingCloudLink());
    EXPECT_EQ(calls.signIns, 0);

    launch();
    EXPECT_EQ(calls.signIns, 1);
    EXPECT_FALSE(delegate->hasPendingCloudLink());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.signIns, 1);
}

TEST_F(AppDelegateTest, LinksAfterLaunchOpenTheFirstCloudSetupLink)
{
    struct Case {
        QStringList links;
        int signIns;
    };
    const Case cases[] = {
        {{"velmo://account"}, 1},
        {{"velmo://account", "VELMO://ACCOUNT/"}, 1},
        {{"https://account", "velmo://account?next", "velmo://elsewhere", "velmo://account#"}, 0},
        {{}, 0},
    };
    launch();
    for (const Case& c : cases) {
        calls.signIns = 0;
        delegate->openLinks(c.links);
        EXPECT_EQ(calls.signIns, c.signIns) << c.links.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(delegate->hasPendingCloudLink());
}

TEST_F(AppDelegateTest, ActivationRefreshesTheLoginItemOnlyAfterTheGuide)
{
    // Before the launch there is nothing to refresh or reopen.
    delegate->becameActive();
    delegate->reopen();
    launch(true);
    delegate->becameActive();
    EXPECT_EQ(calls.loginRefreshes, 0);

    delegate->store()->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    delegate->becameActive();
    EXPECT_EQ(calls.loginRefreshes, 1);
}

TEST_F(AppDelegateTest, QuitBeforeLaunchIsImmediate)
{
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    EXPECT_EQ(delegate->shouldTerminate(QuitRequest::user), Reply::now);
    delegate->requestTermination(QuitRequest::user);
    EXPECT_EQ(terminated.count(), 1);
}

TEST_F(AppDelegateTest, ReplyFollowsTheRecordingController)
{
    struct Case {
        bool draftWritable;
        bool pending;
        Reply reply;
    };
    const Case cases[] = {
        {true, false, Reply::now},
        {true, true, Reply::later},
        {false, false, Reply::cancel},
        {false, true, Reply::cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "draft writable " << c.draftWritable << ", pending " << c.pending);
        draftWritable = c.draftWritable;
        pending = c.pending;
        restart();
        launch();
        useRecordings();
        EXPECT_EQ(delegate->shouldTerminate(QuitRequest::user), c.reply);
        ASSERT_NE(recordings, nullptr);
        EXPECT_EQ(recordings->flushes, 1);
        EXPECT_EQ(recordings->finishes, c.reply == Reply::later ? 1 : 0);
        // The user's quit lets the work go on, while the countdown shows.
        EXPECT_EQ(recordings->quitNows, 0);
        const RecordingQuitCountdown* countdown = delegate->coordinator()->feature<RecordingFeature>()->quitCountdown();
        EXPECT_EQ(countdown != nullptr && countdown->isVisible(), c.reply == Reply::later);
    }
}

TEST_F(AppDelegateTest, ARunWithoutRecordingsQuitsWithoutMakingTheirController)
{
    pending = true;
    draftWritable = false;
    launch();
    EXPECT_EQ(delegate->shouldTerminate(QuitRequest::user), Reply::now);
    EXPECT_TRUE(delegate->commitData());
    EXPECT_EQ(recordings, nullptr);
}

TEST_F(AppDelegateTest, DeferredQuitEndsWhenTheRecordingsAreDone)
{
    pending = true;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination(QuitRequest::user);
    delegate->requestTermination(QuitRequest::user); // asked again while waiting: still one wait
    QCoreApplication::processEvents();
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_EQ(calls.notchHides, 0);
    EXPECT_EQ(recordings->finishes, 1);

    recordings->release();
    EXPECT_TRUE(terminated.wait(5000));
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(calls.notchHides, 1);

    // The end of the event loop asks for the shutdown again; it has happened.
    delegate->willTerminate();
    delegate->requestTermination(QuitRequest::user);
    EXPECT_EQ(calls.notchHides, 1);
    EXPECT_EQ(terminated.count(), 1);
}

TEST_F(AppDelegateTest, WorkAlreadyDoneStillEndsADeferredQuit)
{
    pending = true;
    finishesAtOnce = true;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination(QuitRequest::user);
    EXPECT_TRUE(terminated.wait(5000));
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(calls.notchHides, 1);
}

TEST_F(AppDelegateTest, CancelledQuitKeepsVelmoRunning)
{
    draftWritable = false;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination(QuitRequest::user);
    QCoreApplication::processEvents();
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_EQ(calls.notchHides, 0);

    // Once the draft can be written, the next request quits.
    recordings->draftWritable = true;
    delegate->requestTermination(QuitRequest::user);
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(calls.notchHides, 1);
}

// A signal or the session's end waits for no upload: the work stops at once, and whatever it
// still does at the limit is left as a kill would leave it, with the workspace saved.
TEST_F(AppDelegateTest, ASystemQuitStopsTheWorkAndWaitsAtMostItsLimit)
{
    pending = true;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination(QuitRequest::system);
    EXPECT_EQ(recordings->finishes, 1);
    EXPECT_EQ(recordings->quitNows, 1);
    EXPECT_EQ(delegate->coordinator()->feature<RecordingFeature>()->quitCountdown(), nullptr);
    EXPECT_EQ(terminated.count(), 0);
    // The fake's work never ends by itself.
    EXPECT_TRUE(terminated.wait(AppDelegate::systemQuitLimitMs + 5000));
    EXPECT_EQ(calls.notchHides, 1);
    delegate->requestTermination(QuitRequest::system);
    EXPECT_EQ(terminated.count(), 1);
    recordings->release();
    QTest::qWait(10);
}

// The Quit command waits for the upload with its countdown; a signal meanwhile (a logout while
// the countdown shows) stops the work at once, and the quit ends when it has.
TEST_F(AppDelegateTest, ASignalDuringTheQuitCommandsCountdownStopsTheWork)
{
    pending = true;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination(QuitRequest::user);
    EXPECT_EQ(recordings->quitNows, 0);
    RecordingFeature* feature = delegate->coordinator()->feature<RecordingFeature>();
    ASSERT_NE(feature->quitCountdown(), nullptr);
    EXPECT_TRUE(feature->quitCountdown()->isVisible());

    delegate->requestTermination(QuitRequest::system);
    EXPECT_EQ(recordings->quitNows, 1);
    EXPECT_EQ(recordings->finishes, 1);
    recordings->release();
    EXPECT_TRUE(terminated.wait(5000));
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(feature->quitCountdown(), nullptr);
}

} // namespace
