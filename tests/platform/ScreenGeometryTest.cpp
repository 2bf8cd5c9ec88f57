/*
 * Checks the parsing of a notch size, the areas a virtual notch leaves free, and the conversion
 * between Qt's downward y axis and an upward one. The last test combines them by setting
 * VELMO_NOTCH around queries to one geometry object.
 */
#include "platform/ScreenGeometry.h"
#include "platform/linux/QtScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace velmo;

TEST(ScreenGeometry, ANotchSizeIsTwoPositiveWholeNumbers)
{
    struct Case {
        const char* text;
        std::optional<QSize> size;
    };
    // Surrounding spaces and a capital X are accepted; a zero, a negative, a missing or a third
    // number is not.
    const Case cases[] = {{"200x32", QSize(200, 32)},
                          {" 186X38 ", QSize(186, 38)},
                          {"0x32", {}},
                          {"-5x10", {}},
                          {"x32", {}},
                          {"200x", {}},
                          {"200x32x1", {}},
                          {"wide", {}},
                          {"", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(parseNotchSize(QByteArray(c.text)), c.size) << c.text;
}

TEST(ScreenGeometry, AVirtualNotchTakesTheTopCentreOfTheScreen)
{
    ScreenDescription screen;
    screen.frame = QRectF(0, 0, 1920, 1080);
    screen.visibleFrame = QRectF(0, 0, 1920, 1080);
    const ScreenDescription notched = withVirtualNotch(screen, QSize(200, 32));
    EXPECT_EQ(notched.safeAreaTopInset, 32);
    // The notch is centred: (1920 - 200) / 2 = 860 on either side, so the right area starts at 860
    // + 200 = 1060. With y growing upwards, the top strip starts at 1080 - 32 = 1048.
    EXPECT_EQ(notched.auxiliaryTopLeftArea, QRectF(0, 1048, 860, 32));
    EXPECT_EQ(notched.auxiliaryTopRightArea, QRectF(1060, 1048, 860, 32));
    EXPECT_EQ(notched.visibleFrame, QRectF(0, 0, 1920, 1048));
    EXPECT_EQ(notched.frame, screen.frame);
}

TEST(ScreenGeometry, QtScreensAreSeenWithYGrowingUpwards)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    const QRect native = primary->geometry();
    QtScreenGeometry geometry;

    // Cleared first, since a value inherited from the environment would add a notch to the plain
    // screen.
    qunsetenv("VELMO_NOTCH");
    auto main = geometry.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame, QRectF(native.x(), 0, native.width(), native.height()));
    EXPECT_EQ(main->safeAreaTopInset, 0);
    EXPECT_FALSE(main->auxiliaryTopLeftArea);
    EXPECT_EQ(geometry.toNative(main->frame), QRectF(native));
    // A point near the top of the screen is near its frame's maximum y.
    EXPECT_EQ(geometry.fromNative(QPointF(10, native.y() + 2)), QPointF(10, native.height() - 2));

    // The same object must now report a notch, so the variable cannot be read just once at
    // construction.
    qputenv("VELMO_NOTCH", "200x32");
    main = geometry.mainScreen();
    const ScreenDescription first = geometry.screens().front();
    qunsetenv("VELMO_NOTCH");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->safeAreaTopInset, 32);
    ASSERT_TRUE(main->auxiliaryTopLeftArea && main->auxiliaryTopRightArea);
    const double left = main->auxiliaryTopLeftArea->x() + main->auxiliaryTopLeftArea->width();
    EXPECT_EQ(main->auxiliaryTopRightArea->x() - left, 200);
    // Half the notch's 200 beyond its left edge must be the middle of the screen.
    EXPECT_EQ(left + 100, native.x() + native.width() / 2.0);
    EXPECT_EQ(first, *main);
}
