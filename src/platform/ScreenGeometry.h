#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

namespace velmo {

// One screen as the shell's placement rules see it. Every rectangle is in desktop
// coordinates with y growing upwards: the origin is the bottom-left corner of the primary
// screen, so a screen's top edge is its frame's maxY. Conversion to the window system's
// coordinates (y growing downwards) happens only at the window boundary, through
// ScreenGeometry::toNative / fromNative.
struct ScreenDescription {
    QRectF frame;
    // The part of the frame left to windows (without panels and the notch band).
    QRectF visibleFrame;
    // Height of the band at the top that holds the camera notch; 0 without a notch.
    double safeAreaTopInset = 0;
    // The top areas either side of the camera housing, when the screen has a notch.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;

    bool operator==(const ScreenDescription&) const = default;
};

// The desktop's screens and the pointer.
class ScreenGeometry {
public:
    virtual ~ScreenGeometry() = default;

    // The screen set in the window system's order.
    virtual std::vector<ScreenDescription> screens() const = 0;
    // The main (primary) screen; none when no screen exists.
    virtual std::optional<ScreenDescription> mainScreen() const = 0;
    // The pointer's location in desktop coordinates.
    virtual QPointF pointerLocation() const = 0;
    // The native y of the primary screen's bottom edge: the line about which desktop and
    // native coordinates mirror each other.
    virtual double nativeFlipLine() const = 0;

    // Desktop (y up) and native (y down) rectangles and points convert into each other.
    QRectF toNative(const QRectF& desktop) const;
    QRectF fromNative(const QRectF& native) const { return toNative(native); }
    QPointF toNative(const QPointF& desktop) const;
    QPointF fromNative(const QPointF& native) const { return toNative(native); }

    // The screen that holds most of `frame`; none when it lies on no screen.
    std::optional<ScreenDescription> screenContaining(const QRectF& frame) const;

    // The real desktop.
    static ScreenGeometry& system();
};

// Whether a desktop rectangle holds a point: its minimum edges belong to it, its maximum
// edges do not.
inline bool desktopRectContains(const QRectF& rect, QPointF point)
{
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
           && point.y() < rect.y() + rect.height();
}

// A notch size asked for with "WIDTHxHEIGHT" (both positive whole numbers); none otherwise.
std::optional<QSize> parseNotchSize(const QByteArray& text);

// A screen with a virtual notch of `notch` at the top centre: the band of the notch's height
// becomes the safe-area inset and leaves the visible frame, and the areas left and right of
// the housing become the auxiliary top areas.
ScreenDescription withVirtualNotch(ScreenDescription screen, QSize notch);

} // namespace velmo
