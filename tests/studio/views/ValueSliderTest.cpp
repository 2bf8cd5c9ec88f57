// The slider of a real value: what it shows, and that every way of moving it (a drag, a key, a
// screen reader's Value) tells the new value while showing a value tells nothing.
#include "studio/views/ValueSlider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace velmo;

namespace value_slider_test {

class ValueSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.setRange(1, 2.2);
        slider.setValue(1.65, QStringLiteral("1.65×"));
        slider.show();
    }
    QAccessibleValueInterface* accessibleValue()
    {
        return QAccessible::queryAccessibleInterface(slider.slider())->valueInterface();
    }

    ValueSlider slider{QStringLiteral("Zoom strength")};
    QSignalSpy moved{&slider, &ValueSlider::moved};
    QSignalSpy settled{&slider, &ValueSlider::settled};
};

TEST_F(ValueSliderTest, ShowsTheValueWithinItsRangeAndTellsNothingOfIt)
{
    EXPECT_NEAR(slider.value(), 1.65, 0.002);
    EXPECT_EQ(slider.valueText(), QStringLiteral("1.65×"));
    EXPECT_EQ(slider.label(), QStringLiteral("Zoom strength"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider.slider());
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Zoom strength"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("1.65×"));

    // A stored value outside the range is shown at its end; one that is not a number is not shown.
    slider.setValue(5, QStringLiteral("5.00×"));
    EXPECT_EQ(slider.value(), 2.2);
    slider.setValue(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("nan"));
    EXPECT_EQ(slider.value(), 2.2);
    EXPECT_EQ(slider.valueText(), QStringLiteral("5.00×"));
    slider.setValue(0.2, QStringLiteral("0.20×"));
    EXPECT_EQ(slider.value(), 1);
    // A new range keeps the value shown where it can.
    slider.setRange(0, 3);
    EXPECT_NEAR(slider.value(), 1, 0.003);
    slider.setRange(2, 1);
    EXPECT_EQ(slider.lower(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(settled.count(), 0);

    slider.setLabel(QStringLiteral("Blur strength"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Blur strength"));
}

TEST_F(ValueSliderTest, ADragTellsEveryStepAndSettlesWhenLetGo)
{
    QSlider* handle = slider.slider();
    handle->setSliderDown(true);
    handle->setSliderPosition(handle->maximum() / 2);
    handle->setSliderPosition(handle->maximum());
    EXPECT_TRUE(slider.isDragging());
    ASSERT_EQ(moved.count(), 2);
    EXPECT_NEAR(moved.at(0).at(0).toDouble(), 1.6, 1e-9);
    EXPECT_EQ(moved.at(1).at(0).toDouble(), 2.2);
    EXPECT_EQ(settled.count(), 0);
    handle->setSliderDown(false);
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(ValueSliderTest, KeysAndAScreenReaderMoveItAsADragDoes)
{
    slider.slider()->setFocus();
    QTest::keyClick(slider.slider(), Qt::Key_Right);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_GT(moved.at(0).at(0).toDouble(), 1.65);
    EXPECT_EQ(settled.count(), 1);

    QAccessibleValueInterface* value = accessibleValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->maximumValue().toInt(), ValueSlider::continuousSteps);
    value->setCurrentValue(0);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1).at(0).toDouble(), 1.0);
    EXPECT_EQ(settled.count(), 2);
}

TEST_F(ValueSliderTest, AStepMakesWholeSteps)
{
    slider.setRange(0, 1, 0.25);
    EXPECT_EQ(slider.slider()->maximum(), 4);
    accessibleValue()->setCurrentValue(3);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toDouble(), 0.75);
}

} // namespace value_slider_test
