/*
 * Checks how recorded events become zooms and highlights. The constants of click zooms are tested
 * straight on the click planner and the scale for selected text on its geometry helper, while the
 * choice between focus, click and selection events goes through a project's generateZooms().
 * Events come from the builders of StudioSamples.h, with times in seconds and positions as
 * fractions of the frame. Each result is reduced to a Planned value before it is compared, because
 * two zooms that say the same still differ in their identifiers.
 */
#include "StudioSamples.h"

#include "studio/RecordingStudioClickPlanner.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Kind = RecordingStudioEvent::Kind;

namespace {

// What a planned zoom says, without its fresh identifier.
struct Planned {
    double start, end, x, y, scale;
    bool automatic;
    std::optional<double> clickTime;
    // Compares the doubles exactly, so an expected value has to be written with the arithmetic
    // that gives the same bits, as in `4 + 3.6` or clickZoom().
    bool operator==(const Planned&) const = default;
};

std::vector<Planned> planned(const std::vector<RecordingStudioZoom>& zooms)
{
    std::vector<Planned> out;
    for (const auto& z : zooms)
        out.push_back({z.start, z.end, z.x, z.y, z.scale, z.automatic, z.clickTime});
    return out;
}

// GoogleTest finds this by argument-dependent lookup and prints readable zooms when a comparison
// fails. A missing click time prints as -1.
void PrintTo(const Planned& p, std::ostream* os)
{
    *os << "[" << p.start << ", " << p.end << "] at (" << p.x << ", " << p.y << ") ×" << p.scale
        << (p.automatic ? " auto" : " manual") << " click " << (p.clickTime ? *p.clickTime : -1);
}

// The zoom expected for a single click at `t`: it runs from 1.5 s before to 1.15 s after, cut to
// the take. A click at 10 gives 8.5 to 11.15, or 8.5 to 10.6 in a take of 10.6 s.
Planned clickZoom(double t, double duration = 60, StudioPoint p = {0.5, 0.5}, double scale = 1.55)
{
    return {std::max(t - 1.5, 0.0), std::min(t + 1.15, duration), p.x, p.y, scale, true, t};
}

// Runs the events through generateZooms() on a fresh project. `afterwards` decides which events
// make zooms; std::nullopt stands for a project that does not say.
RecordingStudioProject planned(std::vector<RecordingStudioEvent> events, std::optional<bool> afterwards = true,
                               double duration = 60)
{
    RecordingStudioProject p = studioProject(QStringLiteral("/tmp/p.studio"), duration);
    p.effectsAppliedAfterRecording = afterwards;
    p.events = std::move(events);
    p.generateZooms();
    return p;
}

} // namespace

