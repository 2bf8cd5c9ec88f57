// The Studio timeline's lanes: blocks where the geometry puts them, a click on a block choosing
// it, and each block an accessible button whose Press does what the click does.
#include "studio/views/StudioTimelineLanes.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmo;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace studio_timeline_lanes_test {

using Lane = StudioTimelineLanes::Lane;

class StudioTimelineLanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A track of 300 points after the 58-point names and their 10-point gap.
        lanes.resize(368, lanes.sizeHint().height());
        lanes.setDuration(60);
        lanes.setEvents(Lane::zoom, {{zoomA, 3, 6}, {zoomB, 10, 10}});
        lanes.setEvents(Lane::highlights, {{area, 0, 60}});
        lanes.show();
    }
    // What the lanes chose, in order.
    std::vector<std::pair<Lane, QUuid>> choices() const
    {
        std::vector<std::pair<Lane, QUuid>> out;
        for (const QList<QVariant>& args : chosen)
            out.emplace_back(args[0].value<Lane>(), args[1].toUuid());
        return out;
    }

    const QUuid zoomA = QUuid::createUuid();
    const QUuid zoomB = QUuid::createUuid();
    const QUuid area = QUuid::createUuid();
    StudioTimelineLanes lanes;
    QSignalSpy chosen{&lanes, &StudioTimelineLanes::chosen};
};

TEST_F(StudioTimelineLanesTest, BlocksStandWhereTheTakesTimesAre)
{
    EXPECT_EQ(lanes.trackRect(Lane::zoom), QRectF(68, 0, 300, 16));
    EXPECT_EQ(lanes.trackRect(Lane::highlights), QRectF(68, 24, 300, 16));
    EXPECT_EQ(lanes.blockRect(Lane::zoom, 0), QRectF(83, 0, 15, 16));
    EXPECT_EQ(lanes.blockRect(Lane::zoom, 1), QRectF(118, 0, 6, 16));
    EXPECT_EQ(lanes.blockRect(Lane::highlights, 0), QRectF(68, 24, 300, 16));
    EXPECT_EQ(lanes.blockRect(Lane::highlights, 1), QRectF());

    // The selected block is drawn stronger than the others.
    lanes.setSelected(Lane::zoom, zoomA);
    const QImage shot = lanes.grab().toImage();
    const QColor accent = lanes.palette().color(QPalette::Highlight);
    const auto distance = [&](QPoint p) {
        const QColor c = shot.pixelColor(p * shot.devicePixelRatio());
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
               + std::abs(c.blue() - accent.blue());
    };
    EXPECT_LT(distance(QPoint(90, 8)), distance(QPoint(121, 8)));
}

TEST_F(StudioTimelineLanesTest, AClickChoosesTheBlockUnderIt)
{
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(120, 8));
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(200, 8)); // the empty track
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(20, 30)); // the lane's name
    QTest::mouseClick(&lanes, Qt::RightButton, {}, QPoint(90, 8));
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(300, 30));
    const std::vector<std::pair<Lane, QUuid>> expected{{Lane::zoom, zoomB}, {Lane::highlights, area}};
    EXPECT_EQ(choices(), expected);

    // An id the lane does not hold is no choice.
    lanes.choose(Lane::highlights, zoomA);
    EXPECT_EQ(chosen.count(), 2);
}

TEST_F(StudioTimelineLanesTest, EveryBlockIsAnAccessibleButtonWhosePressChoosesIt)
{
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&lanes);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->childCount(), 3);
    const QStringList names{QStringLiteral("Zoom from 0:03 to 0:06"), QStringLiteral("Zoom from 0:10 to 0:10"),
                            QStringLiteral("Highlights from 0:00 to 1:00")};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* block = group->child(i);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->text(QAccessible::Name), names[i]);
        EXPECT_EQ(block->role(), QAccessible::Button);
        EXPECT_EQ(block->parent(), group);
        EXPECT_EQ(group->indexOfChild(block), i);
        // The same child each time it is asked for.
        EXPECT_EQ(group->child(i), block);
    }
    const QRect second = group->child(1)->rect();
    EXPECT_EQ(second, QRect(lanes.mapToGlobal(QPoint(118, 0)), QSize(6, 16)));
    EXPECT_EQ(group->childAt(second.center().x(), second.center().y()), group->child(1));

    lanes.setSelected(Lane::zoom, zoomB);
    EXPECT_TRUE(group->child(1)->state().selected);
    EXPECT_FALSE(group->child(0)->state().selected);

    // Press does what a click does.
    QAccessibleActionInterface* press = group->child(1)->actionInterface();
    ASSERT_TRUE(press);
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    group->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(120, 8));
    const std::vector<std::pair<Lane, QUuid>> expected{{Lane::zoom, zoomB},
                                                       {Lane::highlights, area},
                                                       {Lane::zoom, zoomB}};
    EXPECT_EQ(choices(), expected);

    // A disabled timeline (a save rendering) chooses nothing, by click or by Press.
    lanes.setEnabled(false);
    group->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::mouseClick(&lanes, Qt::LeftButton, {}, QPoint(90, 8));
    EXPECT_EQ(chosen.count(), 3);
    lanes.setEnabled(true);

    // A removed block leaves the tree; the others keep their children.
    QAccessibleInterface* kept = group->child(0);
    lanes.setEvents(Lane::zoom, {{zoomA, 3, 6}});
    EXPECT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0), kept);
    EXPECT_EQ(group->child(1)->text(QAccessible::Name), names[2]);
}

} // namespace studio_timeline_lanes_test
