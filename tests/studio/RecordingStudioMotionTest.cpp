/*
 * Checks the cursor path and the zoom motion of the Studio against numbers worked out by hand or
 * recomputed in the test. A path is built from samples and click anchors, then read by time
 * through point() or by index through filtered(). A motion is a plain value: its fields are set
 * directly or by focus(), and pose() then says what is seen at a time. The first two helpers
 * compare points and poses to within 1e-12, and sweep() supplies a moving pointer. Each test
 * builds its own objects, so the tests share no state.
 */
#include "studio/RecordingStudioMotion.h"
#include "studio/RecordingStudioCursorPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmo;
using Sample = RecordingStudioCursorPath::Sample;
using Pose = RecordingStudioMotion::Pose;

namespace {

void expectPoint(std::optional<StudioPoint> actual, std::optional<StudioPoint> expected, const char* what)
{
    // A failed assertion leaves this helper early, so an empty `actual` is not dereferenced below;
    // the calling test itself goes on.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(actual->x, expected->x, 1e-12) << what;
        EXPECT_NEAR(actual->y, expected->y, 1e-12) << what;
    }
}

void expectPose(const Pose& actual, const Pose& expected, const char* what)
{
    EXPECT_NEAR(actual.center.x, expected.center.x, 1e-12) << what;
    EXPECT_NEAR(actual.center.y, expected.center.y, 1e-12) << what;
    EXPECT_NEAR(actual.zoom, expected.zoom, 1e-12) << what;
}

// A pointer moving right at a steady pace, sampled every 1/30 s.
std::vector<Sample> sweep(double from, double to)
{
    std::vector<Sample> samples;
    // The margin of 1e-9 keeps the last sample although the summed thirtieths carry rounding:
    // sweep(0, 2) gives 61 samples, and index 30 lies at about 1 s.
    for (double t = from; t <= to + 1e-9; t += 1.0 / 30)
        samples.push_back({t, StudioPoint{0.1 + 0.5 * t, 0.2 + 0.1 * std::sin(20 * t)}});
    return samples;
}

} // namespace

TEST(RecordingStudioMotionTest, SmootherstepClampsAndTreatsNaNAsZero)
{
    // The input is clamped to 0..1 first, so -3 gives 0 and infinity gives 1. NaN has to be caught
    // as well, or it would spread into every point and pose eased with it.
    const std::pair<double, double> cases[] = {{0, 0},       {1, 1}, {0.5, 0.5}, {-3, 0}, {7, 1}, {std::nan(""), 0},
                                               {INFINITY, 1}};
    for (const auto& [u, s] : cases)
        EXPECT_DOUBLE_EQ(smootherstep(u), s) << u;
}

