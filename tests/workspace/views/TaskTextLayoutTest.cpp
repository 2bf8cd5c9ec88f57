/*
 * Checks the arithmetic behind task rows with plain numbers: text layout, the reading of an
 * estimate, and the geometry of dragging a task. Nothing here needs a store or a widget; each call
 * gets its inputs and returns a value. Where a result depends on the font, the tests compare two
 * results or measure the text themselves instead of expecting a fixed number.
 */
#include "workspace/views/TaskTextLayout.h"
#include "workspace/EstimateEntry.h"
#include "workspace/TaskDragGeometry.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

using namespace velmo;

namespace {

TEST(TaskTextLayoutTest, RowsAreAtLeast44HighAndGrowWithTheirText)
{
    // The row adds 16 to the text height and keeps a minimum of 44: 20 + 16 = 36 becomes 44, 28 +
    // 16 is exactly 44, 28.2 rounds up to 29 and gives 45.
    EXPECT_EQ(TaskTextLayout::rowHeight(20), 44);
    EXPECT_EQ(TaskTextLayout::rowHeight(28), 44);
    EXPECT_EQ(TaskTextLayout::rowHeight(28.2), 45) << "the text height is rounded up";
    EXPECT_EQ(TaskTextLayout::rowHeight(60), 76);

    // A short title in a 500-pixel row is one line: the row keeps its minimum height.
    EXPECT_EQ(TaskTextLayout::height(QStringLiteral("Call"), 500, false), 44);
    const QString longTitle = QStringLiteral("Write the quarterly report for the board and send it to everyone "
                                             "who asked for it before the meeting on Thursday");
    const double wrapped = TaskTextLayout::height(longTitle, 300, false);
    EXPECT_GT(wrapped, 44);
    EXPECT_GT(TaskTextLayout::height(longTitle, 300, true), wrapped) << "labels leave less room for the text";
}

TEST(TaskTextLayoutTest, TheTitleWrapsInTheWidthTheButtonsLeave)
{
    // The buttons take 158 without labels and 196 with them: 300 - 158 = 142 and 300 - 196 = 104.
    // At a width of 100 nothing would be left, so the minimum of 24 applies.
    EXPECT_EQ(TaskTextLayout::textWidth(300, false), 142);
    EXPECT_EQ(TaskTextLayout::textWidth(300, true), 104);
    EXPECT_EQ(TaskTextLayout::textWidth(100, false), 24) << "never below 24";

    // The editor is as wide as the title plus 8, at least 32, never beyond the text width.
    EXPECT_EQ(TaskTextLayout::editorWidth(40.2, 500, false), 49);
    EXPECT_EQ(TaskTextLayout::editorWidth(10, 500, false), 32);
    EXPECT_EQ(TaskTextLayout::editorWidth(400, 300, false), 142);
    EXPECT_EQ(TaskTextLayout::editorWidth(400, 300, true), 104);

    const QString word = QStringLiteral("Call");
    const double natural = QFontMetricsF(TaskTextLayout::font()).horizontalAdvance(word);
    EXPECT_EQ(TaskTextLayout::editorWidth(word, 500, false), std::max(std::ceil(natural) + 8, 32.0));
}

// Blank text is a kind of its own, apart from invalid text, because emptying the field is a valid
// way to have no estimate. A number too large for an integer is invalid and does not wrap round.
TEST(EstimateEntryTest, OnlyWholeMinutesFromOneToAWeekAreTaken)
{
    struct Case {
        const char* text;
        EstimateEntry expected;
    };
    using K = EstimateEntry::Kind;
    const Case cases[] = {
        {"", {K::empty, 0}},
        {"  \n", {K::empty, 0}},
        {"45", {K::minutes, 45}},
        {" 45 ", {K::minutes, 45}},
        {"\t45\n", {K::minutes, 45}},
        {"1", {K::minutes, 1}},
        {"10080", {K::minutes, 10080}},
        {"+30", {K::minutes, 30}},
        {"0", {K::invalid, 0}},
        {"10081", {K::invalid, 0}},
        {"1.5", {K::invalid, 0}},
        {"abc", {K::invalid, 0}},
        {"-5", {K::invalid, 0}},
        {"-0", {K::invalid, 0}},
        {"+", {K::invalid, 0}},
        {"4 5", {K::invalid, 0}},
        {"99999999999999999999999", {K::invalid, 0}},
        {"٤٥", {K::invalid, 0}}, // Arabic-Indic digits are digits, but not ASCII ones
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateEntry::parse(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(EstimateEntry::invalidMessage, QStringLiteral("Enter 1\u201310080 whole minutes, or leave empty."));
}

TEST(TaskDragGeometryTest, APressBecomesADragAfterFivePoints)
{
    // The straight-line distance counts, and exactly 5 is enough: (3, 3) is about 4.24 and stays a
    // press, while (3, 4) is 5 and becomes a drag.
    EXPECT_FALSE(TaskDragGeometry::crossesThreshold({10, 10}, {14, 10}));
    EXPECT_FALSE(TaskDragGeometry::crossesThreshold({10, 10}, {13, 13}));
    EXPECT_TRUE(TaskDragGeometry::crossesThreshold({10, 10}, {15, 10}));
    EXPECT_TRUE(TaskDragGeometry::crossesThreshold({10, 10}, {13, 14}));
}

TEST(TaskDragGeometryTest, TheListScrollsWhenThePointerNearsAnEdge)
{
    // A 300-high visible part over 1000 of content; the edge zone is 28.
    const auto top = [](double visibleTop, double pointerY) {
        return TaskDragGeometry::autoscrollTop(visibleTop, 300, pointerY, 0, 1000);
    };
    // An assertion that stops the test, because the next line dereferences the optional result.
    ASSERT_TRUE(top(0, 290));
    // The bottom zone starts at 300 - 28 = 272, so the pointer at 290 is 18 inside it.
    EXPECT_DOUBLE_EQ(*top(0, 290), 10.8) << "10 inside the bottom edge: 0.6 x 18";
    // The pointer is given in content coordinates: with the visible part at 100 to 400, 390 is
    // again 10 from the edge.
    EXPECT_DOUBLE_EQ(*top(100, 390), 110.8);
    EXPECT_FALSE(top(0, 150)) << "the middle does not scroll";
    EXPECT_FALSE(top(0, 5)) << "already at the top";
    EXPECT_DOUBLE_EQ(*top(100, 105), 100 + 0.6 * (105 - 128));
    // The pointer is 23 inside the zone, a step of 13.8 to 708.8, which is held at 1000 - 300 =
    // 700.
    EXPECT_DOUBLE_EQ(*top(695, 990), 700) << "never beyond the end of the content";
    EXPECT_FALSE(top(700, 990));
    // A small list has a zone of a quarter of its height.
    EXPECT_FALSE(TaskDragGeometry::autoscrollTop(0, 80, 59, 0, 1000));
    // The zone is 80 / 4 = 20 high and starts at 60, so 59 is outside it and 61 is 1 inside, a
    // step of 0.6.
    EXPECT_TRUE(TaskDragGeometry::autoscrollTop(0, 80, 61, 0, 1000));
    // Steps of a quarter point or less are not worth a scroll.
    EXPECT_FALSE(TaskDragGeometry::autoscrollTop(0, 300, 272.4, 0, 1000));
}

TEST(TaskDragGeometryTest, ThePreviewFollowsThePointerInsideTheWindow)
{
    // The width is the given one plus 24, kept between 100 and 360: 150 gives 174, 6 is raised and
    // 400 is cut.
    EXPECT_EQ(TaskDragGeometry::previewWidth(400), 360);
    EXPECT_EQ(TaskDragGeometry::previewWidth(6), 100);
    EXPECT_EQ(TaskDragGeometry::previewWidth(150), 174);

    const QSizeF preview(174, 32);
    EXPECT_EQ(TaskDragGeometry::previewOrigin({50, 60}, preview, {500, 400}), QPointF(62, 72));
    // The preview sits 12 right of and below the pointer, but is pushed back to fit: 500 - 174 =
    // 326 and 400 - 32 = 368. In a window narrower than the preview, the left edge stays at 0.
    EXPECT_EQ(TaskDragGeometry::previewOrigin({480, 390}, preview, {500, 400}), QPointF(326, 368));
    EXPECT_EQ(TaskDragGeometry::previewOrigin({50, 60}, preview, {100, 400}), QPointF(0, 72));
}

TEST(TaskDragGeometryTest, TheHintShowsWhereTheTaskWouldLand)
{
    EXPECT_EQ(TaskDragGeometry::dropHintY(2, 4, 44), 43) << "from above: along the bottom edge";
    EXPECT_EQ(TaskDragGeometry::dropHintY(2, 0, 44), 0) << "from below: along the top edge";
    // A row of no height gives 0, not the -1 that height minus 1 would be.
    EXPECT_EQ(TaskDragGeometry::dropHintY(0, 1, 0), 0);

    const QRectF row(0, 100, 300, 44);
    // The row covers 100 to 144: 120 lies within it, 90 is 10 above and 150 is 6 below.
    EXPECT_EQ(TaskDragGeometry::rowDistance(row, 120), 0);
    EXPECT_EQ(TaskDragGeometry::rowDistance(row, 90), 10);
    EXPECT_EQ(TaskDragGeometry::rowDistance(row, 150), 6);
}

} // namespace
