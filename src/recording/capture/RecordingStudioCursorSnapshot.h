#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace velmo {

// A sampled system cursor as the Studio stores it: one PNG per shape, named by an identifier
// taken from its pixels and geometry.
struct RecordingStudioCursorSnapshot {
    // 64 lower-case hexadecimal digits.
    QString id;
    // At most 524,288 bytes.
    QByteArray png;
    // Points, each side above 0 and at most 256.
    QSizeF size;
    // Points from the image's top-left corner, within `size`.
    QPointF hotspot;

    bool operator==(const RecordingStudioCursorSnapshot& other) const
    {
        // Exact comparison, unlike Qt's fuzzy one for points and sizes.
        return id == other.id && png == other.png && size.width() == other.size.width()
               && size.height() == other.size.height() && hotspot.x() == other.hotspot.x()
               && hotspot.y() == other.hotspot.y();
    }

    static constexpr qsizetype largestPng = 524288;
};

} // namespace velmo
