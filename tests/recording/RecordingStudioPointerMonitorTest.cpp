/*
 * Drives the pointer monitor with fake hooks and a fake scheduler and checks what reaches its
 * callbacks: normalised positions, clicks, selection gestures and cursor snapshots. Button events
 * go in through the hooks, while timed samples appear when the scheduler is advanced. An event
 * without a place of its own is taken to be where the hooks' pointer is, so a test sets that
 * location before sending. Changes of the screens are acted on only once the Qt event loop has
 * run.
 */
#include "recording/capture/RecordingStudioPointerMonitor.h"

#include "FakePointerHooks.h"
#include "FakeScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

using Type = PointerButtonEvent::Type;
using Point = RecordingStudioPointerMonitor::Point;

SystemCursorImage arrowCursor()
{
    QImage bitmap(16, 16, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(0xff000000);
    return {QSizeF(16, 16), QPointF(1, 1), {bitmap}};
}

// Records everything the monitor reports.
struct Reports {
    // A Point is optional: an empty one means that something happened, but not at a place inside
    // the recorded display.
    std::vector<Point> moves;
    std::vector<Point> clicks;
    std::vector<Point> began;
    std::vector<std::chrono::nanoseconds> ages; // of the clicks
    struct Ended {
        Point point;
        int clickCount;
        bool dragged;
    };
    std::vector<Ended> ended;
    std::vector<std::pair<Point, bool>> cursors; // point, whether a snapshot came

    // The callbacks hold a pointer to this object, so it must stay where it is for as long as the
    // monitor may call them. onMove is left unset unless asked for, which also covers a monitor
    // running without it.
    RecordingStudioPointerMonitor::Callbacks callbacks(bool withMove = false)
    {
        RecordingStudioPointerMonitor::Callbacks c;
        if (withMove)
            c.onMove = [this](Point p) { moves.push_back(p); };
        c.onClick = [this](Point p, std::chrono::nanoseconds ago) {
            clicks.push_back(p);
            ages.push_back(ago);
        };
        c.onSelectionBegan = [this](Point p, std::chrono::nanoseconds) { began.push_back(p); };
        c.onSelectionEnded = [this](Point p, int count, bool dragged, std::chrono::nanoseconds) {
            ended.push_back({p, count, dragged});
        };
        c.onCursor = [this](Point p, std::optional<RecordingStudioCursorSnapshot> s) {
            cursors.emplace_back(p, s.has_value());
        };
        return c;
    }
};

// The monitor refers to the hooks and the scheduler, and the scheduler to the clock. The order of
// declaration makes sure that these exist before the monitor is built and outlast it.
class StudioPointerMonitor : public ::testing::Test {
protected:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePointerHooks hooks;
    RecordingStudioPointerMonitor monitor{hooks, scheduler};
    Reports reports;
    const QRectF display{0, 0, 1920, 1080};

    // Without a cursor in the hooks, the samples would carry no snapshot.
    void SetUp() override { hooks.cursor = arrowCursor(); }
};

} // namespace

TEST(RecordingStudioPointerMonitorTest, NormalizesInsideTheFrameOnly)
{
    const QRectF frame(100, 50, 200, 100);
    const double nan = std::nan("");
    struct Case {
        QPointF point;
        QRectF rect;
        Point expected;
    };
    // The first row works out as (150 − 100) / 200 = 0.25 and (75 − 50) / 100 = 0.25. The lower
    // edges belong to the frame and the upper ones do not, so a result stays below 1. An empty or
    // non-finite frame yields no point instead of a division by zero.
    const Case cases[] = {
        {{150, 75}, frame, QPointF(0.25, 0.25)},
        {{100, 50}, frame, QPointF(0, 0)}, // left and bottom edges are inside
        {{300, 75}, frame, std::nullopt}, // the right edge is not
        {{150, 150}, frame, std::nullopt}, // nor the top edge
        {{99.5, 75}, frame, std::nullopt},
        {{nan, 75}, frame, std::nullopt},
        {{150, 75}, QRectF(100, 50, 0, 100), std::nullopt},
        {{150, 75}, QRectF(100, nan, 200, 100), std::nullopt},
        {{150, 75}, QRectF(100, 50, INFINITY, 100), std::nullopt},
    };
    for (const auto& c : cases) {
        const Point p = RecordingStudioPointerMonitor::normalized(c.point, c.rect);
        // Compared first and with an assertion, because the lines below dereference both values.
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.point.x() << "," << c.point.y();
        if (p) {
            EXPECT_DOUBLE_EQ(p->x(), c.expected->x());
            EXPECT_DOUBLE_EQ(p->y(), c.expected->y());
        }
    }
}

