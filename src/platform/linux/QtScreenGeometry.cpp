#include "QtScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace velmo {

ScreenGeometry& ScreenGeometry::system()
{
    static QtScreenGeometry geometry;
    return geometry;
}

namespace {

ScreenDescription describe(const ScreenGeometry& geometry, const QScreen* screen, bool primary)
{
    ScreenDescription description;
    description.frame = geometry.fromNative(QRectF(screen->geometry()));
    description.visibleFrame = geometry.fromNative(QRectF(screen->availableGeometry()));
    if (primary) {
        if (const auto notch = parseNotchSize(qgetenv("VELMO_NOTCH")))
            description = withVirtualNotch(description, *notch);
    }
    return description;
}

} // namespace

std::vector<ScreenDescription> QtScreenGeometry::screens() const
{
    std::vector<ScreenDescription> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(describe(*this, screen, screen == primary));
    return result;
}

std::optional<ScreenDescription> QtScreenGeometry::mainScreen() const
{
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return describe(*this, primary, true);
    return std::nullopt;
}

QPointF QtScreenGeometry::pointerLocation() const
{
    // The centre of the pixel under the pointer.
    const QPoint native = QCursor::pos();
    return fromNative(QPointF(native.x() + 0.5, native.y() + 0.5));
}

double QtScreenGeometry::nativeFlipLine() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect frame = primary->geometry();
    return frame.y() + frame.height();
}

} // namespace velmo
