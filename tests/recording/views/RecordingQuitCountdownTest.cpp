// The Quit command's wait for a recording as the user meets it: a countdown they can read, and
// one way out of it however they take it (the count reaching zero, the button clicked or pressed
// by a screen reader, the window closed), which stops the wait once.
#include "recording/views/RecordingQuitCountdown.h"

#include "AccessibleAction.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QTest>

using namespace velmo;
using namespace velmo::test;

namespace {

struct Countdown {
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    int quits = 0;
    RecordingQuitCountdown window{scheduler, [this] { ++quits; }};

    QPushButton* button() const { return window.findChild<QPushButton*>(); }
};

TEST(RecordingQuitCountdown, CountsDownTheSecondsAndStopsWaitingAtZero)
{
    Countdown c;
    c.window.show();
    EXPECT_EQ(c.window.accessibleName(), RecordingQuitText::title);
    EXPECT_EQ(c.window.countdownText(), RecordingQuitText::countdown(RecordingQuitCountdown::seconds));
    ASSERT_NE(c.button(), nullptr);
    EXPECT_EQ(c.button()->text(), RecordingQuitText::quitNow);
    c.scheduler.advance(RecordingQuitCountdown::seconds - 1);
    EXPECT_EQ(c.window.countdownText(), RecordingQuitText::countdown(1));
    EXPECT_EQ(RecordingQuitText::countdown(1).left(24), QStringLiteral("Velmo quits in 1 second."));
    EXPECT_EQ(c.quits, 0);
    c.scheduler.advance(1);
    EXPECT_EQ(c.quits, 1);
    EXPECT_EQ(c.window.countdownText(), RecordingQuitText::quitting);
    EXPECT_FALSE(c.button()->isEnabled());
    c.scheduler.advance(30);
    EXPECT_EQ(c.quits, 1);
}

TEST(RecordingQuitCountdown, EveryWayOutQuitsNowOnce)
{
    const std::pair<const char*, std::function<void(Countdown&)>> ways[] = {
        {"a click", [](Countdown& c) { QTest::mouseClick(c.button(), Qt::LeftButton); }},
        {"the Return key", [](Countdown& c) { QTest::keyClick(c.button(), Qt::Key_Return); }},
        {"a screen reader's Press",
         [](Countdown& c) {
             EXPECT_TRUE(doAccessibleAction(c.button(), QAccessibleActionInterface::pressAction()));
             // The press lands a moment later, as a click does.
             QTest::qWait(50);
         }},
        {"closing the window", [](Countdown& c) { c.window.close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        Countdown c;
        c.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.window));
        c.scheduler.advance(3);
        way(c);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.quits == 1; }, 2000));
        EXPECT_EQ(c.window.remaining(), 0);
        // Nothing more comes of the count or of another press.
        c.scheduler.advance(RecordingQuitCountdown::seconds);
        QTest::mouseClick(c.button(), Qt::LeftButton);
        EXPECT_EQ(c.quits, 1);
    }
}

} // namespace
