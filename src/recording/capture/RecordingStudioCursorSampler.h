#pragma once

#include "RecordingStudioCursorSnapshot.h"
#include "platform/PointerHooks.h"

#include <optional>

namespace velmo {

// Turns the system cursor into a snapshot. The identifier is a digest of the pixels and the
// geometry, so one shape always gets the same identifier; the costly PNG encoding runs only
// when the shape differs from the last one sampled.
class RecordingStudioCursorSampler {
public:
    std::optional<RecordingStudioCursorSnapshot> sample(const std::optional<SystemCursorImage>& cursor);

    // The text hashed after the pixels: "24.0,24.0,4.0,4.0,48,48" for a 24-point cursor with
    // its hot spot at (4, 4) drawn by a 48-pixel bitmap.
    static QString geometryText(QSizeF size, QPointF hotspot, int pixelWidth, int pixelHeight);

    const std::optional<RecordingStudioCursorSnapshot>& cached() const { return m_cached; }
    // PNG encodings performed.
    int encodes() const { return m_encodes; }

private:
    std::optional<RecordingStudioCursorSnapshot> m_cached;
    int m_encodes = 0;
};

} // namespace velmo
