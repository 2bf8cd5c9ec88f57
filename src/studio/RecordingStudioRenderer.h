#pragma once

#include "RecordingStudioEffects.h"
#include "RecordingStudioMotion.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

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

    // What a frame shows of a screen source of `source`'s size at a pose, outside camera-only
    // takes: the part of the source shown (source space) and where (output space). An empty
    // crop or frame shows nothing.
    struct Shot {
        QRectF crop;
        QRectF frame;
    };
    Shot shot(QSizeF source, bool studio, const Pose& pose) const;
    // Whether a camera that moved from `previous` to `pose` over the last frame smears the
    // picture: a move of less than a pixel anywhere in the frame leaves the ghosts within a
    // third of a pixel of the picture, which no one sees, and the picture is left as it is.
    bool smears(QSizeF source, bool studio, const Pose& pose, const Pose& previous) const;
    // The output pixels (image rows) the effects over a shot can change, as `image` draws
    // them; nothing when they draw nothing.
    std::optional<QRect> effectsReach(QSizeF source, const Shot& shot, const RecordingStudioEffects& effects) const;
    // Draws the effects over a shot as `image` does, on `patch`: the output's pixels at
    // `patchRect` (image rows) holding the shot's picture, a rectangle that holds their reach.
    void drawEffects(QImage& patch, const QRect& patchRect, QSizeF source, const Shot& shot,
                     const RecordingStudioEffects& effects) const;

    // The Studio frame around a screen frame (output space): the whole output's backdrop,
    // shadow and border, and the rounded screen area's coverage over `maskRect` (image rows),
    // as `image` lays them.
    struct FrameLayers {
        const QImage& base;
        const QImage& mask;
        QRect maskRect;
    };
    FrameLayers frameLayers(const QRectF& frame);

    // The output pixels (image rows) the camera bubble can change: its disc, and with the
    // Studio frame its shadow and rim.
    QRect bubbleReach(bool studio, const QString& cameraCorner) const;
    // Draws the bubble as `image` does, on `patch`: the output's pixels at `patchRect` (image
    // rows) holding the frame under it, a rectangle that holds the bubble's reach.
    void drawBubble(QImage& patch, const QRect& patchRect, const QImage& camera, bool studio,
                    const QString& cameraCorner);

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
    struct CursorStroke {
        QRectF rows; // where the image goes, image rows
        double opacity;
    };
    // The cursor's image and where it is drawn, its trail first; no strokes when it is not.
    std::vector<CursorStroke> cursorStrokes(const RecordingStudioEffects& effects, const Placement& map,
                                            QImage& image) const;
    void drawCursor(QPainter& painter, const RecordingStudioEffects& effects, const Placement& map) const;
    // The bubble's shadow and rim around the pixels its disc covers.
    QRect bubbleBaseRect(const QRect& bubblePixels) const;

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
