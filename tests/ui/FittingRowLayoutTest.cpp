/*
 * Exercises a layout that sets its items side by side when the width allows and stacks them
 * otherwise: first the bare decision in columnAt, then exact geometry through the Row fixture,
 * then hidden and wrapping items, and last the layout inside a page. The block sizes are fixed, so
 * the expected rectangles follow by arithmetic from sizes, spacings and the gap. The choice
 * depends on the form before as well as on the width, so the order of resizes within a test
 * matters.
 */
#include "ui/FittingRowLayout.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmo::test {

namespace {

// A control of a fixed preferred size.
class Block : public QWidget {
public:
    Block(int width, int height) : m_hint(width, height) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// A label block of 100 × 20, a gap of at least 12 and two buttons of 60 × 30, 14 apart in the
// row (100 + 14 + 12 + 14 + 60 + 14 + 60 = 274 wide) and 10 apart in the column.
struct Row {
    QWidget holder;
    // Passing the holder installs the layout on it, and addWidget makes the blocks its children,
    // so all of them are freed with the holder.
    FittingRowLayout* layout = new FittingRowLayout(&holder);
    Block* label = new Block(100, 20);
    Block* first = new Block(60, 30);
    Block* second = new Block(60, 30);

    Row()
    {
        layout->setRowSpacing(14);
        layout->setColumnSpacing(10);
        layout->addWidget(label);
        layout->addGap(12);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    void resize(int width)
    {
        holder.resize(width, layout->heightForWidth(width));
        layout->activate();
        // The holder is never shown, so the layout gets its rectangle directly instead of through
        // a resize event.
        layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
    }
};

} // namespace

TEST(FittingRowLayoutTest, ChoosesTheColumnBelowTheRowsWidthAndTheRowAgainOnlyPastTheHysteresis)
{
    struct Case {
        int width;
        bool wasColumn;
        bool column;
    };
    const int row = 274;
    // One pixel short of 274 is enough to leave the row, but 274 is not enough to come back: a
    // column lasts until 274 plus the hysteresis.
    for (const Case& c : {Case{row, false, false}, Case{row - 1, false, true}, Case{row, true, true},
                          Case{row + FittingRowLayout::hysteresis - 1, true, true},
                          Case{row + FittingRowLayout::hysteresis, true, false}, Case{0, false, true}})
        EXPECT_EQ(FittingRowLayout::columnAt(c.width, row, c.wasColumn), c.column)
            << c.width << " after " << (c.wasColumn ? "a column" : "a row");
}

TEST(FittingRowLayoutTest, PlacesTheItemsInARowOrAColumnByTheWidthWithTheGapTakingWhatIsLeft)
{
    Row row;
    EXPECT_EQ(row.layout->rowWidth(), 274);
    EXPECT_EQ(row.layout->sizeHint(), QSize(274, 30));

    row.resize(400);
    EXPECT_FALSE(row.layout->isColumn());
    EXPECT_EQ(row.label->geometry(), QRect(0, 5, 100, 20)) << "centred on the row's height";
    // The gap takes the 126 pixels left over, so the buttons stand at the trailing edge.
    EXPECT_EQ(row.first->geometry(), QRect(266, 0, 60, 30));
    // The gap is 12 + 126 = 138 wide, so the first button starts at 100 + 14 + 138 + 14 = 266 and
    // the second at 266 + 60 + 14 = 340, ending at 400.
    EXPECT_EQ(row.second->geometry(), QRect(340, 0, 60, 30));
    EXPECT_EQ(row.layout->heightForWidth(400), 30);

    row.resize(273);
    EXPECT_TRUE(row.layout->isColumn());
    EXPECT_EQ(row.label->geometry(), QRect(0, 0, 100, 20));
    // The gap takes no height in a column: 20 + 10 = 30, then 30 + 30 + 10 = 70, and 100 in all.
    EXPECT_EQ(row.first->geometry(), QRect(0, 30, 60, 30));
    EXPECT_EQ(row.second->geometry(), QRect(0, 70, 60, 30));
    EXPECT_EQ(row.layout->heightForWidth(273), 100);

    // Widening by less than the hysteresis keeps the column; past it, the row comes back.
    row.resize(274 + FittingRowLayout::hysteresis - 1);
    EXPECT_TRUE(row.layout->isColumn());
    row.resize(274 + FittingRowLayout::hysteresis);
    EXPECT_FALSE(row.layout->isColumn());
}

TEST(FittingRowLayoutTest, AHiddenItemTakesNoRoomAndAWrappingLabelTakesTheColumnsWidth)
{
    Row row;
    row.second->hide();
    // The hidden button's spacing goes with it: 274 - 60 - 14 = 200.
    EXPECT_EQ(row.layout->rowWidth(), 200);

    auto* text = new QLabel(QStringLiteral("A title long enough to wrap onto a second line in a narrow column"));
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row.layout->addWidget(text);
    row.resize(150);
    EXPECT_TRUE(row.layout->isColumn());
    EXPECT_EQ(text->width(), 150);
    EXPECT_GT(text->height(), text->fontMetrics().height()) << "wrapped onto more than one line";
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The text was added
    // last, so its lower edge is the height of the whole column.
    EXPECT_EQ(row.layout->heightForWidth(150), text->geometry().bottom() + 1);
}

TEST(FittingRowLayoutTest, ItsHolderGrowsInAPageWhenItTurnsIntoAColumn)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget;
    auto* layout = new FittingRowLayout(holder);
    layout->addWidget(new Block(100, 20));
    layout->addWidget(new Block(100, 20));
    column->addWidget(holder);
    // The stretch takes the spare height, so the holder gets only what its layout asks for.
    column->addStretch(1);

    page.resize(400, 300);
    page.show();
    column->activate();
    EXPECT_EQ(holder->height(), 20);

    page.resize(150, 300);
    column->activate();
    EXPECT_TRUE(layout->isColumn());
    // Two blocks of 20 and the default column spacing of 10. Their widths alone, 200, already
    // exceed 150.
    EXPECT_EQ(holder->height(), 50);
}

} // namespace velmo::test
