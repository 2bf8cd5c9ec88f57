#include "DelegateFixture.h"

#include "app/AppLifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace velmo;
using namespace velmo::test;

namespace {

class AppLifecycleTest : public DelegateFixture {};

// Every way of asking Velmo to quit from outside reaches the delegate's termination request, so
// a take still being saved holds the quit back until it is done, and what could take long stops.
TEST_F(AppLifecycleTest, QuitRequestsTakeTheTerminationPath)
{
    struct Case {
        const char* source;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"SIGHUP", [] { std::raise(SIGHUP); }},
        {"the session's end",
         [] {
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        pending = true;
        calls = {};
        restart();
        launch();
        useRecordings();
        QSignalSpy terminated(delegate.get(), &AppDelegate::terminated);
        {
            AppLifecycle lifecycle(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), *delegate);
            lifecycle.launch([] {});
            c.ask();
            // The loop is not running: the quit the delegate asks for at the end cannot end it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return recordings && recordings->finishes == 1; }, 5000));
            // Whoever asks will not wait long: the work stops at once.
            EXPECT_EQ(recordings->quitNows, 1);
            EXPECT_EQ(terminated.count(), 0);
            EXPECT_EQ(calls.notchHides, 0);

            recordings->release();
            EXPECT_TRUE(QTest::qWaitFor([&] { return terminated.count() == 1; }, 5000));
            EXPECT_EQ(calls.notchHides, 1);
        }
    }
}

// While the launch runs the event loop cannot, however long the workspace takes to load: a
// quit signal ends the process at once and cleanly instead of waiting for the loop.
TEST_F(AppLifecycleTest, QuitSignalsDuringTheLaunchEndTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                AppLifecycle lifecycle(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), *delegate);
                lifecycle.launch([&] {
                    launch();
                    std::raise(signal);
                    std::abort(); // the signal was left for the event loop
                });
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