TEST(RecordingStudioZoomPlanTest, ClickZoomsFollowTheirConstants)
{
    struct Case {
        const char* name;
        std::vector<RecordingStudioEvent> events;
        double duration;
        std::vector<Planned> zooms;
    };
    // The pairs sit on either side of a limit. A click at 0.64 would give a zoom of 1.79 s and
    // gets none, one at 0.65 gives 1.8 s and is kept. After the zoom ending at 11.15, a click at
    // 16.25 starts 3.6 s later and is kept; one at 16.1 starts 3.45 s later and is not.
    const std::vector<Case> cases = {
        {"too early", {click(0.64)}, 60, {}},
        {"earliest", {click(0.65)}, 60, {clickZoom(0.65)}},
        {"at the take's end", {click(10)}, 10, {}},
        {"held to the take's end", {click(10)}, 10.6, {clickZoom(10, 10.6)}},
        {"6.25 s later", {click(10), click(16.25)}, 60, {clickZoom(10), clickZoom(16.25)}},
        {"6.1 s later", {click(10), click(16.1)}, 60, {clickZoom(10)}},
        {"unordered", {click(16.25), click(10)}, 60, {clickZoom(10), clickZoom(16.25)}},
        {"a group of three", {click(10), click(10.3, {0.55, 0.5}), click(10.6, {0.5, 0.6})}, 60, {clickZoom(10)}},
        // The second click is too far to join; the gap rule then passes it over, and the third
        // joins no group of the first.
        {"a far click ends the group", {click(10), click(10.3, {0.7, 0.5}), click(10.5)}, 60, {clickZoom(10)}},
        {"outside the frame", {click(10, {1.2, 0.5})}, 60, {}},
        {"no duration", {click(10)}, 0, {}},
        {"a click inside a selection made 0.5 s later",
         {click(10, {0.4, 0.5}), selection(10.5, {{{0.3, 0.45}, {0.6, 0.05}}})},
         60,
         {clickZoom(10, 60, {0.4, 0.5}, RecordingStudioSelectionGeometry::zoom({{{0.3, 0.45}, {0.6, 0.05}}}))}},
        {"a selection across the frame", {click(10, {0.4, 0.5}), selection(10.5, {{{0, 0.45}, {0.99, 0.05}}})}, 60, {}},
        {"a selection too late",
         {click(10, {0.4, 0.5}), selection(11.01, {{{0, 0.45}, {0.99, 0.05}}})},
         60,
         {clickZoom(10, 60, {0.4, 0.5})}},
        // The selection grown by 0.1 on every side reaches up to 0.65.
        {"within the margin",
         {click(10, {0.4, 0.62}), selection(10, {{{0.3, 0.5}, {0.6, 0.05}}})},
         60,
         {clickZoom(10, 60, {0.4, 0.62}, RecordingStudioSelectionGeometry::zoom({{{0.3, 0.5}, {0.6, 0.05}}}))}},
        {"beyond the margin",
         {click(10, {0.4, 0.7}), selection(10, {{{0.3, 0.5}, {0.6, 0.05}}})},
         60,
         {clickZoom(10, 60, {0.4, 0.7})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planned(RecordingStudioClickPlanner::plan(c.events, c.duration)), c.zooms) << c.name;
    // The earliest click again, field by field: 0.65 - 1.5 is cut to 0 and 0.65 + 1.15 gives 1.8.
    // It also covers `holdUntil` and `textSelection`, which Planned leaves out; for a lone click
    // the hold ends at the click itself.
    const auto zoom = RecordingStudioClickPlanner::plan({click(0.65)}, 60).at(0);
    EXPECT_EQ(zoom.start, 0);
    EXPECT_DOUBLE_EQ(zoom.end, 1.8);
    EXPECT_EQ(zoom.scale, 1.55);
    EXPECT_EQ(zoom.clickTime, 0.65);
    EXPECT_EQ(zoom.holdUntil, 0.65);
    EXPECT_FALSE(zoom.textSelection);
}

TEST(RecordingStudioZoomPlanTest, ASelectionsZoomFitsItsLines)
{
    const std::pair<std::vector<StudioRect>, double> cases[] = {
        {{}, 1},
        {{{{0.1, 0.1}, {0.3, 0.05}}}, 2.2},
        {{{{0.1, 0.1}, {0.6, 0.05}}}, 0.82 / 0.62},
        {{{{0.1, 0.1}, {0.2, 0.02}}, {{0.1, 0.5}, {0.2, 0.02}}}, 0.7 / 0.44},
        {{{{0, 0}, {1, 1}}}, 1},
    };
    for (const auto& [regions, factor] : cases)
        EXPECT_DOUBLE_EQ(RecordingStudioSelectionGeometry::zoom(regions), factor) << regions.size();
}

TEST(RecordingStudioZoomPlanTest, WithEffectsAfterwardsFocusAndClicksMakeTheZooms)
{
    // The manual focus at 5 lasts until the reset at 8 and its zoom of 3 is held to 2.2; the one
    // at 30 finds no reset and runs to the take's end. The click at 8.5 would start at 7, inside
    // the first zoom. The list is left out of time order on purpose of the input: the selection at
    // 40 follows the click at 50.
    const auto p =
        planned({focus(2, StudioPoint{0.3, 0.3}, 2, true), focus(5, StudioPoint{0.2, 0.7}, 3, false),
                 studioEvent(Kind::reset, 8), click(8.5), click(20), focus(30, StudioPoint{0.5, 0.5}, 1.5, false),
                 click(50), selection(40, {{{0.1, 0.1}, {0.3, 0.05}}})});
    // Manual zooms come first and click zooms after them, so the zoom of the click at 20 stands
    // last although it is earlier than the one at 30.
    EXPECT_EQ(planned(p.zooms), (std::vector<Planned>{
                                    {5, 8, 0.2, 0.7, 2.2, false, std::nullopt},
                                    {30, 60, 0.5, 0.5, 1.5, false, std::nullopt},
                                    clickZoom(20),
                                }))
        << "the automatic focus makes nothing; the click 0.5 s after a manual zoom and the one "
           "inside a manual zoom are dropped";
    // The selection adds no zoom in this mode but still gets its highlight.
    ASSERT_EQ(p.highlights.size(), 1u);
    EXPECT_EQ(p.highlights[0].opacity, 0.8);
    EXPECT_EQ(p.highlights[0].kind, RecordingStudioHighlight::Kind::selection);

    // A click zoom that would start 1.1 s after a manual zoom ends is kept.
    EXPECT_EQ(
        planned(planned({focus(1, StudioPoint{0.5, 0.5}, 2, false), studioEvent(Kind::reset, 3), click(5.75)}).zooms)
            .size(),
        2u);
    // This click would start its zoom at 4, 1 s after the manual one ends at 3, and is dropped.
    // The click at 5.75 above starts at 4.25 and stays.
    EXPECT_EQ(
        planned(planned({focus(1, StudioPoint{0.5, 0.5}, 2, false), studioEvent(Kind::reset, 3), click(5.5)}).zooms)
            .size(),
        1u);
}

TEST(RecordingStudioZoomPlanTest, ACameraTakeGetsNoClickZooms)
{
    RecordingStudioProject p = studioProject(QStringLiteral("/tmp/c.studio"));
    p.cameraOnly = true;
    p.events = {click(5)};
    p.generateZooms();
    EXPECT_TRUE(p.zooms.empty());
}

TEST(RecordingStudioZoomPlanTest, WithoutEffectsAfterwardsFocusAndSelectionsMakeTheZooms)
{
    // Here the click at 10 makes nothing. The manual focus ends where the next focus begins, the
    // automatic one lasts 3.6 s, and the selection is centred on its line: 0.1 + 0.3 / 2 = 0.25
    // across and 0.1 + 0.05 / 2 = 0.125 down.
    const auto p = planned({focus(2, StudioPoint{0.3, 0.3}, 2, false), focus(4, StudioPoint{0.6, 0.6}, 1.2, true),
                            click(10), selection(20, {{{0.1, 0.1}, {0.3, 0.05}}}), selection(22, {})},
                           std::nullopt);
    EXPECT_EQ(planned(p.zooms), (std::vector<Planned>{
                                    {2, 4, 0.3, 0.3, 2, false, std::nullopt},
                                    {4, 4 + 3.6, 0.6, 0.6, 1.2, true, std::nullopt},
                                    {20, 22, 0.25, 0.125, 2.2, true, std::nullopt},
                                }));
    EXPECT_EQ(p.zooms[2].textSelection, true);
    ASSERT_EQ(p.highlights.size(), 1u);
    EXPECT_EQ(p.highlights[0].end, 22) << "an empty selection ends the one before";
}

TEST(RecordingStudioZoomPlanTest, ARebuildReplacesOnlyAutomaticSelectionHighlights)
{
    RecordingStudioProject p = studioProject(QStringLiteral("/tmp/h.studio"), 10);
    RecordingStudioHighlight user = highlightRegion(1, 2, 0, 0, 0.5, 0.5);
    RecordingStudioHighlight otherAutomatic = user;
    otherAutomatic.automatic = true;
    RecordingStudioHighlight oldSelection = user;
    oldSelection.automatic = true;
    oldSelection.kind = RecordingStudioHighlight::Kind::selection;
    // Only the third entry is both automatic and of the selection kind, so it alone may be
    // replaced by the rebuild.
    p.highlights = {user, otherAutomatic, oldSelection};
    auto late = selection(12, {{{0.1, 0.1}, {0.3, 0.05}}});
    p.events = {selection(3, {{{0.1, 0.1}, {0.3, 0.05}}, {{0.1, 0.2}, {0.3, 0.05}}}), late,
                focus(11, StudioPoint{0.5, 0.5}, 2, false)};
    p.events.edit()[0].backgroundLuminance = 0.9;
    p.generateZooms();
    // Two kept highlights plus one for each of the two lines selected at 3 s make four. The take
    // is 10 s long, so the selection at 12 adds none.
    ASSERT_EQ(p.highlights.size(), 4u) << "the selection after the take's end is removed";
    EXPECT_EQ(p.highlights[0], user);
    EXPECT_EQ(p.highlights[1], otherAutomatic);
    // The luminance measured with the event is handed on to the highlight made from it.
    EXPECT_EQ(p.highlights[2].backgroundLuminance, 0.9);
    EXPECT_EQ(p.highlights[3].y, 0.2);
    EXPECT_EQ(p.highlights[3].end, 3 + 3.6);
    EXPECT_TRUE(p.zooms.empty()) << "the manual focus after the end is removed";
}
