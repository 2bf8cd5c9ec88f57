/*
 * Checks a system cursor's geometry, picks its largest usable bitmap, and hashes the pixels with
 * the geometry to get an identifier. Only an identifier that differs from the cached one leads on
 * to PNG encoding. The cache holds a single shape, so a cursor that alternates between two is
 * encoded at each change.
 */
#include "RecordingStudioCursorSampler.h"

#include "common/Sha256.h"

#include <QBuffer>
#include <QLocale>

#include <cmath>

namespace velmo {

namespace {

constexpr int largestBitmapSide = 512;
constexpr qint64 largestBitmapBytes = 2097152;

// The shortest text that reads back to the same number, whole numbers with ".0".
QString pointText(double v)
{
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(v, 'f', 0) + QStringLiteral(".0");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool geometryValid(QSizeF size, QPointF hotspot)
{
    // NaN and infinities are refused before the range checks. The hot spot may lie on the far
    // edge: (24, 24) is valid for a 24-point cursor.
    const double w = size.width(), h = size.height(), x = hotspot.x(), y = hotspot.y();
    return std::isfinite(w) && std::isfinite(h) && std::isfinite(x) && std::isfinite(y) && w > 0 && w <= 256 && h > 0
           && h <= 256 && x >= 0 && y >= 0 && x <= w && y <= h;
}

// The bitmap with the most pixels among those of at most 512 pixels a side; the earlier one
// of equal counts.
const QImage* largestUsableBitmap(const QList<QImage>& bitmaps)
{
    const QImage* best = nullptr;
    for (const QImage& b : bitmaps) {
        if (b.width() < 1 || b.height() < 1 || b.width() > largestBitmapSide || b.height() > largestBitmapSide)
            continue;
        if (!best || qint64(b.width()) * b.height() > qint64(best->width()) * best->height())
            best = &b;
    }
    return best;
}

} // namespace

QString RecordingStudioCursorSampler::geometryText(QSizeF size, QPointF hotspot, int pixelWidth, int pixelHeight)
{
    return QStringList{pointText(size.width()), pointText(size.height()),    pointText(hotspot.x()),
                       pointText(hotspot.y()),  QString::number(pixelWidth), QString::number(pixelHeight)}
        .join(QLatin1Char(','));
}

std::optional<RecordingStudioCursorSnapshot>
RecordingStudioCursorSampler::sample(const std::optional<SystemCursorImage>& cursor)
{
    if (!cursor || !geometryValid(cursor->size, cursor->hotspot))
        return std::nullopt;
    const QImage* bitmap = largestUsableBitmap(cursor->bitmaps);
    // The limit counts whole rows with their padding. A 512 by 512 bitmap at 8 bytes a pixel takes
    // exactly 2,097,152 bytes and passes; at 16 bytes a pixel it is refused.
    if (!bitmap || bitmap->bytesPerLine() <= 0
        || qint64(bitmap->bytesPerLine()) * bitmap->height() > largestBitmapBytes)
        return std::nullopt;
    // The stored bytes, row padding included, then the geometry.
    QByteArray hashed(reinterpret_cast<const char*>(bitmap->constBits()), bitmap->bytesPerLine() * bitmap->height());
    // Equal pixels with another size or hot spot must not share an identifier, since the snapshot
    // carries both.
    hashed += geometryText(cursor->size, cursor->hotspot, bitmap->width(), bitmap->height()).toUtf8();
    const QString id = sha256Hex(hashed);
    if (m_cached && m_cached->id == id)
        return m_cached;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed or oversized encoding leaves the cache and the count as they were, so the same
    // shape is encoded again at the next sample.
    if (!bitmap->save(&buffer, "PNG") || png.size() > RecordingStudioCursorSnapshot::largestPng)
        return std::nullopt;
    m_cached = RecordingStudioCursorSnapshot{id, png, cursor->size, cursor->hotspot};
    ++m_encodes;
    return m_cached;
}

} // namespace velmo
