/*
 * Checks the pure geometry of the dashboard panel: its outline, its resize handles, the frames
 * that dragging gives and the place where it opens, along with the rule for its dark look. Nearly
 * every test is a table of inputs and expected numbers, and no window is opened. Two coordinate
 * systems meet here. The outline has its origin at the top with y growing downwards, while handles
 * and frames have y growing upwards, so there QRectF::bottom() is the upper edge and a fixed top
 * means that y falls as the height grows.
 */
#include "FakeScreenGeometry.h"
#include "QtPrinters.h"

#include "app/DashboardResizeGeometry.h"
#include "app/PanelPlacement.h"
#include "ui/DashboardAppearance.h"
#include "ui/DashboardOutline.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

// The points a path passes through (curve end points, not their control points).
std::vector<QPointF> onCurvePoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::CurveToElement) {
            // A cubic curve is stored as three elements: two control points, then the end point.
            // Only the third lies on the outline, so the loop reads it and skips over the other
            // two.
            const QPainterPath::Element end = path.elementAt(i + 2);
            points.emplace_back(end.x, end.y);
            i += 2;
        } else {
            points.emplace_back(e.x, e.y);
        }
    }
    return points;
}

} // namespace

TEST(DashboardOutline, ADockedOutlineFlaresFromTheFullWidthTopThroughItsShoulders)
{
    struct Case {
        double height, shoulder, radius;
    };
    // The rows fit a shoulder of 0.3 of the height up to 12 and a radius of 0.35 of the height up
    // to 26. A height of 30 gives 9 and 10.5, while 400 reaches both limits.
    const Case cases[] = {{30, 9, 10.5}, {20, 6, 7}, {400, 12, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const double W = 200, H = c.height, s = c.shoulder, r = c.radius;
        const auto points = onCurvePoints(DashboardOutline{true, false}.path(QRectF(0, 0, W, H)));
        // The walk goes clockwise from the top left. At a height of 400 the right side runs from
        // (188, 12) down to (188, 374) and the corner ends at (162, 400).
        const std::vector<QPointF> expected = {{0, 0},     {W, 0},     {W - s, s}, {W - s, H - r}, {W - s - r, H},
                                               {s + r, H}, {s, H - r}, {s, s},     {0, 0}};
        // Only the leading points are compared, so further points after the return to the start
        // are accepted.
        ASSERT_GE(points.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(points[i], expected[i]) << "point " << i;
    }
}

TEST(DashboardOutline, AFullScreenPanelIsAPlainRectangleAndAFreeOneIsRounded)
{
    const QRectF rect(0, 0, 1512, 982);
    QPainterPath plain;
    plain.addRect(rect);
    // The second flag decides alone: with it set, the outline is the same rectangle whether or not
    // the first one is.
    EXPECT_EQ(DashboardOutline({true, true}).path(rect), plain);
    EXPECT_EQ(DashboardOutline({false, true}).path(rect), plain);

    const QPainterPath rounded = DashboardOutline{false, false}.path(rect);
    EXPECT_EQ(rounded.boundingRect(), rect);
    // These two points only bracket the corner's rounding. For a circular corner, (1, 1) falls
    // outside from a radius of about 3.4 and (12, 12) stays inside up to about 41.
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
    EXPECT_TRUE(rounded.contains(QPointF(12, 12)));
}

TEST(DashboardHandleLayout, HandlesSitInsideTheShouldersBelowTheNotchBand)
{
    const DashboardHandleLayout docked = DashboardHandleLayout::compute(QSizeF(800, 400), true, false, false, 34);
    EXPECT_FALSE(docked.hidden);
    EXPECT_EQ(docked.contourRadius, 26);
    // The order is left side, right side, bottom, lower left corner, lower right corner. With
    // shoulders of 12, the sides are 400 - 34 - 26 = 340 high, the corners are 36 wide from x =
    // 12, and the bottom handle fills the 800 - 2 * 48 = 704 between them.
    const QRectF expected[] = {{12, 26, 12, 340},
                               {776, 26, 12, 340},
                               {48, 0, 704, 10},
                               {12, 0, 36, 26},
                               {752, 0, 36, 26}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(docked.handles[i].frame, expected[i]) << "handle " << i;

    // A full-screen panel has no shoulders, smaller corners and square bottom corners.
    const DashboardHandleLayout full = DashboardHandleLayout::compute(QSizeF(1512, 982), true, true, false, 38);
    EXPECT_EQ(full.contourRadius, 0);
    EXPECT_EQ(full.handles[0].frame, QRectF(0, 22, 12, 922));
    EXPECT_EQ(full.handles[2].frame, QRectF(22, 0, 1468, 10));
    EXPECT_EQ(full.handles[4].frame, QRectF(1490, 0, 22, 22));

    // A short panel keeps the top reserve of at least 12 and never a negative side handle.
    const DashboardHandleLayout low = DashboardHandleLayout::compute(QSizeF(300, 30), true, false, false, 0);
    EXPECT_EQ(low.contourRadius, 10.5);
    EXPECT_EQ(low.handles[0].frame, QRectF(9, 26, 12, 0));

    EXPECT_TRUE(DashboardHandleLayout::compute(QSizeF(800, 400), false, false, false, 34).hidden);
    EXPECT_TRUE(DashboardHandleLayout::compute(QSizeF(800, 400), true, false, true, 34).hidden);
}

TEST(DashboardResizeGeometry, CornerHandlesTakeOnlyTheBandAlongTheRoundedCorner)
{
    struct Case {
        const char* name;
        QPointF point;
        QSizeF size;
        double radius;
        bool right;
        bool hits;
    };
    // Points are measured from the corner's lower left with y upwards. The tall size exists for
    // the two points at y = 30, which would lie outside a handle only 26 high.
    const QSizeF corner(36, 26), tall(36, 40);
    const Case cases[] = {
        {"left of the handle", {-1, 5}, corner, 26, false, false},
        {"on the maximum edge", {36, 5}, corner, 26, false, false},
        {"past the rounding, low", {30, 5}, corner, 26, false, true},
        {"past the rounding, high", {30, 15}, corner, 26, false, false},
        {"above the rounding, near the side", {5, 30}, tall, 26, false, true},
        {"above the rounding, inside", {15, 30}, tall, 26, false, false},
        {"outside the outline's corner", {1, 1}, corner, 26, false, false},
        {"inside, near the curve", {10, 10}, corner, 26, false, true},
        {"inside, within reach from below", {20, 10}, corner, 26, false, true},
        {"inside, too far from the curve", {20, 15}, corner, 26, false, false},
        {"right corner, mirrored", {16, 10}, corner, 26, true, true},
        {"right corner, outside the outline", {35, 1}, corner, 26, true, false},
        {"square corner, side band", {5, 20}, corner, 0, false, true},
        {"square corner, bottom band", {20, 5}, corner, 0, false, true},
        {"square corner, inside", {20, 20}, corner, 0, false, false},
    };
    // The last argument is the band's reach of 10 inwards from the outline. With a radius of 26
    // the curve's centre is (26, 26): (20, 10) lies 17.1 from it and so 8.9 inside the curve, a
    // hit, while (20, 15) is 13.5 inside and misses. A right corner is mirrored first, so x = 16
    // in a width of 36 counts as 20.
    for (const Case& c : cases)
        EXPECT_EQ(DashboardResizeGeometry::hitsCornerBand(c.point, c.size, c.radius, c.right, 10), c.hits) << c.name;
}

TEST(DashboardResizeGeometry, ResizingIsSymmetricAboutTheCentreAndKeepsTheTopEdge)
{
    using E = DashboardResizeEdge;
    const QRectF screen(0, 0, 1512, 982);
    const QRectF docked(276, 342, 960, 640); // centred at 756, top at 982
    const QSizeF minimum(540, 280);
    struct Case {
        const char* name;
        QRectF initial;
        QPointF delta;
        DashboardResizeEdges edges;
        QRectF screen;
        QRectF expected;
    };
    // A side handle changes the width by twice its travel, because the centre stays put: 50 to the
    // right gives 960 + 100 = 1060 from x = 756 - 530 = 226. The bottom handle counts once, and y
    // is the fixed top less the new height, as in 982 - 680 = 302. The limit on width is twice the
    // distance from the centre to the nearer screen side, so a centre at 400 allows 800. The room
    // on the screen is applied after the minimum, which is why a screen 250 high beats a minimum
    // of 280.
    const Case cases[] = {
        {"right edge out", docked, {50, 0}, E::right, screen, {226, 342, 1060, 640}},
        {"left edge out", docked, {-50, 0}, E::left, screen, {226, 342, 1060, 640}},
        {"bottom edge down", docked, {0, -40}, E::bottom, screen, {276, 302, 960, 680}},
        {"bottom edge up to the minimum", docked, {0, 400}, E::bottom, screen, {276, 702, 960, 280}},
        {"lower-right corner", docked, {10, -10}, E::right | E::bottom, screen, {266, 332, 980, 650}},
        {"side handles ignore vertical travel", docked, {0, -100}, E::left, screen, docked},
        {"no wider than the screen", docked, {1000, 0}, E::right, screen, {0, 342, 1512, 640}},
        {"no wider than twice the nearer side", {100, 342, 600, 640}, {300, 0}, E::right, screen, {0, 342, 800, 640}},
        {"no taller than the room below the top", docked, {0, -1000}, E::bottom, screen, {276, 0, 960, 982}},
        {"a screen lower than the minimum wins",
         {456, 0, 600, 250},
         {0, 100},
         E::bottom,
         {0, 0, 1512, 250},
         {456, 0, 600, 250}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DashboardResizeGeometry::resizedFrame(c.initial, c.delta, c.edges, c.screen, minimum), c.expected)
            << c.name;
}

TEST(DashboardAppearance, OnlyTheBlackBackdropIsDarkAndOnlyDockedOrOnTasks)
{
    struct Case {
        AppPage page;
        bool attached;
        AppBackdrop backdrop;
        bool dark;
    };
    // The Tasks page is dark on the black backdrop even when free, the other pages only when
    // attached, and the glass backdrop is not dark even for attached Tasks.
    const Case cases[] = {
        {AppPage::tasks, false, AppBackdrop::black, true},    {AppPage::clipboard, false, AppBackdrop::black, false},
        {AppPage::history, false, AppBackdrop::black, false}, {AppPage::settings, false, AppBackdrop::black, false},
        {AppPage::clipboard, true, AppBackdrop::black, true}, {AppPage::settings, true, AppBackdrop::black, true},
        {AppPage::tasks, true, AppBackdrop::glass, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DashboardAppearance::usesDark(c.page, c.attached, c.backdrop), c.dark)
            << rawValue(c.page).toStdString() << " " << c.attached;
}

TEST(PanelPlacement, TheClipboardGrowsWithItsClipsBetweenItsBounds)
{
    struct Case {
        int clips;
        bool pinned;
        double height;
    };
    // The outer rows return in the placement tests below: an empty clipboard opens 190 high, and
    // one with 20 clips and a pinned one opens 490 high.
    const Case cases[] = {{0, false, 190}, {3, false, 208}, {5, true, 310}, {20, true, 490}};
    for (const Case& c : cases)
        EXPECT_EQ(PanelPlacement::clipboardHeight(c.clips, c.pinned), c.height) << c.clips << " clips";
    EXPECT_EQ(PanelPlacement::pageMinimumSize(AppPage::clipboard), QSizeF(340, 170));
    EXPECT_EQ(PanelPlacement::pageMinimumSize(AppPage::history), QSizeF(540, 280));
}

TEST(PanelPlacement, DashboardPagesDockUnderTheNotchAndFloatElsewhere)
{
    const ScreenDescription notch = FakeScreenGeometry::notchScreen();
    const ScreenDescription plain = FakeScreenGeometry::plainScreen();
    // A notch screen whose housing is centred at x = 400.
    ScreenDescription offCentre = notch;
    // The gap between the side areas runs from 307 to 493, so the cut-out is 186 wide like the
    // regular one and only its centre moves.
    offCentre.auxiliaryTopLeftArea = QRectF(0, 944, 307, 38);
    offCentre.auxiliaryTopRightArea = QRectF(493, 944, 1019, 38);
    ScreenDescription halfNotch = notch;
    // With one side area gone the cut-out's width cannot be worked out, so the panel is expected
    // to float even though the screen still reports a notch.
    halfNotch.auxiliaryTopRightArea.reset();

    struct Case {
        const char* name;
        AppPage page;
        std::optional<ScreenDescription> screen;
        std::optional<QSizeF> user;
        bool docked;
        QRectF frame;
        bool fills = false;
        // The stand-in housing of the notch strip on a screen without a notch.
        std::optional<QRectF> housing = {};
    };
    // Hanging from the top of the plain screen's visible frame, like the strip's.
    const QRectF housing(plain.visibleFrame.center().x() - 48, plain.visibleFrame.bottom() - 28, 96, 28);
    // Docked frames end at the screen's top, 982, and are centred on the cut-out: a width of 700
    // starts at 756 - 350 = 406. Free frames end 8 below the visible frame's top, so 1055 - 8 -
    // 640 = 407, or 8 below the housing if the panel would meet it, so 1027 - 8 - 640 = 379.
    // Beside the off-centre housing, a remembered width of 1400 is cut to 2 * 400 = 800.
    const Case cases[] = {
        {"default size, docked", AppPage::tasks, notch, {}, true, {276, 342, 960, 640}},
        {"free below the notch strip's housing",
         AppPage::tasks,
         plain,
         {},
         false,
         {480, 379, 960, 640},
         false,
         housing},
        {"free beside the housing, where it does not reach",
         AppPage::clipboard,
         plain,
         {},
         false,
         {755, 857, 410, 190},
         false,
         housing.translated(600, 0)},
        {"remembered size, docked", AppPage::history, notch, QSizeF(700, 500), true, {406, 482, 700, 500}},
        {"raised to the minimum", AppPage::tasks, notch, QSizeF(100, 100), true, {486, 702, 540, 280}},
        {"cut to twice the room beside the housing",
         AppPage::tasks,
         offCentre,
         QSizeF(1400, 600),
         true,
         {0, 382, 800, 600}},
        {"covering the screen", AppPage::tasks, notch, QSizeF(1512, 982), true, {0, 0, 1512, 982}, true},
        {"default size, free", AppPage::tasks, plain, {}, false, {480, 407, 960, 640}},
        {"remembered size, free", AppPage::settings, plain, QSizeF(700, 500), false, {610, 547, 700, 500}},
        {"a notch without both side areas", AppPage::tasks, halfNotch, {}, false, {276, 296, 960, 640}},
        {"no screen at all", AppPage::tasks, std::nullopt, {}, false, {70, 152, 960, 640}},
        {"the clipboard never docks", AppPage::clipboard, notch, {}, false, {551, 746, 410, 190}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelPlacement::Input input;
        input.page = c.page;
        input.screen = c.screen;
        input.userDashboardSize = c.user;
        input.notchHousing = c.housing;
        const PanelPlacement p = PanelPlacement::place(input);
        EXPECT_EQ(p.docked, c.docked);
        EXPECT_EQ(p.frame, c.frame);
        EXPECT_EQ(p.fillsScreen, c.fills);
        // A free panel has to report zero for both values, even on a notch screen, since nothing
        // is cut out of it there.
        EXPECT_EQ(p.notchInset, c.docked ? 38 : 0);
        EXPECT_EQ(p.notchCutoutWidth, c.docked ? 186 : 0);
        if (c.docked) {
            EXPECT_EQ(p.maximumSize, QSizeF(1512, 982));
        }
    }
}

TEST(PanelPlacement, ADockedPanelGrowsFromTheCameraHousing)
{
    PanelPlacement::Input input;
    input.screen = FakeScreenGeometry::notchScreen();
    input.screen->safeAreaTopInset = 37.4; // rounded up
    const PanelPlacement p = PanelPlacement::place(input);
    EXPECT_EQ(p.notchInset, 38);
    // The start frame is exactly the camera housing: 186 wide, beginning at (1512 - 186) / 2 =
    // 663, and as high as the rounded inset, 982 - 38 = 944.
    EXPECT_EQ(p.startFrame, QRectF(663, 944, 186, 38));
    EXPECT_EQ(p.minimumSize, QSizeF(540, 280));
    EXPECT_EQ(p.frame.height(), 640);
}

TEST(PanelPlacement, TheClipboardOpensUnderTheTrayIconInsideTheVisibleFrame)
{
    PanelPlacement::Input input;
    input.page = AppPage::clipboard;
    input.screen = FakeScreenGeometry::plainScreen();
    input.clipCount = 20;
    input.hasPinnedClip = true;
    struct Case {
        double iconX;
        double x;
    };
    // Centred under the icon, but kept 8 points inside the visible frame.
    const Case cases[] = {{1000, 795}, {1900, 1502}, {10, 8}};
    for (const Case& c : cases) {
        input.statusItemFrame = QRectF(c.iconX - 12, 1055, 24, 25);
        const PanelPlacement p = PanelPlacement::place(input);
        EXPECT_EQ(p.frame, QRectF(c.x, 557, 410, 490)) << c.iconX;
        EXPECT_EQ(p.maximumSize, QSizeF(1920, 1055));
    }

    // A tiny visible frame shrinks the panel; the default is never raised to a minimum.
    input.page = AppPage::tasks;
    // The input still carries the last tray icon from the loop, which would lie far outside the
    // tiny visible frame set next.
    input.statusItemFrame.reset();
    input.screen->visibleFrame = QRectF(0, 0, 20, 20);
    const PanelPlacement tiny = PanelPlacement::place(input);
    EXPECT_EQ(tiny.frame.size(), QSizeF(1, 1));
}

TEST(PanelPlacement, AMovedPanelKeepsItsTopLeftCornerInsideTheVisibleFrame)
{
    // Desktop coordinates, y up: a 1920 x 1055 visible frame and a 960 x 640 panel.
    const QRectF visible(0, 0, 1920, 1055);
    const QSizeF size(960, 640);
    struct Case {
        const char* name;
        QRectF current;
        QRectF expected;
    };
    // The upper edge is what stays: a panel from 200 to 700 that becomes 640 high moves to y = 60.
    // Only when that would leave the visible frame is it shifted, as with a top at 200, where y
    // would be -440 and becomes 0.
    const Case cases[] = {
        {"inside: stays", {300, 200, 800, 500}, {300, 60, 960, 640}},
        {"off the right edge", {1500, 300, 960, 640}, {960, 300, 960, 640}},
        {"off the left edge", {-200, 300, 960, 640}, {0, 300, 960, 640}},
        {"too low for the new height", {100, 0, 960, 200}, {100, 0, 960, 640}},
        {"above the top", {100, 900, 960, 640}, {100, 415, 960, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPlacement::keptInPlace(size, c.current, visible), c.expected);
    }
    // Larger than the visible frame: the top-left corner wins.
    EXPECT_EQ(PanelPlacement::keptInPlace(QSizeF(2000, 1200), QRectF(50, 50, 100, 100), visible),
              QRectF(0, -145, 2000, 1200));
}
