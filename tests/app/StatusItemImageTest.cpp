#include "app/StatusItemImage.h"
#include "app/TrayController.h"

#include <QIcon>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

using namespace velmo;

namespace {

// Counts the pixels the mark fully covers; false when any of them is not the ink.
bool drawnOnlyIn(const QPixmap& pixmap, QColor ink, int* covered)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    *covered = 0;
    bool onlyInk = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() != 255)
                continue;
            ++*covered;
            onlyInk = onlyInk && pixel.rgb() == ink.rgb();
        }
    return onlyInk;
}

} // namespace

TEST(StatusItemImage, TheMarkIsDrawnInTheTraysColourElseThePalettesText)
{
    QPalette light;
    light.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(StatusItemImage::ink(std::nullopt, light), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(StatusItemImage::ink(QColor(Qt::white), light), QColor(Qt::white)) << "the tray's own colour wins";
    EXPECT_EQ(StatusItemImage::ink(QColor(), light), QColor(0x20, 0x20, 0x20)) << "an invalid colour says nothing";

    for (const QColor ink : {QColor(Qt::black), QColor(Qt::white), QColor(0xd0, 0x40, 0x10)}) {
        const QPixmap mark = StatusItemImage::pixmap(24, ink, 2.0);
        EXPECT_EQ(mark.size(), QSize(48, 48));
        EXPECT_EQ(mark.devicePixelRatio(), 2.0);
        int covered = 0;
        EXPECT_TRUE(drawnOnlyIn(mark, ink, &covered)) << ink.name().toStdString();
        // A ring with its left half filled: a good share of the square, far from all of it.
        EXPECT_GT(covered, 48 * 48 / 5);
        EXPECT_LT(covered, 48 * 48 * 3 / 4);
        // The corners stay clear, so the tray's own background shows around the mark.
        EXPECT_EQ(mark.toImage().pixelColor(0, 0).alpha(), 0);
    }
}

TEST(StatusItemImage, TheTrayIconCarriesTheMarkAtTwoScales)
{
    const QIcon icon = TrayController::statusBarImage(24);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 2);
}
