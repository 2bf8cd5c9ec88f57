#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace velmo {

// The Studio's small raster toolbox on BGRA `QImage`s (`Format_ARGB32_Premultiplied`): layers,
// antialiased rounded shapes, masks, opacity and a Gaussian blur. sRGB in, sRGB out; no colour
// management. Every function takes row coordinates (y down): the renderers convert from their
// y-up space before they call in here.
struct StudioRaster {
    static constexpr QImage::Format format = QImage::Format_ARGB32_Premultiplied;

    // A clear layer; null for an empty or absurd size.
    static QImage layer(QSize size);
    // A layer filled with one colour.
    static QImage filled(QSize size, const QColor& color);

    // A rectangle with rounded corners; the radius is clamped to half the shorter side.
    static QPainterPath roundedRect(const QRectF& rect, double radius);
    // `outer` less `inner` (the inner shape lies within the outer one).
    static QPainterPath ring(const QPainterPath& outer, const QPainterPath& inner);

    // Multiplies every pixel, colour and alpha, by `factor` (0…1): the colour matrix whose alpha
    // vector is (0, 0, 0, factor) on premultiplied pixels.
    static void multiplyOpacity(QImage& image, double factor);

    // Gaussian blur of standard deviation `sigma` pixels, in place. Three box passes each way,
    // their running sums O(1) per pixel whatever the radius; pixels beyond the edge repeat the
    // edge, as an image clamped to its extent would.
    static void gaussianBlur(QImage& image, double sigma);
    // The distance a blur of `sigma` reaches: pixels further off do not affect a pixel.
    static int blurReach(double sigma);

    // Whether a value can be drawn: finite.
    static bool finite(double value);
};

} // namespace velmo
