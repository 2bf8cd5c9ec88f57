#include "StudioRaster.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmo {

namespace {

// Larger layers than this are never asked for by a renderer (the project's limit is 3840 ×
// 2160); refusing them keeps a wild size from allocating gigabytes.
constexpr qint64 largestLayerPixels = qint64(8192) * 8192;
constexpr double halfSizeSigma = 8;

// The widths of three box filters whose succession approximates a Gaussian of `sigma`: odd
// widths wl and wl + 2, the number of each chosen so that the variances add up.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int smaller = std::clamp(int(std::lround(m)), 0, n);
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

// Divides a sum of `count` bytes by `count`, rounded: a multiply and a shift.
struct Divider {
    explicit Divider(int count) : multiplier((1u << 23) / unsigned(count) + 1) {}
    std::uint8_t operator()(std::uint32_t sum) const
    {
        return std::uint8_t(std::min((sum * multiplier + (1u << 22)) >> 23, 255u));
    }
    std::uint32_t multiplier;
};

// One box pass along each row of `in` into `out` (both w × h, 4 bytes a pixel, rows `stride`
// bytes apart), the edge pixels repeated beyond the row's ends.
void boxRows(const std::uint8_t* in, std::uint8_t* out, int w, int h, qsizetype stride, int radius)
{
    const Divider divide(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = in + y * stride;
        std::uint8_t* target = out + y * stride;
        std::array<std::uint32_t, 4> sum{};
        for (int c = 0; c < 4; ++c) {
            sum[size_t(c)] = std::uint32_t(radius + 1) * row[c];
            for (int k = 1; k <= radius; ++k)
                sum[size_t(c)] += row[std::min(k, w - 1) * 4 + c];
        }
        for (int x = 0; x < w; ++x) {
            const int enter = std::min(x + radius + 1, w - 1) * 4;
            const int leave = std::max(x - radius, 0) * 4;
            for (int c = 0; c < 4; ++c) {
                target[x * 4 + c] = divide(sum[size_t(c)]);
                sum[size_t(c)] += row[enter + c];
                sum[size_t(c)] -= row[leave + c];
            }
        }
    }
}

// One box pass down the columns, a whole row of running sums at a time so that memory is read
// row after row.
void boxColumns(const std::uint8_t* in, std::uint8_t* out, int w, int h, qsizetype stride, int radius,
                std::vector<std::uint32_t>& sums)
{
    const Divider divide(2 * radius + 1);
    const int values = w * 4;
    sums.assign(size_t(values), 0);
    for (int i = 0; i < values; ++i)
        sums[size_t(i)] = std::uint32_t(radius + 1) * in[i];
    for (int k = 1; k <= radius; ++k) {
        const std::uint8_t* row = in + std::min(k, h - 1) * stride;
        for (int i = 0; i < values; ++i)
            sums[size_t(i)] += row[i];
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* target = out + y * stride;
        const std::uint8_t* enter = in + std::min(y + radius + 1, h - 1) * stride;
        const std::uint8_t* leave = in + std::max(y - radius, 0) * stride;
        for (int i = 0; i < values; ++i) {
            target[i] = divide(sums[size_t(i)]);
            sums[size_t(i)] += enter[i];
            sums[size_t(i)] -= leave[i];
        }
    }
}

} // namespace

bool StudioRaster::finite(double value)
{
    return std::isfinite(value);
}

QImage StudioRaster::layer(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0 || qint64(size.width()) * size.height() > largestLayerPixels)
        return {};
    QImage image(size, format);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

QImage StudioRaster::filled(QSize size, const QColor& color)
{
    QImage image = layer(size);
    if (!image.isNull())
        image.fill(color);
    return image;
}

QPainterPath StudioRaster::roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath StudioRaster::ring(const QPainterPath& outer, const QPainterPath& inner)
{
    QPainterPath path = outer;
    path.addPath(inner);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void StudioRaster::multiplyOpacity(QImage& image, double factor)
{
    if (image.isNull() || factor >= 1)
        return;
    const std::uint32_t f =
        std::uint32_t(std::lround(std::clamp(std::isfinite(factor) ? factor : 0.0, 0.0, 1.0) * 256));
    for (int y = 0; y < image.height(); ++y) {
        auto* p = image.scanLine(y);
        const int values = image.width() * 4;
        for (int i = 0; i < values; ++i)
            p[i] = std::uint8_t((p[i] * f + 128) >> 8);
    }
}

int StudioRaster::blurReach(double sigma)
{
    if (!std::isfinite(sigma) || sigma <= 0)
        return 0;
    sigma = std::min(sigma, 2048.0);
    if (sigma >= halfSizeSigma) // at half size, then scaled back up
        return 2 * blurReach(std::sqrt(std::max(sigma * sigma / 4 - 0.0625, 1.0))) + 2;
    int reach = 0;
    for (int width : boxWidths(sigma))
        reach += (width - 1) / 2;
    return reach;
}

void StudioRaster::gaussianBlur(QImage& image, double sigma)
{
    if (image.isNull() || !std::isfinite(sigma) || sigma <= 0)
        return;
    // Wider than this, a blur is a flat average of the edge anyway.
    sigma = std::min(sigma, 2048.0);
    if (image.format() != format)
        image = image.convertToFormat(format);
    // A wide blur leaves no detail finer than a few pixels: it is done at half the size, a
    // quarter of the work, and scaled back up.
    if (sigma >= halfSizeSigma && image.width() >= 8 && image.height() >= 8) {
        const QSize full = image.size();
        QImage half = image.scaled((full.width() + 1) / 2, (full.height() + 1) / 2, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        // Halving averages 2 × 2 pixels, itself a little blur: take it out of what is left to do.
        gaussianBlur(half, std::sqrt(std::max(sigma * sigma / 4 - 0.0625, 1.0)));
        image = half.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return;
    }
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine();
    std::vector<std::uint8_t> scratch(size_t(stride) * size_t(h));
    std::vector<std::uint32_t> sums;
    std::uint8_t* bits = image.bits();
    // Each pass reads one buffer and writes the other; an even number of passes ends in the image.
    for (int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius == 0)
            continue;
        boxRows(bits, scratch.data(), w, h, stride, radius);
        boxColumns(scratch.data(), bits, w, h, stride, radius, sums);
    }
}

} // namespace velmo
