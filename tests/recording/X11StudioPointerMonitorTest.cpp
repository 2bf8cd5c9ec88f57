// The Studio's pointer monitor on a real X server: clicks and drags made with XTEST, as a user's
// mouse would make them.
#include "platform/linux/X11PointerHooks.h"
#include "recording/capture/RecordingStudioPointerMonitor.h"

#include "FakeScheduler.h"
#include "PrivateXServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Another client's mouse.
class Mouse {
public:
    // Has its own connection to the server, apart from the one under test. Opening may fail and
    // leave null, so isOpen() must be checked before the pointer is moved or a button pressed.
    explicit Mouse(const QByteArray& display) : m_display(XOpenDisplay(display.constData())) {}
    ~Mouse()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    // Screen -1 means the one the pointer is on. XSync returns once the server has handled the
    // request, so moves and presses take effect in the order the test makes them.
    void moveTo(int x, int y) { XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime), XSync(m_display, False); }
    void button(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(m_display, button, down, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// Runs the event loop in slices of up to 20 ms until the condition holds, giving up after ten
// seconds. The condition is tested first, so one that already holds returns true without running
// any event.
bool processEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class X11StudioPointerMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so no test meets null hooks or a
        // null mouse.
        if (!server.start(QStringLiteral("1920x1080")))
            GTEST_SKIP() << "needs Xvfb";
        hooks = std::make_unique<X11PointerHooks>(server.name(), [] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; });
        ASSERT_TRUE(hooks->isActive());
        mouse = std::make_unique<Mouse>(server.name());
        ASSERT_TRUE(mouse->isOpen());
    }

    // Declared first so that it is destroyed last: the hooks and the mouse close their connections
    // while the server still runs. The clock likewise precedes the scheduler that is built on it.
    PrivateXServer server;
    std::unique_ptr<X11PointerHooks> hooks;
    std::unique_ptr<Mouse> mouse;
    FakeClock clock;
    FakeScheduler scheduler{clock};
};

} // namespace

TEST_F(X11StudioPointerMonitorTest, AClickAndDragsOnTheDisplay)
{
    const QList<QRectF> frames = hooks->screenFrames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.front(), QRectF(0, 0, 1920, 1080));

    RecordingStudioPointerMonitor monitor(*hooks, scheduler);
    std::vector<QPointF> clicks;
    std::vector<bool> drags;
    RecordingStudioPointerMonitor::Callbacks callbacks;
    callbacks.onClick = [&](RecordingStudioPointerMonitor::Point p, std::chrono::nanoseconds) {
        // A missing point is recorded as (-1, -1), which fails the position checks below instead
        // of passing unnoticed.
        clicks.push_back(p.value_or(QPointF(-1, -1)));
    };
    callbacks.onSelectionEnded = [&](RecordingStudioPointerMonitor::Point, int, bool dragged, std::chrono::nanoseconds) {
        drags.push_back(dragged);
    };
    monitor.start(frames.front(), callbacks);
    ASSERT_TRUE(monitor.isMonitoring());

    // X counts from the top: a click a quarter across and a quarter down is three quarters up.
    mouse->moveTo(480, 270);
    mouse->button(Button1, true);
    mouse->button(Button1, false);
    // Waits for the release, the later of the two reports, so the click must have arrived by then.
    // A plain click ends a selection too, with dragged false.
    ASSERT_TRUE(processEventsUntil([&] { return drags.size() == 1; }));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NEAR(clicks[0].x(), 0.25, 0.001);
    // The tolerance is just over one pixel row, 1/1080 or about 0.0009, which leaves room for rows
    // being counted from 1079 down to 0.
    EXPECT_NEAR(clicks[0].y(), 0.75, 0.001);
    EXPECT_FALSE(drags[0]);

    struct Case {
        int distance;
        bool dragged;
    };
    // The limit for a drag lies between 5 and 10 pixels. The short move comes second, so it also
    // shows that the earlier drag is not remembered.
    for (const Case c : {Case{10, true}, Case{5, false}}) {
        drags.clear();
        mouse->moveTo(800, 600);
        mouse->button(Button1, true);
        // The release is reported once the press has been read, as a hand would take its time.
        ASSERT_TRUE(processEventsUntil([&] { return clicks.size() >= 2; }));
        mouse->moveTo(800 + c.distance, 600);
        mouse->button(Button1, false);
        ASSERT_TRUE(processEventsUntil([&] { return drags.size() == 1; })) << c.distance;
        EXPECT_EQ(drags[0], c.dragged) << c.distance << " px";
        // Back to the first click alone, so that the wait for two clicks in the next round is met
        // by a new press.
        clicks.resize(1);
    }
}

