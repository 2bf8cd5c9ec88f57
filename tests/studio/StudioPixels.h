#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace velmo::test {

inline QImage solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The left part of the picture in one colour, the rest in another.
inline QImage splitImage(QSize size, QColor left, QColor right, double leftFraction = 0.5)
{
    QImage image = solidImage(size, right);
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, size.width() * leftFraction, size.height()), left);
    return image;
}

inline QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Whether two colours differ by at most `tolerance` in every channel.
inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QColor rgbF(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

} // namespace velmo::test