TEST_F(StudioPointerMonitor, SamplesADisplayThirtyTimesASecondAndOnlyAWholeDisplay)
{
    // On the 1920 × 1080 display this is 480 / 1920 = 0.25 and 810 / 1080 = 0.75.
    hooks.location = {480, 810};
    monitor.start(display, reports.callbacks(true));
    EXPECT_TRUE(monitor.isSampling());
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_TRUE(monitor.isObservingDisplays());
    ASSERT_EQ(reports.moves.size(), 1u) << "one tick at once";
    EXPECT_EQ(*reports.moves.front(), QPointF(0.25, 0.75));
    // The extra nanosecond keeps the thirtieth tick from being missed through rounding of the 1/30
    // second steps. With the tick made by start() that gives 31.
    scheduler.advance(1.0 + 1e-9);
    EXPECT_EQ(reports.moves.size(), 31u);
    EXPECT_EQ(reports.cursors.size(), 31u);
    EXPECT_EQ(monitor.cursorSampler().encodes(), 1) << "one shape, encoded once";

    // Outside the display: no point and no cursor sampled.
    hooks.location = {-5, 10};
    scheduler.advance(1.0 / 30);
    // The tick still reports, but with neither point nor snapshot, so the receiver learns that the
    // pointer has left.
    EXPECT_EQ(reports.cursors.back(), std::make_pair(Point(), false));

    // A frame one point smaller than the display is no display: nothing at all.
    Reports other;
    // Starting again without stop() must first take down the running monitoring, even though the
    // new frame is then rejected. That is why no hook may be left installed below.
    monitor.start(QRectF(0, 0, 1919, 1080), other.callbacks(true));
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_FALSE(monitor.isObservingDisplays());
    EXPECT_EQ(hooks.installedCount(), 0);
    hooks.send(Type::leftDown);
    scheduler.advance(1);
    EXPECT_TRUE(other.moves.empty());
    EXPECT_TRUE(other.clicks.empty());
}

TEST_F(StudioPointerMonitor, WithoutAFrameReportsClicksAndGesturesWithoutPoints)
{
    // No frame is not the same as a wrong frame: here the buttons are still monitored, only
    // without positions and without timed samples.
    monitor.start(std::nullopt, reports.callbacks(true));
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_TRUE(monitor.isMonitoring());
    hooks.send(Type::leftDown);
    hooks.send(Type::rightDown);
    ASSERT_EQ(reports.began.size(), 1u) << "a right press starts no gesture";
    EXPECT_FALSE(reports.began.front());
    // Both buttons count as clicks, although only the left one begins a selection.
    ASSERT_EQ(reports.clicks.size(), 2u);
    EXPECT_FALSE(reports.clicks[0]);
    EXPECT_FALSE(reports.clicks[1]);
    EXPECT_TRUE(reports.cursors.empty());
}

// A release counts as a drag if the pointer is at least seven points from the last left press,
// measured in a straight line. The click count is passed through and plays no part in that.
TEST_F(StudioPointerMonitor, AReleaseIsADragFromSevenPointsOn)
{
    struct Case {
        const char* name;
        std::vector<Type> presses; // before the pointer moves
        QPointF moveBy;
        int clickCount;
        bool dragged;
    };
    // "just short" moves 4.9 both ways, which is √48.02 ≈ 6.93 and under the limit although the
    // two add up to 9.8. After a right press alone there is no left press to measure from, so even
    // 20 points are no drag. In the last row the right press does not replace the left one as the
    // starting place.
    const Case cases[] = {
        {"still", {Type::leftDown}, {0, 0}, 1, false},
        {"five points", {Type::leftDown}, {5, 0}, 1, false},
        {"just short", {Type::leftDown}, {4.9, 4.9}, 1, false},
        {"seven points", {Type::leftDown}, {0, -7}, 1, true},
        {"ten points", {Type::leftDown}, {10, 0}, 1, true},
        {"a double click", {Type::leftDown}, {0, 0}, 2, false},
        {"after a right press only", {Type::rightDown}, {20, 0}, 1, false},
        {"the last left press counts", {Type::leftDown, Type::rightDown}, {8, 0}, 1, true},
    };
    for (const auto& c : cases) {
        Reports r;
        hooks.location = {500, 500};
        // Starting again replaces the callbacks of the previous row, so the reports go to this
        // row's own object.
        monitor.start(display, r.callbacks());
        for (const Type press : c.presses)
            hooks.send(press);
        // Neither press nor release carries a location here, so moving the hooks' pointer between
        // them is what makes the distance.
        hooks.location += c.moveBy;
        hooks.send(Type::leftUp, c.clickCount);
        ASSERT_EQ(r.ended.size(), 1u) << c.name;
        EXPECT_EQ(r.ended[0].dragged, c.dragged) << c.name;
        EXPECT_EQ(r.ended[0].clickCount, c.clickCount) << c.name;
        ASSERT_TRUE(r.ended[0].point) << c.name;
    }
}

