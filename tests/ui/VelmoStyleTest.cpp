/*
 * Tests scroll bar drawing in VelmoStyle and the list and sheet helpers of DashboardControls on
 * real widgets. The style tests paint a ListBar into an image and drag its slider with simulated
 * mouse events. The list tests show the area from listScrollArea, send keys or move the focus, and
 * read the result from the vertical bar's value, so each step starts where the one before left the
 * bar. The last test compares a sheet's position with one worked out from its owner and the
 * screen.
 */
#include "ui/VelmoStyle.h"
#include "ui/DashboardControls.h"

#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::test {

namespace {

// A list's scroll bar over sixty thousand rows of about 44 pixels, 565 pixels of them in view.
class ListBar : public QScrollBar {
public:
    explicit ListBar(QStyle& style) : QScrollBar(Qt::Vertical)
    {
        // QWidget::setStyle takes no ownership, so the style has to outlive the bar; the tests
        // declare it first.
        setStyle(&style);
        setRange(0, 2'640'000);
        // In proportion, the slider would be 565 × 565 / 2,640,565, about 0.12 pixels high, so
        // this bar depends on the style's minimum size.
        setPageStep(565);
        resize(VelmoStyle::scrollBarExtent, 565);
    }
    QRect slider() const
    {
        QStyleOptionSlider option;
        // initStyleOption is protected, hence the subclass. It fills in the range, page step and
        // value from which the slider's place is worked out.
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }
};

int paintedPixels(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so a pixel with any alpha was painted
    // by the widget itself.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

} // namespace

// A scroll bar that fades was never drawn at all, which left a long list with no bar to take.
TEST(VelmoStyleTest, ALongListsScrollBarIsDrawnWithoutArrowsAndItsSliderTravelsTheWholeBar)
{
    VelmoStyle style;
    ListBar bar(style);
    EXPECT_GT(paintedPixels(bar), 0) << "the slider is drawn";

    QStyleOptionSlider option;
    option.initFrom(&bar);
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());

    const QRect top = bar.slider();
    EXPECT_EQ(top.top(), 0);
    EXPECT_GE(top.height(), 2 * VelmoStyle::scrollBarExtent) << "the slider stays big enough to take";

    // Dragging the slider to the foot of the bar reaches the last row.
    QTest::mousePress(&bar, Qt::LeftButton, {}, top.center());
    // The slider is held at its centre, so the bar's last pixel lies beyond its travel and the
    // value stops at the maximum.
    QTest::mouseMove(&bar, QPoint(top.center().x(), bar.height() - 1));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(top.center().x(), bar.height() - 1));
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(bar.slider().bottom(), bar.height() - 1);
}

TEST(VelmoStyleTest, AListWithNothingMoreToShowDrawsNoBar)
{
    VelmoStyle style;
    ListBar bar(style);
    bar.setRange(0, 0);
    EXPECT_EQ(paintedPixels(bar), 0);
}

TEST(DashboardControlsTest, HomeAndEndReachTheEndsOfAListAndOtherKeysPassOn)
{
    auto* content = new QWidget;
    content->setMinimumHeight(100'000);
    QScrollArea* area = DashboardControls::listScrollArea(content, nullptr);
    area->resize(300, 400);
    area->show();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toEnd;
    };
    // End and Home alternate, so every key has to move the bar from the opposite end. The last
    // case leaves it at 0, where the Shift+End check needs it.
    for (const Case& c :
         {Case{Qt::Key_End, Qt::NoModifier, true}, Case{Qt::Key_Home, Qt::NoModifier, false},
          Case{Qt::Key_End, Qt::ControlModifier, true}, Case{Qt::Key_Home, Qt::ControlModifier, false}}) {
        SCOPED_TRACE(QKeySequence(int(c.modifiers) | c.key).toString().toStdString());
        QTest::keyClick(area, c.key, c.modifiers);
        EXPECT_EQ(bar->value(), c.toEnd ? bar->maximum() : 0);
    }
    // Shift+End belongs to whoever selects text, not to the list.
    QTest::keyClick(area, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 0);
    // Page Down still scrolls a page.
    QTest::keyClick(area, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    delete area;
}

TEST(DashboardControlsTest, AListStaysWhereItWasWhenTheFocusedControlGoesAwayOrIsDisabledAndFollowsTab)
{
    auto* content = new QWidget;
    content->setFixedSize(300, 3000);
    auto* first = new QPushButton(QStringLiteral("Stop"), content);
    auto* far = new QPushButton(QStringLiteral("Retry"), content);
    far->move(0, 2000);
    QScrollArea* area = DashboardControls::listScrollArea(content, nullptr);
    area->resize(300, 400);
    area->show();
    area->activateWindow();
    // QApplication::focusWidget() reports a widget only while a window of the application is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(area));
    QScrollBar* bar = area->verticalScrollBar();

    // The control with the focus goes away or is disabled: the focus moves on, the list does not.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "disabled");
        first->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), first);
        if (hidden)
            first->hide();
        else
            first->setEnabled(false);
        // The second button stands at 2000 in a view 400 high, so following the focus to it would
        // move the bar off 0.
        EXPECT_EQ(QApplication::focusWidget(), far);
        EXPECT_EQ(bar->value(), 0);
        // Undoes both changes, whichever was made, so that the next round can focus the button
        // again.
        first->show();
        first->setEnabled(true);
    }

    // Tab brings the control it reaches into view.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), far);
    // The same move of focus as above, but made by the user, has to scroll.
    EXPECT_GT(bar->value(), 0);
    delete area;
}

TEST(DashboardControlsTest, ASheetStandsCentredOverItsOwnerAndOnItsScreen)
{
    QWidget owner;
    owner.setGeometry(300, 200, 400, 300);
    owner.show();
    const QRect screen = owner.screen()->availableGeometry();
    struct Case {
        const char* what;
        QSize size;
        QPoint expected;
    };
    // The owner's centre is (500, 350), so a 200 × 100 sheet starts at (400, 300). A sheet wider
    // than the screen is held at the screen's left edge, while its vertical place is still
    // centred.
    const Case cases[] = {{"smaller than its owner", QSize(200, 100), QPoint(400, 300)},
                          {"wider than the screen", QSize(screen.width() + 100, 100), QPoint(screen.left(), 300)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Dialog flag makes the sheet a window of its own despite its parent, so pos() is in
        // screen coordinates.
        QWidget sheet(&owner, Qt::Dialog);
        sheet.resize(c.size);
        DashboardControls::centreOverOwner(sheet);
        EXPECT_EQ(sheet.pos(), c.expected);
    }
}

} // namespace velmo::test
