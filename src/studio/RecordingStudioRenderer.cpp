/*
 * Paints one output picture from a source picture, a camera pose and a set of effects. image runs
 * the steps in order: place the visible crop, smear it if the camera moved, draw the effects, cut
 * the result to the rounded frame over a prepared backdrop, and add the camera bubble last. The
 * remaining public steps give the same geometry and layers piece by piece, so a change to one path
 * has to be matched in the other. Positions are worked out with y upward and turned into pixel
 * rows by m_space just before painting. The frame and bubble layers are cached and rebuilt when
 * their rectangle changes.
 */
#include "RecordingStudioRenderer.h"

#include "StudioRaster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmo {

namespace {

// The first 24 highlights in the list are considered, whereas for ripples it is the last 8.
// applyEffects and effectsReach must use the same limits.
constexpr int largestHighlights = 24;
constexpr int largestRipples = 8;
// Age at which a ripple is over. Ages are divided by it to get the 0…1 that rippleRadius expects.
constexpr double rippleLife = 0.8;
constexpr double smearBase = 0.35;
constexpr int smearGhosts = 6;

// Just the opacity is clamped; the colour parts are expected within 0…1.
QColor rgb(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

bool finitePoint(const StudioPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

QRectF toQRect(const StudioRect& r)
{
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

StudioRect toStudioRect(const QRectF& r)
{
    return {{r.x(), r.y()}, {r.width(), r.height()}};
}

// The pixels a rectangle of rows touches.
QRect covering(const QRectF& rows)
{
    // QRect takes its last pixel inclusively, hence the minus one after rounding up. A span from
    // 2.3 to 5.1 touches pixels 2 to 5.
    const int left = int(std::floor(rows.left()));
    const int top = int(std::floor(rows.top()));
    return QRect(QPoint(left, top), QPoint(int(std::ceil(rows.right())) - 1, int(std::ceil(rows.bottom())) - 1));
}

// A rectangle whose edges lie within a hundredth of a pixel of whole pixels, as whole pixels.
std::optional<QRect> whole(const QRectF& r)
{
    // An edge at 1919.995 counts as 1920, while one at 0.5 gives no result. place uses this to
    // recognise an uncropped picture despite rounding.
    const auto near = [](double v) { return std::abs(v - std::round(v)) < 0.01; };
    if (!near(r.left()) || !near(r.top()) || !near(r.right()) || !near(r.bottom()))
        return std::nullopt;
    return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                 QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
}

// A click ripple's outer radius at `t` (0…1) of its life, in an output `h` pixels high.
double rippleRadius(double h, double t)
{
    // Grows fast and then settles. In an output 1000 pixels high the radius goes from 9 at the
    // start to 37 at half its life and 41 at the end.
    return h * ((1 - std::pow(1 - t, 3)) * 0.032 + 0.009);
}

} // namespace

// Maps the project's normalised points and rectangles into output space (y upward).
struct RecordingStudioRenderer::Placement {
    QRectF source; // source extent, source space
    QRectF crop; // visible part of it
    QRectF frame; // where it is shown, output space

    // With a source 1920 wide, a crop from 480 to 1440 and a frame from 0 to 1920, x = 0.5 is
    // source pixel 960 and lands at 960. A point outside the crop lands outside the frame, which
    // callers use to leave things out. The crop must not be empty.
    QPointF point(const StudioPoint& p) const
    {
        return {frame.x() + frame.width() * ((source.x() + p.x * source.width() - crop.x()) / crop.width()),
                frame.y() + frame.height() * ((source.y() + p.y * source.height() - crop.y()) / crop.height())};
    }
    // The origin is the corner with the lowest coordinates, the bottom-left one here, and the size
    // is scaled by the same factors as a point.
    QRectF rect(const StudioRect& r) const
    {
        const QPointF origin = point(r.origin);
        return {origin.x(), origin.y(), r.size.width * source.width() / crop.width() * frame.width(),
                r.size.height * source.height() / crop.height() * frame.height()};
    }
};

// Prepares what depends on the output size or on nothing at all, so that no frame has to draw the
// backdrop or the arrow again.
RecordingStudioRenderer::RecordingStudioRenderer(QSize size) : m_size(size), m_space{double(size.height())}
{
    // The backdrop: from the top-left corner in deep blue to the bottom-right in violet.
    m_background = StudioRaster::layer(m_size);
    if (!m_background.isNull()) {
        QPainter painter(&m_background);
        // With y upward, (0, height) is the top-left corner and (width, 0) the bottom-right one.
        QLinearGradient gradient(m_space.rows(QPointF(0, size.height())), m_space.rows(QPointF(size.width(), 0)));
        gradient.setColorAt(0, rgb(0.12, 0.18, 0.38));
        gradient.setColorAt(1, rgb(0.33, 0.20, 0.52));
        painter.fillRect(m_background.rect(), gradient);
    }

    // The default arrow, drawn at twice its size in units: y upward in units, rows in pixels.
    constexpr double scale = 2;
    // The outline starts at the tip, (5, 55), and is drawn twice: once in black for the shadow and
    // once in white with a dark edge.
    QPainterPath arrow;
    arrow.moveTo(5, 55);
    for (const QPointF& p :
         {QPointF(5, 13), QPointF(16, 23), QPointF(26, 5), QPointF(33, 9), QPointF(23, 27), QPointF(38, 27)})
        arrow.lineTo(p);
    arrow.closeSubpath();
    // The negative vertical scale turns the upward units into rows counted from the top, and the
    // shift by the full height brings the result back into the bitmap.
    const QTransform units(scale, 0, 0, -scale, 0, arrowHeight * scale);
    const QPen outline(rgb(0.08, 0.08, 0.08), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QSize bitmap(int(arrowWidth * scale), int(arrowHeight * scale));
    QImage shadow = StudioRaster::layer(bitmap);
    {
        // The inner scope ends this painter before the pixels are changed directly below; an image
        // should not be altered while a painter is active on it.
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow falls one unit below the arrow.
        painter.setTransform(QTransform::fromTranslate(0, -1) * units);
        painter.setPen(QPen(Qt::black, outline.widthF(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::black);
        painter.drawPath(arrow);
    }
    StudioRaster::multiplyOpacity(shadow, 0.4);
    StudioRaster::gaussianBlur(shadow, scale);
    // The blurred shadow becomes the ground on which the arrow itself is painted, so a single
    // image carries both.
    m_arrow = shadow;
    QPainter painter(&m_arrow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(units);
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

// Without the Studio frame the picture gets the whole output, whatever its proportions. With it,
// the picture is fitted and centred within margins of 8% on each side.
QRectF RecordingStudioRenderer::screenFrame(QSizeF source, bool studio) const
{
    const double w = m_size.width();
    const double h = m_size.height();
    if (!studio)
        return {0, 0, w, h};
    const double insetWidth = w * (1 - 2 * 0.08);
    const double insetHeight = h * (1 - 2 * 0.08);
    // A source without a size has no proportions to keep and gets the whole inset area.
    if (!(source.width() > 0) || !(source.height() > 0))
        return {w * 0.08, h * 0.08, insetWidth, insetHeight};
    // The smaller ratio keeps the picture inside on both axes. For a 1600×1200 source in a
    // 1920×1080 output the scale is 0.756, giving 1209.6×907.2 at (355.2, 86.4).
    const double s = std::min(insetHeight / source.height(), insetWidth / source.width());
    return {(w - s * source.width()) / 2, (h - s * source.height()) / 2, s * source.width(), s * source.height()};
}

// The circle's bounding square, y upward, which is why a top corner has the large vertical value.
// In a 1920×1080 Studio output the side is 216 and the margin 46.44, so top-right starts at
// (1657.56, 817.56). Names not ending in "right" go left, and those not starting with "top" go to
// the bottom.
QRectF RecordingStudioRenderer::bubbleRect(bool studio, const QString& cameraCorner) const
{
    const double w = m_size.width();
    const double h = m_size.height();
    const double m = std::min(w, h);
    const double margin = studio ? 0.043 * m : 24;
    const double d = studio ? 0.2 * m : 0.23 * m;
    const double left = cameraCorner.endsWith(QLatin1String("right")) ? w - d - margin : margin;
    const double bottom = cameraCorner.startsWith(QLatin1String("top")) ? h - d - margin : margin;
    return {left, bottom, d, d};
}

// Paints the cropped source into the frame. content holds just the output pixels of layerRect, so
// the painter is shifted and the rest can work in output coordinates.
void RecordingStudioRenderer::place(QImage& content, const QRect& layerRect, const QImage& source, const QRectF& crop,
                                    const QRectF& frame) const
{
    // The crop is measured upward from the bottom of the source, so it is flipped with the
    // source's height and not the output's.
    const OutputSpace sourceSpace{double(source.height())};
    const QRectF from = sourceSpace.rows(crop);
    const QRectF to = m_space.rows(frame);
    QPainter painter(&content);
    painter.translate(-layerRect.topLeft());
    // Replaces the pixels beneath instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const auto wholeSource = whole(from);
    if (wholeSource && *wholeSource == source.rect()) {
        // The whole picture, scaled down by averaging the area each output pixel covers.
        const QRect target(QPoint(int(std::lround(to.left())), int(std::lround(to.top()))),
                           QPoint(int(std::lround(to.right())) - 1, int(std::lround(to.bottom())) - 1));
        if (target.isEmpty())
            return;
        // At equal size the pixels are copied without resampling, which keeps text as sharp as it
        // was recorded.
        if (target.size() == source.size())
            painter.drawImage(target.topLeft(), source);
        else
            painter.drawImage(target.topLeft(),
                              source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return;
    }
    // A crop keeps its fractional edges and is interpolated, so a slow zoom or pan glides instead
    // of stepping from pixel to pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(to, source, from);
}

// Expects content to hold the sharp picture already, since that supplies the base share of the
// result.
void RecordingStudioRenderer::smear(QImage& content, const QRect& layerRect, const QImage& source, const QRectF& frame,
                                    const Pose& pose, const Pose& previous, double strength) const
{
    // The picture at 0.35 plus six ghosts towards the previous pose at 0.65 ÷ 6 each: the
    // weights sum to one, so a still picture keeps its brightness. The ghosts are summed at
    // full precision and weighted once, so that no rounding darkens or brightens the result.
    const QRectF extent(0, 0, source.width(), source.height());
    const double dx = previous.center.x - pose.center.x;
    const double dy = previous.center.y - pose.center.y;
    const double dz = previous.zoom - pose.zoom;
    const qsizetype values = qsizetype(content.width()) * 4;
    // Sixteen bits are enough for the sum: six ghosts of at most 255 come to 1530.
    std::vector<std::uint16_t> sum(size_t(values) * size_t(content.height()), 0);
    QImage ghost = StudioRaster::layer(content.size());
    if (ghost.isNull())
        return;
    for (int i = 1; i <= smearGhosts; ++i) {
        // With the 0.315 that a blur of 0.7 leads to, the first ghost lies 0.0525 of the way back
        // to the previous pose and the sixth 0.315.
        const double f = strength * i / smearGhosts;
        const Pose at{{pose.center.x + dx * f, pose.center.y + dy * f}, pose.zoom + dz * f};
        const QRectF crop = toQRect(RecordingStudioMotion::crop(toStudioRect(extent), at));
        // Without clearing, pixels the next ghost does not cover would still show the one before.
        ghost.fill(Qt::transparent);
        place(ghost, layerRect, source, crop, frame);
        // The four bytes of a pixel are summed alike, opacity included, so the order of the
        // channels does not matter here.
        for (int y = 0; y < ghost.height(); ++y) {
            const std::uint8_t* row = ghost.constScanLine(y);
            std::uint16_t* total = sum.data() + y * values;
            for (qsizetype k = 0; k < values; ++k)
                total[k] = std::uint16_t(total[k] + row[k]);
        }
    }
    // Weights in 1/65536: the picture's 0.35 and each ghost's 0.65 ÷ 6.
    const std::uint32_t base = std::uint32_t(std::lround(smearBase * 65536));
    const std::uint32_t each = std::uint32_t(std::lround((1 - smearBase) / smearGhosts * 65536));
    for (int y = 0; y < content.height(); ++y) {
        std::uint8_t* row = content.scanLine(y);
        const std::uint16_t* total = sum.data() + y * values;
        // Adding 32768 rounds to the nearest value before the shift. A channel at 255 everywhere
        // stays at 255, and the cap covers any excess from the rounded weights.
        for (qsizetype k = 0; k < values; ++k)
            row[k] = std::uint8_t(std::min<std::uint32_t>((row[k] * base + total[k] * each + 32768) >> 16, 255));
    }
}

// Works out where the cursor and its trail go without painting them. drawCursor and effectsReach
// both use the result, so the pixels reported and the pixels painted agree. The strokes are in
// painting order, and the picture to draw is handed back through image. An unusable position, size
// or artwork gives an empty list.
std::vector<RecordingStudioRenderer::CursorStroke>
RecordingStudioRenderer::cursorStrokes(const RecordingStudioEffects& effects, const Placement& map, QImage& image) const
{
    std::vector<CursorStroke> strokes;
    if (!effects.cursor || !finitePoint(*effects.cursor) || !std::isfinite(effects.cursorSize)
        || !std::isfinite(effects.cursorOpacity))
        return strokes;
    // Project validation accepts a cursor scale of up to 4, but drawing stops at 3, so 3.5 looks
    // the same as 3.
    const double s = std::clamp(effects.cursorSize, 0.5, 3.0);
    const double h = m_size.height();
    double scale = 0;
    QPointF hotspot;
    double width = 0;
    double height = 0;
    if (!effects.cursorArtwork) {
        image = m_arrow;
        // Fifty units of the arrow take 2.2% of the output height: at 1080 and size 1 that is
        // 23.76 pixels. Width and height are in units here, and the finer bitmap is fitted into
        // the resulting rectangle.
        scale = s * h * 0.022 / 50;
        hotspot = arrowHotspot;
        width = arrowWidth;
        height = arrowHeight;
    } else {
        const auto& artwork = *effects.cursorArtwork;
        image = artwork.image;
        if (image.isNull() || !(artwork.size.width > 0) || !(artwork.size.height > 0)
            || !std::isfinite(artwork.size.width) || !std::isfinite(artwork.size.height)
            || !finitePoint(artwork.hotspot))
            return strokes;
        width = image.width();
        height = image.height();
        // The artwork's nominal height applies to an output 1080 high. A cursor 32 high is drawn
        // 64 pixels high at 2160, however many pixels its image has. The width follows the image's
        // own proportions.
        scale = artwork.size.height * (s * h / 1080) / height;
        // The hot spot is measured from the top-left corner; the image's own origin is its
        // bottom-left corner.
        hotspot = {artwork.hotspot.x / artwork.size.width * width,
                   (1 - artwork.hotspot.y / artwork.size.height) * height};
    }
    // A cursor larger than the output, or far outside it, is not drawn: such coordinates are
    // beyond what the rasteriser handles.
    if (!std::isfinite(scale) || !(scale > 0) || width * scale > 4.0 * (m_size.width() + m_size.height())
        || height * scale > 4.0 * (m_size.width() + m_size.height()))
        return strokes;
    // Puts the hot spot, not the image's corner, on the given point. A stroke that does not meet
    // the frame is dropped.
    const auto drawAt = [&](QPointF q, double opacity) {
        const QRectF upward(q.x() - hotspot.x() * scale, q.y() - hotspot.y() * scale, width * scale, height * scale);
        if (!upward.intersects(map.frame))
            return;
        strokes.push_back({m_space.rows(upward), std::clamp(opacity, 0.0, 1.0)});
    };
    const QPointF cursor = map.point(*effects.cursor);
    // The distance is in normalised units, so a pointer that moved by no more than a thousandth
    // leaves no trail.
    if (effects.motionBlur > 0 && effects.cursorTrail && finitePoint(*effects.cursorTrail)
        && std::hypot(effects.cursorTrail->x - effects.cursor->x, effects.cursorTrail->y - effects.cursor->y) > 0.001) {
        const double m = std::min(effects.motionBlur, 1.0);
        const QPointF trail = map.point(*effects.cursorTrail);
        // For a blur of 0.7 the ghosts lie 0.467 and 0.233 of the way back. The farther one comes
        // first, so the nearer one and then the cursor itself cover it.
        for (double fraction : {2 * m / 3, m / 3})
            drawAt(cursor + (trail - cursor) * fraction, effects.cursorOpacity * 0.12);
    }
    drawAt(cursor, effects.cursorOpacity);
    return strokes;
}

void RecordingStudioRenderer::drawCursor(QPainter& painter, const RecordingStudioEffects& effects,
                                         const Placement& map) const
{
    QImage image;
    for (const CursorStroke& stroke : cursorStrokes(effects, map, image)) {
        painter.setOpacity(stroke.opacity);
        painter.drawImage(stroke.rows, image);
    }
    painter.setOpacity(1);
}

// Paints over a picture that place has already put into content. The order matters: spotlights,
// blurs, selections, ripples, cursor. A blur therefore softens the darkened picture but leaves
// outlines, ripples and the cursor crisp.
void RecordingStudioRenderer::applyEffects(QImage& content, const QRect& layerRect,
                                           const RecordingStudioEffects& effects, const QRectF& source,
                                           const QRectF& crop, const QRectF& frame) const
{
    using Kind = RecordingStudioEffects::Highlight::Kind;
    const Placement map{source, crop, frame};
    const double h = m_size.height();
    // Clipping to the frame lets the steps below paint shapes that stick out of it.
    const QRectF frameRows = m_space.rows(frame);

    struct Shape {
        Kind kind;
        double opacity;
        std::optional<double> luminance;
        QRectF r; // output space, within the frame; empty: not drawn
    };
    std::vector<Shape> shapes;
    const int considered = std::min<int>(int(effects.highlights.size()), largestHighlights);
    for (int i = 0; i < considered; ++i) {
        const auto& highlight = effects.highlights[size_t(i)];
        const StudioRect& rect = highlight.rect;
        if (!finitePoint(rect.origin) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)
            || !std::isfinite(highlight.opacity) || !(rect.size.width > 0) || !(rect.size.height > 0))
            continue;
        // A highlight outside the visible crop is kept with an empty rectangle. A spotlight that
        // has been zoomed out of view thus still darkens the picture, though it cuts no hole.
        shapes.push_back(
            {highlight.kind, highlight.opacity, highlight.backgroundLuminance, map.rect(rect).intersected(frame)});
    }

    QPainter painter(&content);
    painter.translate(-layerRect.topLeft());
    painter.setClipRect(frameRows);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);

    // Spotlights, all at once: the picture darkened by the strongest of them except inside
    // each spotlight's rounded rectangle.
    double dim = -1;
    for (const Shape& s : shapes)
        if (s.kind == Kind::spotlight)
            dim = std::max(dim, s.opacity);
    // Minus one stands for no spotlight. At least 15% of the picture's brightness remains under
    // the strongest one.
    if (dim >= 0) {
        dim = std::clamp(dim, 0.0, 0.85);
        QImage shade = StudioRaster::filled(content.size(), rgb(0, 0, 0, dim));
        {
            QPainter holes(&shade);
            holes.translate(-layerRect.topLeft());
            holes.setRenderHint(QPainter::Antialiasing);
            // Erases the shade wherever a shape is painted, so overlapping spotlights simply share
            // one clear area.
            holes.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            for (const Shape& s : shapes)
                if (s.kind == Kind::spotlight && !s.r.isEmpty())
                    holes.fillPath(StudioRaster::roundedRect(m_space.rows(s.r), std::min(s.r.height() * 0.12, 10.0)),
                                   Qt::white);
        }
        painter.drawImage(layerRect.topLeft(), shade);
    }

    // Blurs, each over what is drawn so far.
    for (const Shape& s : shapes) {
        if (s.kind != Kind::blur || s.r.isEmpty())
            continue;
        const double o = std::clamp(s.opacity, 0.0, 1.0);
        // For a blur the opacity sets the strength, not the transparency. At a height of 1080
        // sigma runs from 5.4 at opacity 0 to 43.2 at 1, and it is kept at 4 or more for small
        // outputs.
        const double sigma = std::max((o * 0.035 + 0.005) * h, 4.0);
        const int reach = StudioRaster::blurReach(sigma);
        const QRectF rows = m_space.rows(s.r);
        // Only what the blur can reach from inside the shape; beyond the content's edge the
        // edge pixels repeat.
        const QRect region = covering(rows).adjusted(-reach, -reach, reach, reach).intersected(layerRect);
        if (region.isEmpty())
            continue;
        // Copies the pixels as painted so far, translated from output coordinates to those of the
        // layer. Where two blurs overlap, the second works on the result of the first.
        QImage blurred = content.copy(region.translated(-layerRect.topLeft()));
        StudioRaster::gaussianBlur(blurred, sigma);
        QBrush brush(blurred);
        // A texture brush starts at the painter's origin; without this shift the blurred patch
        // would appear displaced.
        brush.setTransform(QTransform::fromTranslate(region.x(), region.y()));
        painter.fillPath(StudioRaster::roundedRect(rows, std::min(s.r.height() * 0.1, 8.0)), brush);
    }

    // Selections: a faint fill and a crisp outline, deep blue on light text backgrounds and
    // warm yellow on dark ones.
    const double outlineWidth = std::max(h * 0.0018, 1.5);
    for (const Shape& s : shapes) {
        if (s.kind != Kind::selection || s.r.isEmpty())
            continue;
        const double o = std::clamp(s.opacity, 0.0, 1.0);
        // Without a measured background the text is taken to stand on a light one.
        const bool light = !s.luminance || *s.luminance >= 0.45;
        const QColor color = light ? rgb(0.12, 0.28, 0.70) : rgb(1.0, 0.84, 0.30);
        const double c = std::min(s.r.height() * 0.14, 5.0);
        const QRectF rows = m_space.rows(s.r);
        const QPainterPath inner = StudioRaster::roundedRect(rows, c);
        painter.setOpacity(o * 0.12);
        painter.fillPath(inner, color);
        painter.setOpacity(o);
        // The outline grows outwards, so it does not cover the text's edge. Adding the same width
        // to the corner radius keeps the line evenly thick around the corners.
        const QRectF grown = rows.adjusted(-outlineWidth, -outlineWidth, outlineWidth, outlineWidth);
        painter.fillPath(StudioRaster::ring(StudioRaster::roundedRect(grown, c + outlineWidth), inner), color);
    }
    painter.setOpacity(1);

    // Click ripples, the most recent eight.
    const size_t firstClick = effects.clicks.size() > largestRipples ? effects.clicks.size() - largestRipples : 0;
    const double ringWidth = std::max(h * 0.0024, 1.5);
    for (size_t i = firstClick; i < effects.clicks.size(); ++i) {
        const auto& click = effects.clicks[i];
        // effectsReach repeats this test; the two must stay alike, or a ripple could be painted
        // outside the area reported for it.
        if (!std::isfinite(click.age) || click.age < 0 || click.age >= rippleLife || !finitePoint(click.point))
            continue;
        const double t = click.age / rippleLife;
        const double radius = rippleRadius(h, t);
        // Fades in a straight line: an age of 0.4 is half the life and gives an opacity of 0.46.
        const QColor color = rgb(1.0, 0.78, 0.27, (1 - t) * 0.92);
        const QPointF upward = map.point(click.point);
        // A click just outside the frame is still drawn if its ring can reach in, and the clip
        // cuts off the rest.
        if (!map.frame.adjusted(-radius, -radius, radius, radius).contains(upward))
            continue;
        const QPointF p = m_space.rows(upward);
        QPainterPath outer;
        outer.addEllipse(p, radius, radius);
        QPainterPath inner;
        // While the radius is no larger than the ring's width there is no hole and the ripple is a
        // full disc. That happens in small outputs, such as one 100 pixels high, where a ripple
        // starts at 0.9.
        const double hole = std::max(radius - ringWidth, 0.0);
        if (hole > 0)
            inner.addEllipse(p, hole, hole);
        painter.fillPath(StudioRaster::ring(outer, inner), color);
        // A filled dot marks the first quarter of the life. Its extra opacity falls from 0.4 to 0
        // over that time, so it vanishes without a step.
        if (t < 0.25) {
            QPainterPath dot;
            dot.addEllipse(p, radius * 0.45, radius * 0.45);
            painter.setOpacity(std::clamp((0.25 - t) * 1.6, 0.0, 1.0));
            painter.fillPath(dot, color);
            painter.setOpacity(1);
        }
    }

    // Last, so that the pointer lies on top of the other effects.
    drawCursor(painter, effects, map);
}

// Geometry alone, with nothing painted. The crop depends on the pose, while the frame depends just
// on the source's proportions and the Studio setting.
RecordingStudioRenderer::Shot RecordingStudioRenderer::shot(QSizeF source, bool studio, const Pose& pose) const
{
    const QRectF extent(QPointF(0, 0), source);
    QRectF crop = toQRect(RecordingStudioMotion::crop(toStudioRect(extent), pose));
    // A pose that is not a number shows the whole picture.
    if (!std::isfinite(crop.x()) || !std::isfinite(crop.y()) || !std::isfinite(crop.width())
        || !std::isfinite(crop.height()))
        crop = extent;
    return {crop, screenFrame(source, studio)};
}

// Decides whether a smear would be visible at all. Sub-pixel movement is left out, since softening
// the picture for it would cost sharpness and show no motion.
bool RecordingStudioRenderer::smears(QSizeF source, bool studio, const Pose& pose, const Pose& previous) const
{
    const double change = std::abs(previous.center.x - pose.center.x) + std::abs(previous.center.y - pose.center.y)
                          + std::abs(previous.zoom - pose.zoom);
    // The cheap comparison comes first and also turns away poses that are not numbers.
    if (!std::isfinite(change) || !(change > 0.0001))
        return false;
    const Shot now = shot(source, studio, pose);
    const QRectF before = shot(source, studio, previous).crop;
    if (!(now.crop.width() > 0) || !(now.crop.height() > 0))
        return false;
    // How far each edge of the part shown moved, in output pixels.
    const double across = now.frame.width() / now.crop.width();
    const double down = now.frame.height() / now.crop.height();
    // All four edges are measured because a zoom can move them by different amounts. With a crop
    // 960 wide in a frame 1920 wide, an edge that moves 0.4 source pixels moves 0.8 on screen,
    // which is below the limit of 1.
    const double moved = std::max({std::abs(before.left() - now.crop.left()) * across,
                                   std::abs(before.right() - now.crop.right()) * across,
                                   std::abs(before.top() - now.crop.top()) * down,
                                   std::abs(before.bottom() - now.crop.bottom()) * down});
    return !std::isfinite(moved) || moved >= 1;
}

// Gives a rectangle enclosing the pixels that applyEffects may change for the same input, or
// nothing when it would paint nothing. Its tests mirror those in applyEffects and have to change
// together with them.
std::optional<QRect> RecordingStudioRenderer::effectsReach(QSizeF source, const Shot& shot,
                                                           const RecordingStudioEffects& effects) const
{
    const Placement map{QRectF(QPointF(0, 0), source), shot.crop, shot.frame};
    const double h = m_size.height();
    // Everything is drawn within the frame, and within the output.
    const QRect within = covering(m_space.rows(shot.frame)).intersected(QRect(QPoint(0, 0), m_size));
    QRect reach;
    const int considered = std::min<int>(int(effects.highlights.size()), largestHighlights);
    // One usable highlight of any kind settles the answer as the whole frame, so ripples and
    // cursor need no measuring then.
    for (int i = 0; i < considered; ++i) {
        const auto& highlight = effects.highlights[size_t(i)];
        const StudioRect& rect = highlight.rect;
        // A spotlight darkens everything around it, and a blur reaches beyond its shape.
        if (finitePoint(rect.origin) && std::isfinite(rect.size.width) && std::isfinite(rect.size.height)
            && std::isfinite(highlight.opacity) && rect.size.width > 0 && rect.size.height > 0)
            return within.isEmpty() ? std::nullopt : std::optional(within);
    }
    const size_t firstClick = effects.clicks.size() > largestRipples ? effects.clicks.size() - largestRipples : 0;
    for (size_t i = firstClick; i < effects.clicks.size(); ++i) {
        const auto& click = effects.clicks[i];
        if (!std::isfinite(click.age) || click.age < 0 || click.age >= rippleLife || !finitePoint(click.point))
            continue;
        // Two spare pixels take in the soft edge that smoothing adds to the ring.
        const double radius = rippleRadius(h, click.age / rippleLife) + 2;
        const QPointF p = m_space.rows(map.point(click.point));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        reach |= covering(QRectF(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius)).intersected(within);
    }
    QImage image;
    // The image is needed just to satisfy the call; the rectangles matter here, again with two
    // pixels to spare.
    for (const CursorStroke& stroke : cursorStrokes(effects, map, image))
        reach |= covering(stroke.rows.adjusted(-2, -2, 2, 2)).intersected(within);
    if (reach.isEmpty())
        return std::nullopt;
    return reach;
}

// patch must already hold the placed picture for patchRect, in output pixels. A blur samples
// within the patch alone, so a patch smaller than the area effectsReach gives can change its look
// near the edges.
void RecordingStudioRenderer::drawEffects(QImage& patch, const QRect& patchRect, QSizeF source, const Shot& shot,
                                          const RecordingStudioEffects& effects) const
{
    applyEffects(patch, patchRect, effects, QRectF(QPointF(0, 0), source), shot.crop, shot.frame);
}

// Rebuilds the layers when the frame differs from the cached one. The rectangle returned is worked
// out as in buildFrame, because the mask's first pixel belongs to its top-left corner.
RecordingStudioRenderer::FrameLayers RecordingStudioRenderer::frameLayers(const QRectF& frame)
{
    if (!m_cachedFrame || *m_cachedFrame != frame)
        buildFrame(frame);
    return {m_frameBase, m_frameMask, covering(m_space.rows(frame)).intersected(QRect(QPoint(0, 0), m_size))};
}

// Makes two layers: a mask the size of the frame's pixels, and a base the size of the output with
// backdrop, shadow and rim. Neither depends on the source picture, so they serve as long as the
// frame stays the same.
void RecordingStudioRenderer::buildFrame(const QRectF& frame)
{
    const double w = m_size.width();
    const double h = m_size.height();
    const double g = std::min(w, h) * 0.021;
    const QRectF rows = m_space.rows(frame);
    const QRect layerRect = covering(rows).intersected(QRect(QPoint(0, 0), m_size));

    m_frameMask = StudioRaster::layer(layerRect.size());
    if (!m_frameMask.isNull()) {
        QPainter painter(&m_frameMask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-layerRect.topLeft());
        painter.fillPath(StudioRaster::roundedRect(rows, g), Qt::white);
    }

    // The drop shadow, blurred on a layer wider than the output so that its edges fade out as
    // they would over an endless clear plane.
    const double sigma = h * 0.023;
    const int reach = StudioRaster::blurReach(sigma);
    // The extra reach on each side means the painting below has to be shifted by it, and the
    // finished shadow drawn back by the same amount.
    QImage shadow = StudioRaster::layer(m_size + QSize(2 * reach, 2 * reach));
    if (!shadow.isNull()) {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the shadow down by 1.4% of the height, about 15 pixels at 1080, so the light seems
        // to come from above.
        painter.translate(reach, reach + h * 0.014);
        painter.fillPath(StudioRaster::roundedRect(rows, g), rgb(0, 0, 0, 0.68));
    }
    StudioRaster::gaussianBlur(shadow, sigma);

    // Paints on a copy, since the plain backdrop is needed again for the next frame rectangle.
    m_frameBase = m_background.copy();
    QPainter painter(&m_frameBase);
    painter.drawImage(QPointF(-reach, -reach), shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    // A faint white shape one pixel larger than the frame. The content later covers its middle,
    // which leaves a thin rim.
    painter.fillPath(StudioRaster::roundedRect(rows.adjusted(-1, -1, 1, 1), g + 1), rgb(1, 1, 1, 0.16));
    m_cachedFrame = frame;
    ++m_frameBuilds;
}

QRect RecordingStudioRenderer::bubbleBaseRect(const QRect& bubblePixels) const
{
    const double sigma = m_size.height() * 0.014;
    const double drop = m_size.height() * 0.009;
    const int reach = StudioRaster::blurReach(sigma) + 3;
    // The shadow is shifted down, so just the lower side gets the extra rows: 10 of them at a
    // height of 1080, where the drop is 9.72.
    return bubblePixels.adjusted(-reach, -reach, reach, reach + int(std::ceil(drop)));
}

// The output pixels drawBubble may touch, cut to the output. The shadow and rim count just with
// the Studio frame, and the one-pixel margin has to match the one in drawBubble.
QRect RecordingStudioRenderer::bubbleReach(bool studio, const QString& cameraCorner) const
{
    const QRect bubblePixels = covering(m_space.rows(bubbleRect(studio, cameraCorner)).adjusted(-1, -1, 1, 1));
    return (studio ? bubbleBaseRect(bubblePixels) | bubblePixels : bubblePixels)
        .intersected(QRect(QPoint(0, 0), m_size));
}

// Paints into output, whose first pixel is the top-left of outputRect, so a part of the frame can
// be redrawn by itself. Shadow and rim go first, then the camera picture cut to a disc.
void RecordingStudioRenderer::drawBubble(QImage& output, const QRect& outputRect, const QImage& camera, bool studio,
                                         const QString& cameraCorner)
{
    const QRectF bubble = bubbleRect(studio, cameraCorner);
    const QRectF rows = m_space.rows(bubble);
    const double d = bubble.width();
    const QPointF centre = rows.center();
    const QRect bubblePixels = covering(rows.adjusted(-1, -1, 1, 1));
    if (!(d > 1))
        return;

    // The Studio flag is part of the key because the shadow exists just with it. The mask and base
    // depend on nothing else that changes, so a new camera picture does not rebuild them.
    if (!m_cachedBubble || *m_cachedBubble != std::pair(bubble, studio)) {
        // The disc with a 1.2-pixel soft edge.
        m_bubbleMask = StudioRaster::layer(bubblePixels.size());
        if (!m_bubbleMask.isNull()) {
            QPainter painter(&m_bubbleMask);
            painter.translate(-bubblePixels.topLeft());
            const double outer = d / 2 + 0.6;
            QRadialGradient disc(centre, outer);
            // Fully opaque up to 0.6 pixel inside the edge and clear 0.6 pixel outside. For a
            // diameter of 216 the fade runs from 107.4 to 108.6.
            disc.setColorAt((d / 2 - 0.6) / outer, Qt::white);
            disc.setColorAt(1, Qt::transparent);
            painter.fillRect(bubblePixels, disc);
        }
        // Cleared even without the Studio frame: the drawing below goes by whether this image is
        // null, so a shadow left from an earlier call would reappear.
        m_bubbleBase = {};
        if (studio) {
            // A soft shadow a little below the disc, then a thin bright rim around it.
            const double sigma = m_size.height() * 0.014;
            const double drop = m_size.height() * 0.009;
            m_bubbleBaseRect = bubbleBaseRect(bubblePixels);
            m_bubbleBase = StudioRaster::layer(m_bubbleBaseRect.size());
            if (!m_bubbleBase.isNull()) {
                {
                    QPainter painter(&m_bubbleBase);
                    // Rows count downward, so a positive drop puts the shadow below the disc.
                    painter.translate(-m_bubbleBaseRect.topLeft() + QPointF(0, drop));
                    painter.setRenderHint(QPainter::Antialiasing);
                    QPainterPath disc;
                    disc.addEllipse(centre, d / 2, d / 2);
                    painter.fillPath(disc, Qt::black);
                }
                StudioRaster::gaussianBlur(m_bubbleBase, sigma);
                StudioRaster::multiplyOpacity(m_bubbleBase, 0.55);
                QPainter painter(&m_bubbleBase);
                painter.translate(-m_bubbleBaseRect.topLeft());
                const double rim = d / 2 + 2.5;
                QRadialGradient glow(centre, rim);
                // The rim is bright up to one pixel beyond the disc and fades out by 2.5. The
                // gradient fills the middle as well, where the camera picture covers it.
                glow.setColorAt((d / 2 + 1) / rim, rgb(1, 1, 1, 0.9));
                glow.setColorAt(1, Qt::transparent);
                QPainterPath around;
                around.addEllipse(centre, rim, rim);
                painter.fillPath(around, glow);
            }
        }
        m_cachedBubble = std::pair(bubble, studio);
    }

    QPainter painter(&output);
    painter.translate(-outputRect.topLeft());
    if (!m_bubbleBase.isNull())
        painter.drawImage(m_bubbleBaseRect.topLeft(), m_bubbleBase);

    // The largest centred square of the camera, mirrored as a mirror shows the user.
    const int n = std::min(camera.width(), camera.height());
    const QRect square((camera.width() - n) / 2, (camera.height() - n) / 2, n, n);
    const int side = std::max(int(std::lround(d)), 1);
    const QImage face =
        camera.copy(square).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).mirrored(true, false);
    QImage layer = StudioRaster::layer(bubblePixels.size());
    if (layer.isNull() || m_bubbleMask.isNull())
        return;
    {
        QPainter picture(&layer);
        picture.translate(-bubblePixels.topLeft());
        picture.setRenderHint(QPainter::SmoothPixmapTransform);
        picture.drawImage(rows, face);
        // The mask is in the layer's own pixels, so the shift to output coordinates must be undone
        // before it is applied.
        picture.resetTransform();
        // Keeps the picture in proportion to the mask's opacity, which gives the disc its soft
        // edge.
        picture.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        picture.drawImage(0, 0, m_bubbleMask);
    }
    painter.drawImage(bubblePixels.topLeft(), layer);
}

// Builds the complete frame. A missing screen picture gives back the fresh layer with no backdrop,
// effects or bubble.
QImage RecordingStudioRenderer::image(const QImage& screen, const std::optional<QImage>& camera, bool cameraOnly,
                                      bool studio, const QString& cameraCorner, const Pose& pose,
                                      const RecordingStudioEffects& effects)
{
    QImage output = StudioRaster::layer(m_size);
    if (output.isNull() || screen.isNull() || screen.width() <= 0 || screen.height() <= 0)
        return output;
    // Opaque 32-bit pictures are drawn as they come; anything else is converted once.
    const QImage source = screen.format() == StudioRaster::format || screen.format() == QImage::Format_RGB32
                              ? screen
                              : screen.convertToFormat(StudioRaster::format);
    const QRectF extent(0, 0, source.width(), source.height());
    const QRectF bounds(0, 0, m_size.width(), m_size.height());

    if (cameraOnly && !studio) {
        // The camera fills the output, its overflow cut evenly on both sides.
        const double fill = std::max(bounds.width() / extent.width(), bounds.height() / extent.height());
        const QSizeF shown(bounds.width() / fill, bounds.height() / fill);
        const QRectF crop(extent.center().x() - shown.width() / 2, extent.center().y() - shown.height() / 2,
                          shown.width(), shown.height());
        place(output, output.rect(), source, crop, bounds);
        return output;
    }

    QRectF frame;
    QRectF crop;
    if (cameraOnly) {
        // Passes the output's size instead of the camera's, so the frame has the output's
        // proportions and the camera is cropped to fill it.
        frame = screenFrame(bounds.size(), studio);
        const double fill = std::max(frame.width() / extent.width(), frame.height() / extent.height());
        const QSizeF shown(frame.width() / fill, frame.height() / fill);
        crop = {extent.center().x() - shown.width() / 2, extent.center().y() - shown.height() / 2, shown.width(),
                shown.height()};
    } else {
        // A recorded screen follows the pose; the camera-only branches leave pose and effects
        // unused.
        const Shot s = shot(extent.size(), studio, pose);
        frame = s.frame;
        crop = s.crop;
    }
    if (!(crop.width() > 0) || !(crop.height() > 0) || frame.isEmpty())
        return output;

    // Without the Studio frame the content is the output itself; with it, a layer over the
    // frame's pixels, masked to the rounded frame afterwards.
    const QRect layerRect = studio ? covering(m_space.rows(frame)).intersected(output.rect()) : output.rect();
    QImage layer;
    if (studio)
        layer = StudioRaster::layer(layerRect.size());
    // The reference lets the steps below work alike on the separate layer and on the output
    // itself.
    QImage& content = studio ? layer : output;
    if (content.isNull())
        return output;
    place(content, layerRect, source, crop, frame);

    if (!cameraOnly) {
        // The smear comes before the effects, so highlights, ripples and the cursor are drawn
        // sharp over it. The factor 0.45 limits how far the ghosts reach back: a blur of 0.7
        // becomes 0.315.
        if (effects.motionBlur > 0 && effects.previousPose
            && smears(extent.size(), studio, pose, *effects.previousPose))
            smear(content, layerRect, source, frame, pose, *effects.previousPose,
                  std::clamp(effects.motionBlur, 0.0, 1.0) * 0.45);
        applyEffects(content, layerRect, effects, extent, crop, frame);
    }

    if (studio) {
        if (!m_cachedFrame || *m_cachedFrame != frame)
            buildFrame(frame);
        // A copy again, as the cached base must stay without content for the next frame.
        output = m_frameBase.copy();
        {
            // The mask cuts picture and effects together at the rounded corners. The scope ends
            // its painter before content is drawn into the output.
            QPainter mask(&content);
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.drawImage(0, 0, m_frameMask);
        }
        QPainter painter(&output);
        painter.drawImage(layerRect.topLeft(), content);
    }

    // Drawn after the frame is assembled, so the bubble keeps its size and place whatever the zoom
    // and is not cut by the frame's mask.
    if (camera && !cameraOnly && !camera->isNull() && camera->width() > 0 && camera->height() > 0)
        drawBubble(output, output.rect(), *camera, studio, cameraCorner);
    return output;
}

} // namespace velmo
