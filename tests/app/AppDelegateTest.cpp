#include "DelegateFixture.h"

#include "app/OnboardingController.h"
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
    EXPECT_EQ(delegate->shouldTerminate(), Reply::now);
    delegate->requestTermination();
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
        EXPECT_EQ(delegate->shouldTerminate(), c.reply);
        ASSERT_NE(recordings, nullptr);
        EXPECT_EQ(recordings->flushes, 1);
        EXPECT_EQ(recordings->finishes, c.reply == Reply::later ? 1 : 0);
    }
}

TEST_F(AppDelegateTest, ARunWithoutRecordingsQuitsWithoutMakingTheirController)
{
    pending = true;
    draftWritable = false;
    launch();
    EXPECT_EQ(delegate->shouldTerminate(), Reply::now);
    EXPECT_TRUE(delegate->commitData());
    EXPECT_EQ(recordings, nullptr);
}

TEST_F(AppDelegateTest, DeferredQuitEndsWhenTheRecordingsAreDone)
{
    pending = true;
    launch();
    useRecordings();
    QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
    delegate->requestTermination();
    delegate->requestTermination(); // asked again while waiting: still one wait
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
    delegate->requestTermination();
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
    delegate->requestTermination();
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
    delegate->requestTermination();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_EQ(calls.notchHides, 0);

    // Once the draft can be written, the next request quits.
    recordings->draftWritable = true;
    delegate->requestTermination();
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(calls.notchHides, 1);
}

} // namespace
