/*
 * Checks the blur and the opacity of StudioRaster on small pictures made in memory. The blur is
 * judged by the total and the variance of the alpha it leaves, not against a stored picture, so
 * small rounding differences do not matter.
 */
#include "studio/StudioRaster.h"
#include "StudioPixels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmo;
using namespace velmo::test;

TEST(StudioRasterTest, TheBlurSpreadsABarAsAGaussianOfTheGivenSigmaAndKeepsFlatAreasAndTheTotal)
{
    // A bright bar 16 pixels wide in a long row: blurred, its spread grows by sigma (the
    // variances add up) and its total stays.
    constexpr int bar = 16;
    // The variance of 16 equally bright neighbouring pixels: (256 - 1) / 12 = 21.25.
    const double barVariance = (bar * bar - 1) / 12.0;
    for (double sigma : {1.5, 4.0, 12.0, 43.0}) {
        // Leaves about six sigma free on each side of the bar, so the row's ends hardly touch the
        // measured spread.
        const int side = int(std::ceil(sigma * 12)) + 2 * bar;
        QImage row = StudioRaster::layer(QSize(side, 1));
        for (int x = side / 2 - bar / 2; x < side / 2 + bar / 2; ++x)
            row.setPixel(x, 0, qRgba(255, 255, 255, 255));
        StudioRaster::gaussianBlur(row, sigma);
        double total = 0;
        double mean = 0;
        for (int x = 0; x < side; ++x) {
            total += qAlpha(row.pixel(x, 0));
            mean += qAlpha(row.pixel(x, 0)) * (x + 0.5);
        }
        mean /= total;
        double variance = 0;
        for (int x = 0; x < side; ++x)
            variance += qAlpha(row.pixel(x, 0)) * (x + 0.5 - mean) * (x + 0.5 - mean);
        variance /= total;
        EXPECT_NEAR(total, 255 * bar, 255 * bar * 0.02) << sigma;
        EXPECT_NEAR(std::sqrt(variance - barVariance), sigma, sigma * 0.08 + 0.3) << sigma;
        // The first column checked lies past the bar and the blur's reach; a wide reach can put it
        // outside the row, where no pixel may be read.
        const int beyond = side / 2 + bar / 2 + StudioRaster::blurReach(sigma) + 1;
        if (beyond < side) {
            EXPECT_EQ(qAlpha(row.pixel(beyond, 0)), 0) << sigma;
        }
    }
    QImage flat = solidImage(QSize(40, 30), QColor(30, 120, 200));
    // Corners would fade first if the blur mixed in anything from outside the picture.
    StudioRaster::gaussianBlur(flat, 9);
    EXPECT_TRUE(near(pixel(flat, 0, 0), QColor(30, 120, 200), 1));
    EXPECT_TRUE(near(pixel(flat, 39, 29), QColor(30, 120, 200), 1));
}

TEST(StudioRasterTest, TheBlurRepeatsTheEdgeBeyondThePicture)
{
    // A picture dark at its left edge stays dark there: nothing clear leaks in from outside.
    QImage image = splitImage(QSize(60, 20), Qt::black, Qt::white, 0.5);
    StudioRaster::gaussianBlur(image, 6);
    EXPECT_TRUE(near(pixel(image, 0, 10), Qt::black, 1));
    EXPECT_TRUE(near(pixel(image, 59, 0), Qt::white, 1));
    EXPECT_NEAR(pixel(image, 30, 10).red(), 128, 12);
}

TEST(StudioRasterTest, OpacityScalesColourAndAlphaTogether)
{
    QImage image = solidImage(QSize(2, 2), QColor(200, 100, 50));
    StudioRaster::multiplyOpacity(image, 0.5);
    const QRgb p = image.pixel(0, 0);
    EXPECT_NEAR(qAlpha(p), 128, 1);
    EXPECT_NEAR(qRed(qUnpremultiply(p)), 200, 2); // the same colour, half covering
    QImage bad = solidImage(QSize(2, 2), Qt::white);
    // A factor that is not a number clears the picture instead of leaving it opaque.
    StudioRaster::multiplyOpacity(bad, std::nan(""));
    EXPECT_EQ(qAlpha(bad.pixel(0, 0)), 0);
}
