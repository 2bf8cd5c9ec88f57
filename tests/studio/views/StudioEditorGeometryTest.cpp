// The Studio preview's mapping of clicks and drags on the picture to the frame's coordinates,
// the picture's place in the preview, and the timeline's blocks: where they stand, what they
// say and which one a click hits.
#include "studio/views/RecordingEditorGeometry.h"
#include "studio/views/StudioTimelineGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmo;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace studio_editor_geometry_test {

// NaN compares unequal even to itself, so it serves here only as an input. The expected side of
// such a case is an empty optional, an empty rectangle or finite numbers.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The view counts y downwards from the top, the frame upwards from the bottom. So x is divided by
// the width, and y becomes 1 - y / height: the view's (0, 0) is the frame's (0, 1).
TEST(RecordingEditorGeometryTest, PointsOfThePictureInFrameCoordinates)
{
    struct Case {
        const char* name;
        QPointF point;
        QSizeF size;
        // Empty means that no point can be given: a size that is not positive and finite, or a
        // point that is not finite. A finite point outside the picture is clamped instead, so y =
        // 900 of 200 gives 1 - 4.5, brought to 0.
        std::optional<StudioPoint> expected;
    };
    const Case cases[] = {
        {"centre", {200, 100}, {400, 200}, StudioPoint{0.5, 0.5}},
        {"top-left is the frame's top", {0, 0}, {400, 200}, StudioPoint{0, 1}},
        {"bottom-right", {400, 200}, {400, 200}, StudioPoint{1, 0}},
        {"outside is brought to the edges", {-50, 900}, {400, 200}, StudioPoint{0, 0}},
        {"far right and above", {1e9, -1e9}, {400, 200}, StudioPoint{1, 1}},
        {"an empty picture", {0, 0}, {0, 200}, std::nullopt},
        {"a picture without height", {10, 10}, {400, 0}, std::nullopt},
        {"a negative size", {10, 10}, {-400, 200}, std::nullopt},
        {"an infinite size", {10, 10}, {inf, 200}, std::nullopt},
        {"a size that is not a number", {10, 10}, {400, nan}, std::nullopt},
        {"a point that is not a number", {nan, 10}, {400, 200}, std::nullopt},
        {"an infinite point", {10, -inf}, {400, 200}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingEditorGeometry::point(c.point, c.size), c.expected);
    }
}

// Both ends are mapped and clamped like single points, then sorted, so the drag's direction does
// not matter. From (100, 50) to (300, 150) on 400 × 200, x and y both run from 0.25 to 0.75.
TEST(RecordingEditorGeometryTest, DragsSpanRectanglesFromTheBottomLeft)
{
    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
        QSizeF size;
        std::optional<StudioRect> expected;
    };
    // Each side must reach 0.01 of the frame after clamping. 3 of 400 points is 0.0075 and
    // refused, 1 of 100 is just enough, and 0.9 of 100 is refused although the other side is 0.5.
    const Case cases[] = {
        {"the middle half", {100, 50}, {300, 150}, {400, 200}, StudioRect{{0.25, 0.25}, {0.5, 0.5}}},
        {"dragged up and left", {300, 150}, {100, 50}, {400, 200}, StudioRect{{0.25, 0.25}, {0.5, 0.5}}},
        {"leaving the picture is clamped", {-100, -100}, {200, 100}, {400, 200}, StudioRect{{0, 0.5}, {0.5, 0.5}}},
        {"3 × 3 points of 400 × 400 is too small", {200, 200}, {203, 203}, {400, 400}, std::nullopt},
        {"a click", {20, 20}, {20, 20}, {400, 400}, std::nullopt},
        {"a hundredth wide is enough", {0, 0}, {1, 50}, {100, 100}, StudioRect{{0, 0.5}, {0.01, 0.5}}},
        {"a hundredth high is enough", {0, 0}, {50, 1}, {100, 100}, StudioRect{{0, 0.99}, {0.5, 0.01}}},
        {"thin in one direction", {0, 0}, {0.9, 50}, {100, 100}, std::nullopt},
        {"on an empty picture", {0, 0}, {50, 50}, {0, 0}, std::nullopt},
        {"an end that is not a number", {0, 0}, {nan, 50}, {100, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StudioRect> r = RecordingEditorGeometry::rectangle(c.from, c.to, c.size);
        // Stops the test on a mismatch, because the comparisons below dereference both optionals.
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            // A tolerance is needed because the flipped y brings rounding: 1 - 0.99 is not exactly
            // 0.01 in doubles.
            EXPECT_NEAR(r->minX(), c.expected->minX(), 1e-12);
            EXPECT_NEAR(r->minY(), c.expected->minY(), 1e-12);
            EXPECT_NEAR(r->size.width, c.expected->size.width, 1e-12);
            EXPECT_NEAR(r->size.height, c.expected->size.height, 1e-12);
        }
    }
}

