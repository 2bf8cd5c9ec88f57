// The camera bubble's place on scripted screens: where it first appears, the corner it reports,
// where it comes back after being closed, and a drag.
#include "recording/views/RecordingCameraBubble.h"

#include "recording/RecordingCameraFeed.h"

#include "FakeScreenGeometry.h"
#include "QtPrinters.h"
#include "UserInput.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmo;
using namespace velmo::test;

namespace {

// Runs the camera bubble against a scripted screen list and checks the frames it takes and the
// corner names it reports. The fixture passes its fake geometry to the bubble and collects
// reported corners in a vector, so a test shows the bubble, drags it with simulated pointer input,
// then compares the frame and the latest report. The tests without the fixture check the static
// placement functions and a bubble with no screen.
ScreenDescription screen(QRectF frame, QRectF visible)
{
    ScreenDescription s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

// The bubble's window, found as the user's tools find it.
QWidget& bubbleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Camera preview"))
            return *widget;
    throw std::runtime_error("no camera bubble is shown");
}

// A drag of the bubble by `by`, grabbed at its middle.
void drag(QPointF by)
{
    QWidget& window = bubbleWindow();
    const QPointF grab(70, 70);
    UserInput::press(window, grab);
    UserInput::moveTo(window, grab + by);
    UserInput::release(window, grab + by);
    // Delivers whatever the drag left queued, so callers can check the frame and the report
    // straight after.
    QCoreApplication::processEvents();
}

class RecordingCameraBubbleTest : public ::testing::Test {
protected:
    RecordingCameraBubbleTest()
    {
        screens.screenList = {screen(QRectF(0, 0, 1512, 982), QRectF(0, 38, 1512, 944))};
        bubble.onMove = [this](const QString& corner) { corners.push_back(corner); };
    }

    FakeScreenGeometry screens;
    // Declared after `screens`, which its constructor takes and whose list the tests go on
    // changing.
    RecordingCameraBubble bubble{screens};
    RecordingCameraFeed feed;
    std::vector<QString> corners;
};

} // namespace

TEST(RecordingCameraBubbleGeometryTest, CornersAndFirstPlaces)
{
    // Here y grows upwards: a frame at y 62 is at the bottom, one at 700 at the top. The mid lines
    // are x = 1512 / 2 = 756 and y = 38 + 944 / 2 = 510.
    const QRectF area(0, 38, 1512, 944);
    const std::pair<QRectF, const char*> corners[] = {
        {QRectF(1334, 62, 154, 154), "bottom-right"},
        {QRectF(24, 700, 154, 154), "top-left"},
        {QRectF(1300, 800, 154, 154), "top-right"},
        {QRectF(10, 40, 154, 154), "bottom-left"},
        // Centred on both mid lines: bottom and left.
        {QRectF(756 - 77, 510 - 77, 154, 154), "bottom-left"},
    };
    for (const auto& [frame, corner] : corners)
        EXPECT_EQ(RecordingCameraBubble::corner(frame, area), QString::fromUtf8(corner));

    // The margin is 24: x = 1512 - 154 - 24 = 1334, y = 38 + 24 = 62. A height of 120 leaves 120 -
    // 2 * 24 = 72 for the side; a height of 80 would leave 32, but the side stays at 48.
    const std::pair<QRectF, QRectF> places[] = {
        {area, QRectF(1334, 62, 154, 154)},
        {QRectF(0, 0, 800, 120), QRectF(800 - 72 - 24, 24, 72, 72)},
        {QRectF(0, 0, 800, 80), QRectF(800 - 48 - 24, 24, 48, 48)},
        {QRectF(0, 0, 1440, 900), QRectF(1262, 24, 154, 154)},
    };
    for (const auto& [area, frame] : places)
        EXPECT_EQ(RecordingCameraBubble::firstFrame(area), frame);
}

TEST_F(RecordingCameraBubbleTest, FirstShowSitsBottomRightAndADragIsRememberedAcrossClosing)
{
    bubble.show(feed);
    ASSERT_TRUE(bubble.isShown());
    EXPECT_EQ(bubble.frame(), QRectF(1334, 62, 154, 154));
    ASSERT_FALSE(corners.empty());
    EXPECT_EQ(corners.front(), QStringLiteral("bottom-right"));

    // Showing again on another feed keeps the one window and reports nothing.
    RecordingCameraFeed other;
    const size_t reported = corners.size();
    bubble.show(other);
    EXPECT_EQ(corners.size(), reported);

    // A drag to the upper left.
    drag(QPointF(-1200, -700));
    // Widget y grows downwards, so -700 raises the frame: 62 + 700 = 762, and 1334 - 1200 = 134.
    EXPECT_EQ(bubble.frame(), QRectF(134, 762, 154, 154));
    EXPECT_EQ(corners.back(), QStringLiteral("top-left"));

    bubble.close();
    EXPECT_FALSE(bubble.isShown());
    bubble.close();
    bubble.show(feed);
    EXPECT_EQ(bubble.frame(), QRectF(134, 762, 154, 154));
    EXPECT_EQ(corners.back(), QStringLiteral("top-left"));
}

TEST_F(RecordingCameraBubbleTest, APlaceOnAScreenThatIsGoneFallsBackToTheDefault)
{
    screens.screenList.push_back(screen(QRectF(1512, 0, 1920, 1080), QRectF(1512, 0, 1920, 1055)));
    bubble.show(feed);
    drag(QPointF(1000, 0));
    // The frame's middle is x = 2334 + 77 = 2411, left of the second screen's mid line at 1512 +
    // 960 = 2472.
    ASSERT_EQ(bubble.frame(), QRectF(2334, 62, 154, 154));
    EXPECT_EQ(corners.back(), QStringLiteral("bottom-left")) << "the corner within the second screen";
    bubble.close();

    screens.screenList.pop_back();
    bubble.show(feed);
    EXPECT_EQ(bubble.frame(), QRectF(1334, 62, 154, 154));
}

TEST(RecordingCameraBubbleNoScreenTest, WithoutAnyScreenTheBubbleTakesTheStandardArea)
{
    FakeScreenGeometry none;
    RecordingCameraBubble bubble(none);
    RecordingCameraFeed feed;
    bubble.show(feed);
    EXPECT_EQ(bubble.frame(), QRectF(1262, 24, 154, 154));
    bubble.close();
}