// A busy main thread hears of a press late, when the pointer is halfway through the drag: the
// press is where and when the hooks saw it.
TEST_F(StudioPointerMonitor, AnEventHeardLateKeepsItsOwnPlaceAndTime)
{
    monitor.start(display, reports.callbacks());
    hooks.location = {1500, 500}; // where the drag has gone meanwhile
    PointerButtonEvent press{Type::leftDown, 1};
    press.location = {480, 810};
    // Event times are on the real steady clock, not on the fixture's fake one, so the age can only
    // be checked against bounds.
    press.time = std::chrono::steady_clock::now() - std::chrono::milliseconds(400);
    hooks.send(press);
    ASSERT_EQ(reports.began.size(), 1u);
    EXPECT_EQ(*reports.began.front(), QPointF(0.25, 0.75));
    EXPECT_EQ(*reports.clicks.front(), QPointF(0.25, 0.75));
    EXPECT_GE(reports.ages.front(), std::chrono::milliseconds(400));
    // A generous upper bound: a slow machine may add seconds, but a wrong clock or unit would be
    // far outside it.
    EXPECT_LT(reports.ages.front(), std::chrono::seconds(30));

    PointerButtonEvent release{Type::leftUp, 1};
    release.location = {960, 540};
    hooks.send(release);
    ASSERT_EQ(reports.ended.size(), 1u);
    // The release uses its own place too, 960 / 1920 and 540 / 1080, and not the pointer's at
    // (1500, 500).
    EXPECT_EQ(*reports.ended.front().point, QPointF(0.5, 0.5));
    EXPECT_TRUE(reports.ended.front().dragged) << "from the press's own place";

    // Hooks that cannot tell: the pointer as it is, and no age.
    hooks.send(Type::leftDown);
    EXPECT_EQ(*reports.clicks.back(), QPointF(1500.0 / 1920, 500.0 / 1080));
    EXPECT_EQ(reports.ages.back(), std::chrono::nanoseconds(0));
}

TEST_F(StudioPointerMonitor, APressOutsideTheDisplayIsQuietButItsReleaseIsReported)
{
    hooks.location = {400, 300};
    monitor.start(display, reports.callbacks());
    // start() has already sampled once, so later counts are compared with this number rather than
    // with zero.
    const size_t ticks = reports.cursors.size();
    hooks.send(Type::leftDown);
    ASSERT_EQ(reports.clicks.size(), 1u);
    EXPECT_EQ(*reports.began.at(0), QPointF(400.0 / 1920, 300.0 / 1080));
    // The scheduler has not been advanced, so the additional sample can only come from the press.
    EXPECT_EQ(reports.cursors.size(), ticks + 1) << "a press samples the cursor";
    hooks.send(Type::leftUp);

    // To the right of the display, which ends at x 1920.
    hooks.location = {2500, 300};
    hooks.send(Type::leftDown);
    EXPECT_EQ(reports.clicks.size(), 1u);
    EXPECT_EQ(reports.began.size(), 1u);
    hooks.location = {2510, 300};
    hooks.send(Type::leftUp);
    ASSERT_EQ(reports.ended.size(), 2u);
    EXPECT_FALSE(reports.ended[1].point);
    // Both places lie outside and have no normalised point, yet the 10 points between them are
    // over the limit of seven.
    EXPECT_TRUE(reports.ended[1].dragged) << "measured in screen points, outside too";
}