TEST(RecordingEditorGeometryTest, ThePictureInThePreview)
{
    using RecordingEditorGeometry::aspectRatio;
    EXPECT_DOUBLE_EQ(aspectRatio(1920, 1080), 16.0 / 9.0);
    // A height below 1 counts as 1, which avoids dividing by zero; a width of 0 or less gives the
    // ratio 1.
    EXPECT_EQ(aspectRatio(1920, 1), 1920);
    EXPECT_EQ(aspectRatio(1920, 0), 1920);
    EXPECT_EQ(aspectRatio(1920, -5), 1920);
    EXPECT_EQ(aspectRatio(0, 1080), 1);
    EXPECT_EQ(aspectRatio(-1920, 1080), 1);

    using RecordingEditorGeometry::pictureRect;
    // Wider than the picture: bars left and right; taller: above and below.
    EXPECT_EQ(pictureRect({0, 0, 800, 300}, 2), QRectF(100, 0, 600, 300));
    // At ratio 2, a width of 400 leaves the picture 200 high. The spare 200 is split evenly, so y
    // is the preview's own 20 plus 100.
    EXPECT_EQ(pictureRect({10, 20, 400, 400}, 2), QRectF(10, 120, 400, 200));
    EXPECT_EQ(pictureRect({0, 0, 400, 200}, 2), QRectF(0, 0, 400, 200));
    EXPECT_EQ(pictureRect({0, 0, 0, 200}, 2), QRectF());
    EXPECT_EQ(pictureRect({0, 0, 400, 200}, nan), QRectF());
}

TEST(StudioTimelineGeometryTest, BlocksAlongTheTrack)
{
    using StudioTimelineGeometry::block;
    struct Case {
        const char* name;
        StudioTimelineEvent event;
        double duration;
        double width;
        StudioTimelineGeometry::Block expected;
    };
    // Place and width are the start and the length as shares of the take, times the track: 10 / 60
    // × 300 = 50. The width is held between 6 points and the whole track. Only the place is
    // clamped, the length keeps the unclamped start: -5 to 5 is still 10 s, so 50 points from 0.
    const Case cases[] = {
        {"an instant is 6 points wide at its place", {{}, 10, 10}, 60, 300, {50, 6}},
        {"the whole take fills the track", {{}, 0, 60}, 60, 300, {0, 300}},
        {"3 s of 60 s", {{}, 3, 6}, 60, 300, {15, 15}},
        {"longer than the take is the whole track", {{}, 0, 90}, 60, 300, {0, 300}},
        {"a reversed block is 6 points", {{}, 20, 10}, 60, 300, {100, 6}},
        {"near the end it reaches past the track", {{}, 55, 70}, 60, 300, {275, 300 * 15.0 / 60}},
        {"a start after the end is put at the end", {{}, 90, 95}, 60, 300, {300, 25}},
        {"a start before 0 at the start", {{}, -5, 5}, 60, 300, {0, 50}},
        {"a take of no length", {{}, 0, 0}, 0, 300, {0, 6}},
        {"a take of no length counts as 0.01 s", {{}, 0, 0.005}, 0, 300, {0, 150}},
        {"a time that is not a number", {{}, nan, 5}, 60, 300, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StudioTimelineGeometry::Block b = block(c.event, c.duration, c.width);
        // This also fails if a NaN start leaks into the result, as NaN equals no expected number.
        EXPECT_DOUBLE_EQ(b.x, c.expected.x);
        EXPECT_DOUBLE_EQ(b.width, c.expected.width);
    }
    // The lower bound keeps the division by the take's length finite.
    EXPECT_EQ(StudioTimelineGeometry::extent(0), 0.01);
    EXPECT_EQ(StudioTimelineGeometry::extent(-1), 0.01);
    EXPECT_EQ(StudioTimelineGeometry::extent(12), 12);
}

TEST(StudioTimelineGeometryTest, TooltipsAndHits)
{
    using namespace StudioTimelineGeometry;
    EXPECT_EQ(tooltip(QStringLiteral("Zoom"), {{}, 3, 6}), QStringLiteral("Zoom from 0:03 to 0:06"));
    // Seconds are cut, not rounded: 3730.9 reads as 1:02:10. The hours appear here, but not in the
    // short times above.
    EXPECT_EQ(tooltip(QStringLiteral("Highlights"), {{}, 3725, 3730.9}),
              QStringLiteral("Highlights from 1:02:05 to 1:02:10"));

    // 0–10 s, 5–30 s over it, and an instant at 50 s, in a 60 s take on 300 points.
    const std::vector<StudioTimelineEvent> events{{QUuid::createUuid(), 0, 10},
                                                  {QUuid::createUuid(), 5, 30},
                                                  {QUuid::createUuid(), 50, 50}};
    struct Case {
        double x;
        std::optional<std::size_t> expected;
    };
    // The blocks cover 0 to 50, 25 to 150 and 250 to 256. The left edge belongs to a block and the
    // right edge does not, so 150 and 256 hit nothing. Where two overlap, the later in the list
    // wins: 25 and 49.9 give index 1.
    const Case cases[] = {
        {0, 0},
        {20, 0},
        {25, 1},
        {49.9, 1},
        {149.9, 1},
        {150, std::nullopt},
        {250, 2},
        {255.9, 2},
        {256, std::nullopt},
        {-1, std::nullopt},
        {nan, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(hit(events, 60, 300, c.x), c.expected);
    }
    EXPECT_EQ(hit({}, 60, 300, 10), std::nullopt);
}

} // namespace studio_editor_geometry_test