TEST_F(X11StudioPointerMonitorTest, CountsDoubleClicksAndReadsTheCursor)
{
    std::vector<PointerButtonEvent> events;
    const auto token = hooks->install(PointerHooks::EventMask(PointerHooks::leftDown | PointerHooks::leftUp),
                                      [&](const PointerButtonEvent& e) { events.push_back(e); });
    ASSERT_TRUE(token);
    mouse->moveTo(100, 100);
    for (int i = 0; i < 2; ++i) {
        mouse->button(Button1, true);
        mouse->button(Button1, false);
    }
    mouse->button(Button3, true); // not asked for
    mouse->button(Button3, false);
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 4; }));
    std::vector<int> counts;
    for (const auto& e : events)
        counts.push_back(e.clickCount);
    // A press and its release carry the same count, and the second click raises it to 2 for both.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(events[3].type, PointerButtonEvent::Type::leftUp);

    const QPointF location = hooks->mouseLocation();
    // Rows are flipped to count from the bottom: row 100 from the top of 1080 is 979.
    EXPECT_EQ(location, QPointF(100, 1080 - 1 - 100));

    const auto cursor = hooks->currentCursor();
    ASSERT_TRUE(cursor) << "Xvfb has XFixes";
    ASSERT_EQ(cursor->bitmaps.size(), 1);
    EXPECT_EQ(cursor->bitmaps.front().size(), cursor->size.toSize());
    EXPECT_GE(cursor->hotspot.x(), 0);
    EXPECT_LE(cursor->hotspot.x(), cursor->size.width());

    hooks->remove(*token);
    // Drops the four earlier events, so anything found after the removal would be a new delivery.
    events.clear();
    mouse->button(Button1, true);
    mouse->button(Button1, false);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(events.empty());
}

// A press is where the pointer was as it went down, even when the main thread hears of it only
// after the drag has moved on.
TEST_F(X11StudioPointerMonitorTest, APressHeardLateIsWhereItHappened)
{
    std::vector<PointerButtonEvent> events;
    const auto token = hooks->install(PointerHooks::EventMask(PointerHooks::leftDown | PointerHooks::leftUp),
                                      [&](const PointerButtonEvent& e) { events.push_back(e); });
    ASSERT_TRUE(token);
    mouse->moveTo(200, 300);
    mouse->button(Button1, true);
    // The main thread runs no events meanwhile, as when it is busy.
    const QDeadlineTimer deadline(10000);
    // The count rises without this thread running Qt events, so the press can be read while its
    // callback is still waiting. Moving the pointer before that would not show which position
    // belongs to the press.
    while (hooks->buttonChangesRead() < 1 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(hooks->buttonChangesRead(), 1);
    mouse->moveTo(900, 600);
    mouse->button(Button1, false);
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 2; }));
    // The press keeps row 1080 − 1 − 300 = 779 although the pointer had reached (900, 600) before
    // the callback ran.
    EXPECT_EQ(events[0].location, QPointF(200, 1080 - 1 - 300));
    EXPECT_EQ(events[1].location, QPointF(900, 1080 - 1 - 600));
    EXPECT_NE(events[0].time, std::chrono::steady_clock::time_point{});
    EXPECT_LE(events[0].time, events[1].time);
    // The callback refers to the local events vector, which goes before the fixture's hooks do.
    hooks->remove(*token);
}