TEST_F(StudioPointerMonitor, ADisplayChangeStopsTheMonitoring)
{
    monitor.start(display, reports.callbacks(true));
    hooks.changeScreens();
    // The announcement is handled from the event loop; until then the monitor is still running.
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_FALSE(monitor.isObservingDisplays());
    const size_t moves = reports.moves.size();
    // A running monitor would add thirty samples in this second.
    scheduler.advance(1);
    hooks.send(Type::leftDown);
    EXPECT_EQ(reports.moves.size(), moves);
    EXPECT_TRUE(reports.clicks.empty());
}

// A screen change is handled later than it is announced, so it can arrive when a newer monitoring
// is already running. It must then be recognised as belonging to the earlier one, or it would stop
// the restarted take.
TEST_F(StudioPointerMonitor, AChangeAnnouncedBeforeARestartLeavesTheNewMonitoringAlone)
{
    monitor.start(display, reports.callbacks());
    hooks.changeScreens();
    monitor.start(display, reports.callbacks()); // the take's owner restarted it meanwhile
    // Delivers the announcement made before the second start().
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor.isMonitoring());
    hooks.send(Type::rightDown);
    EXPECT_EQ(reports.clicks.size(), 1u);
}

// Velmo's own windows (the dashboard with "Stop & share", the notch strip, the bubble) are left
// out of the picture, so their clicks are left out of the take: a zoom on one would show empty
// desktop.
TEST_F(StudioPointerMonitor, PressesOnVelmosOwnWindowsAreLeftOutWithTheirReleases)
{
    // Covers x from 1400 to 1800 and y from 700 to 1000, wholly inside the display, so a missing
    // report is due to the panel and not to the display's edge.
    const QRectF panel(1400, 700, 400, 300); // the dashboard, in the hooks' coordinates
    struct Case {
        const char* name;
        Type button;
        QPointF press;
        QPointF release;
        bool reported;
        // Releases reported: a right press has none of its own, so the left release stands.
        size_t ended;
    };
    // Where the press happened decides for the whole gesture: dragging off the panel stays
    // unreported, and dragging onto it is still reported. The points at 1799 and 1399 lie just
    // inside and just outside the panel's edges.
    const Case cases[] = {
        {"a click on the panel", Type::leftDown, {1500, 800}, {1500, 800}, false, 0},
        {"a right click on the panel", Type::rightDown, {1799, 999}, {1799, 999}, false, 1},
        {"a press on the panel dragged off it", Type::leftDown, {1450, 750}, {900, 400}, false, 0},
        {"a click beside the panel", Type::leftDown, {1399, 800}, {1399, 800}, true, 1},
        {"a drag from the desktop onto the panel", Type::leftDown, {900, 400}, {1500, 800}, true, 1},
    };
    for (const Case& c : cases) {
        Reports r;
        RecordingStudioPointerMonitor::Callbacks callbacks = r.callbacks();
        // Asked with the hooks' coordinates, before normalising, so it can be compared with the
        // panel directly.
        callbacks.isOwnWindow = [&](QPointF location) { return panel.contains(location); };
        monitor.start(display, callbacks);
        hooks.location = c.press;
        hooks.send(c.button);
        hooks.location = c.release;
        // A left release is sent even after the right press. No left press on the panel preceded
        // it, so it is reported, which gives that row its one ending.
        hooks.send(Type::leftUp);
        EXPECT_EQ(r.clicks.size(), c.reported ? 1u : 0u) << c.name;
        // One flag serves for both counts because the only right press in the table is an
        // unreported one; a reported right press would be a click without a beginning.
        EXPECT_EQ(r.began.size(), c.reported ? 1u : 0u) << c.name;
        EXPECT_EQ(r.ended.size(), c.ended) << c.name;
        // Stops before this row's reports go out of scope, since the callbacks write into them.
        monitor.stop();
    }

    // The next click on the desktop after one on the panel is the take's again.
    Reports r;
    RecordingStudioPointerMonitor::Callbacks callbacks = r.callbacks();
    callbacks.isOwnWindow = [&](QPointF location) { return panel.contains(location); };
    monitor.start(display, callbacks);
    hooks.location = {1500, 800};
    hooks.send(Type::leftDown);
    hooks.send(Type::leftUp);
    hooks.location = {480, 270};
    hooks.send(Type::leftDown);
    hooks.send(Type::leftUp);
    ASSERT_EQ(r.clicks.size(), 1u);
    EXPECT_EQ(*r.clicks.front(), QPointF(0.25, 0.25));
    // The release after the panel press was dropped, and that suppression ended with it, so only
    // the second release is counted.
    EXPECT_EQ(r.ended.size(), 1u);
}