TEST(RecordingStudioMotionTest, TheRawPathHoldsAQuarterSecondAndNeverBridgesALongerGap)
{
    const StudioPoint a{0.2, 0.2}, b{0.4, 0.6};
    struct Case {
        const char* what;
        std::vector<Sample> samples;
        double t;
        std::optional<StudioPoint> expected;
    };
    // The hold includes its end: a sample at 1 s still counts at 1.25 s and is gone at 1.26 s.
    // Samples 0.2 s apart are joined by a line, so 1.1 s lies halfway, at (0.3, 0.4). Samples 0.3
    // s apart are not joined, and the first is merely held. A sample outside the frame ends the
    // hold at once: at 1.15 s there is no point, though the one at 1 s is just 0.15 s old.
    const std::vector<Case> cases = {
        {"no samples", {}, 1, std::nullopt},
        {"before the first", {{1, a}}, 0.99, std::nullopt},
        {"single, held", {{1, a}}, 1.25, a},
        {"single, then gone", {{1, a}}, 1.26, std::nullopt},
        {"interpolated", {{1, a}, {1.2, b}}, 1.1, StudioPoint{0.3, 0.4}},
        {"0.3 s apart, held", {{1, a}, {1.3, b}}, 1.2, a},
        {"0.3 s apart, gone", {{1, a}, {1.3, b}}, 1.27, std::nullopt},
        {"outside the frame is a gap", {{1, a}, {1.1, StudioPoint{1.2, 0.5}}}, 1.15, std::nullopt},
        {"not a time", {{1, a}}, std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        const RecordingStudioCursorPath path(c.samples, {});
        expectPoint(path.point(c.t, false), c.expected, c.what);
        // The first and last sample of a run stay raw, so a path of one or two samples must answer
        // the same with smoothing as without.
        if (c.samples.size() < 3)
            expectPoint(path.point(c.t, true), c.expected, c.what); // nothing to smooth
    }
}

TEST(RecordingStudioMotionTest, SmoothingEasesBackToTheExactClick)
{
    auto samples = sweep(0, 2);
    std::reverse(samples.begin(), samples.end()); // the order of the input does not matter
    // Taken from the samples because a summed time need not equal 1.0 exactly. Index 30 is the
    // middle of 61, so the reversal leaves it in place.
    const double click = samples[30].time;
    const StudioPoint clicked{0.9, 0.9};
    // The second anchor lies outside the frame, at x = 1.5, and must not add a sample either: the
    // count stays 61.
    const RecordingStudioCursorPath path(samples, {{click, clicked}, {0.5, StudioPoint{1.5, 0.5}}});

    ASSERT_EQ(path.samples().size(), samples.size()) << "the anchor replaces the sample at its time";
    expectPoint(path.point(click, true), clicked, "smoothed at the click");
    expectPoint(path.point(click, false), clicked, "raw at the click");

    // Far from the click: the Gaussian average of the raw neighbours within 0.12 s.
    const auto& raw = path.samples();
    // Recomputes the filter independently. With samples 1/30 s apart, at most three neighbours on
    // each side fall within 0.12 s. Dividing by the sum of the weights keeps the result a true
    // average however many samples take part.
    const auto smoothedAt = [&](size_t j) {
        double sw = 0, sx = 0, sy = 0;
        for (const auto& s : raw) {
            if (!s.point || std::abs(s.time - raw[j].time) > 0.12)
                continue;
            const double w = std::exp(-0.5 * std::pow((s.time - raw[j].time) / 0.055, 2));
            sw += w;
            sx += w * s.point->x;
            sy += w * s.point->y;
        }
        return StudioPoint{sx / sw, sy / sw};
    };
    // The sample at 1.5 s is half a second from the click, well past the 0.12 s over which
    // smoothing is eased, so the full average is expected. The search relies on the sweep holding
    // a sample there.
    size_t far = 0;
    while (std::abs(raw[far].time - 1.5) > 1e-9)
        ++far;
    expectPoint(path.filtered()[far].point, smoothedAt(far), "fully smoothed");
    // The first and the last of the run stay raw.
    expectPoint(path.filtered().front().point, raw.front().point, "first");
    expectPoint(path.filtered().back().point, raw.back().point, "last");
    // Two samples (1/15 s) from the click, S(0.5556) of the difference remains.
    size_t near = 0;
    // An exact comparison works because `click` was copied from a sample, and the anchor keeps
    // that time.
    while (raw[near].time != click)
        ++near;
    near += 2;
    // 0.0667 / 0.12 = 0.5556, which smootherstep turns into about 0.603: the point moves that
    // share of the way from raw to fully smoothed.
    const double e = smootherstep((raw[near].time - click) / 0.12);
    const StudioPoint full = smoothedAt(near);
    expectPoint(path.filtered()[near].point,
                StudioPoint{raw[near].point->x + (full.x - raw[near].point->x) * e,
                            raw[near].point->y + (full.y - raw[near].point->y) * e},
                "eased");
}

TEST(RecordingStudioMotionTest, ASampleSixHundredthsFromAClickKeepsHalfItsSmoothing)
{
    // Samples every 0.02 s, all on a line except one bump, an anchor 0.06 s after the bump.
    std::vector<Sample> samples;
    // The bump is sample 10, at 0.2 s, and the anchor will be sample 13, at 0.26 s.
    for (int i = 0; i <= 20; ++i)
        samples.push_back({i * 0.02, StudioPoint{0.5, i == 10 ? 0.6 : 0.5}});
    // The anchor sits on a sample of the line, so the smoothing sums stay those of the free path.
    const double anchor = samples[13].time;
    const RecordingStudioCursorPath anchored(samples, {{anchor, StudioPoint{0.5, 0.5}}});
    const RecordingStudioCursorPath free(samples, {});
    const double raw = 0.6;
    // Without anchors the filter works at full strength, and the flat neighbours pull the bump
    // below 0.6.
    const double full = free.filtered()[10].point->y;
    EXPECT_LT(full, raw);
    // 0.06 / 0.12 = 0.5, the midpoint of the curve, so the anchored value lies halfway between the
    // raw and the fully smoothed one.
    const double e = smootherstep((anchor - samples[10].time) / 0.12);
    EXPECT_NEAR(e, 0.5, 1e-9);
    EXPECT_NEAR(anchored.filtered()[10].point->y, raw + (full - raw) * e, 1e-12);
}

TEST(RecordingStudioMotionTest, AnAutomaticFocusArrivesHoldsAndReturns)
{
    RecordingStudioMotion motion;
    motion.from = motion.target = Pose::full();
    // The automatic focus takes 0.8 s to arrive, rests until 13.6 s and then takes 1.1 s to
    // return. Halfway back, at 14.15 s, the eased share is 0.5, so the zoom is midway between 2
    // and 1.
    motion.focus(StudioPoint{0.5, 0.5}, 2, 10, true);
    expectPose(motion.pose(10), Pose::full(), "starts at the whole frame");
    expectPose(motion.pose(10.8), {{0.5, 0.5}, 2}, "arrives");
    expectPose(motion.pose(13.6), {{0.5, 0.5}, 2}, "holds");
    expectPose(motion.pose(14.15), {{0.5, 0.5}, 1.5}, "halfway back");
    expectPose(motion.pose(14.7), Pose::full(), "back");
    expectPose(motion.pose(NAN), Pose::full(), "not a time");
}

TEST(RecordingStudioMotionTest, FocusRequestsAreClampedAndManualOnesWin)
{
    struct Case {
        const char* what;
        std::optional<StudioPoint> point;
        double zoom;
        std::optional<double> transition;
        Pose target;
        double duration;
    };
    // At zoom 2 half of the frame is visible, so the centre must stay within 0.25..0.75 and (0.05,
    // 0.95) becomes (0.25, 0.75). Zoom is capped at 2.2 and a requested transition is brought
    // within 0.15..3 s. Without one, going in takes 0.8 s and going back 1.1 s. A point that is
    // not finite counts as no point.
    const Case cases[] = {
        {"kept inside the frame", StudioPoint{0.05, 0.95}, 2, std::nullopt, {{0.25, 0.75}, 2}, 0.8},
        {"zoom clamped", StudioPoint{0.5, 0.5}, 3, 5, {{0.5, 0.5}, 2.2}, 3},
        {"short transition", StudioPoint{0.5, 0.5}, 2, 0.1, {{0.5, 0.5}, 2}, 0.15},
        {"back to the frame", std::nullopt, 2, std::nullopt, Pose::full(), 1.1},
        {"back, quickly", std::nullopt, 2, 0.01, Pose::full(), 0.15},
        {"not finite", StudioPoint{NAN, 0.5}, 2, 9, Pose::full(), 3},
    };
    for (const auto& c : cases) {
        RecordingStudioMotion motion;
        motion.focus(c.point, c.zoom, 1, false, c.transition);
        expectPose(motion.target, c.target, c.what);
        EXPECT_DOUBLE_EQ(motion.duration, c.duration) << c.what;
        // A manual focus stays until another request; it must not schedule a return.
        EXPECT_FALSE(motion.returnAt) << c.what;
    }

    RecordingStudioMotion motion;
    motion.focus(StudioPoint{0.3, 0.3}, 2, 1, false);
    EXPECT_TRUE(motion.isManuallyFocused);
    const RecordingStudioMotion held = motion;
    motion.focus(StudioPoint{0.7, 0.7}, 2, 2, true);
    EXPECT_EQ(motion, held) << "an automatic request while a manual focus holds";
    motion.focus(StudioPoint{0.6, 0.6}, 1.5, 3, false);
    EXPECT_DOUBLE_EQ(motion.duration, 0.85) << "moving while zoomed";
    // A manual request without a point releases the manual hold, so the automatic one at 10 s is
    // accepted and returns 3.6 s later.
    motion.focus(std::nullopt, 1, 5, false);
    EXPECT_FALSE(motion.isManuallyFocused);
    motion.focus(StudioPoint{0.7, 0.7}, 2, 10, true);
    EXPECT_EQ(motion.returnAt, 13.6);

    // A transition of no length shows its start at its start and the target after.
    RecordingStudioMotion instant;
    instant.from = {{0.2, 0.2}, 1};
    instant.target = {{0.6, 0.6}, 2};
    instant.began = 4;
    instant.duration = 0;
    expectPose(instant.pose(4), instant.from, "at its start");
    expectPose(instant.pose(4.001), instant.target, "after");
}

TEST(RecordingStudioMotionTest, CropShowsThePartOfTheSourceAPoseLooksAt)
{
    const StudioRect source{{10, 20}, {1920, 1080}};
    // The visible part is the source size divided by the zoom, moved to stay inside and offset by
    // the source's origin. At zoom 4 it is 480 × 270, and the centre 0.9 is held at 0.875, so the
    // left edge is 0.75 × 1920 = 1440. A zoom below 1 shows the whole source.
    const std::pair<Pose, StudioRect> cases[] = {
        {{{0.5, 0.5}, 0.5}, source},
        {{{0.5, 0.5}, 2}, {{10 + 480, 20 + 270}, {960, 540}}},
        {{{0, 1}, 2}, {{10, 20 + 540}, {960, 540}}},
        {{{0.9, 0.1}, 4}, {{10 + 1440, 20}, {480, 270}}},
    };
    for (const auto& [pose, visible] : cases)
        EXPECT_EQ(RecordingStudioMotion::crop(source, pose), visible) << pose.zoom;
}
