#pragma once

#include "RecordingStudioEffects.h"
#include "RecordingStudioMotion.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace velmo {

// Turns one source frame into one output frame of the Studio look: the (zoomed) picture, the
// Studio frame around it (gradient backdrop, rounded, shadowed and bordered screen area), the
// motion smear, highlights, click ripples, the cursor and the round camera bubble.
//
// Its geometry is worked out with y upward in output pixels, as the project's coordinates are;
// the one conversion to image rows is `OutputSpace`. The result is a BGRA image of `size`.
// Not synchronised: one owner calls it from one thread at a time.
class RecordingStudioRenderer {
public:
    using Pose = RecordingStudioMotion::Pose;

    // The output space's one seam to image rows: y up, origin bottom left, in pixels, to y down.
    struct OutputSpace {
        double height = 0;
        QRectF rows(const QRectF& upward) const
        {
            return {upward.x(), height - upward.y() - upward.height(), upward.width(), upward.height()};
        }
        QPointF rows(const QPointF& upward) const { return {upward.x(), height - upward.y()}; }
    };

    // The default arrow, in units: 44 × 60 with its tip, the hot spot, at (5, 55) (y upward).
    static constexpr double arrowWidth = 44;
    static constexpr double arrowHeight = 60;
    static constexpr QPointF arrowHotspot{5, 55};

    explicit RecordingStudioRenderer(QSize size);

    // One output frame. `screen` is the primary source (the camera in a camera-only take),
    // `camera` the picture for the bubble. An empty size or source gives a clear frame.
    QImage image(const QImage& screen, const std::optional<QImage>& camera, bool cameraOnly, bool studio,
                 const QString& cameraCorner, const Pose& pose, const RecordingStudioEffects& effects);

    QSize size() const { return m_size; }
    // In output space (y upward): where the cropped source is shown.
    QRectF screenFrame(QSizeF source, bool studio) const;
    // In output space: the camera bubble's square.
    QRectF bubbleRect(bool studio, const QString& cameraCorner) const;
    // The default arrow's bitmap, drawn at twice its size in units.
    const QImage& arrow() const { return m_arrow; }
    // How often the Studio frame's mask, shadow and border were built.
    int frameBuilds() const { return m_frameBuilds; }

private:
    struct Placement;

    void buildFrame(const QRectF& frame);
    void place(QImage& content, const QRect& layerRect, const QImage& source, const QRectF& crop,
               const QRectF& frame) const;
    void smear(QImage& content, const QRect& layerRect, const QImage& source, const QRectF& frame, const Pose& pose,
               const Pose& previous, double strength) const;
    void applyEffects(QImage& content, const QRect& layerRect, const RecordingStudioEffects& effects,
                      const QRectF& source, const QRectF& crop, const QRectF& frame) const;
    void drawCursor(QPainter& painter, const RecordingStudioEffects& effects, const Placement& map) const;
    void drawBubble(QImage& output, const QImage& camera, bool studio, const QString& cameraCorner);

    QSize m_size;
    OutputSpace m_space;
    QImage m_background;
    QImage m_arrow;
    // The Studio frame's cache, for one screen frame (output space).
    std::optional<QRectF> m_cachedFrame;
    QImage m_frameBase; // backdrop, shadow and border, the whole output
    QImage m_frameMask; // the rounded screen area, over the content layer
    int m_frameBuilds = 0;
    // The bubble's cache, for one bubble square.
    std::optional<std::pair<QRectF, bool>> m_cachedBubble;
    QImage m_bubbleBase; // shadow and rim, over the bubble's surroundings
    QRect m_bubbleBaseRect;
    QImage m_bubbleMask; // the soft-edged disc
};

} // namespace velmo
