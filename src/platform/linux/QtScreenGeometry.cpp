/*
 * Describes the desktop's screens and pointer, passing native coordinates through fromNative().
 * The pointer's last position is kept with the motion serial it was read under, and reused while
 * that serial stands.
 */
#include "QtScreenGeometry.h"

#include "platform/PointerMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace velmo {

QtScreenGeometry& QtScreenGeometry::shared()
{
    static QtScreenGeometry geometry;
    return geometry;
}

ScreenGeometry& ScreenGeometry::system()
{
    return QtScreenGeometry::shared();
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
    QPoint native;
    if (m_motion && m_motion->isMotionWatched()) {
        // Read before the position, so a motion counted in between makes the next call ask again.
        const quint64 serial = m_motion->motionSerial();
        if (!m_lastPointer || serial != m_lastSerial) {
            m_lastPointer = QCursor::pos();
            m_lastSerial = serial;
        }
        native = *m_lastPointer;
    } else {
        // Unwatched moves leave no trace in the serial, so an old position must not survive until
        // watching resumes.
        m_lastPointer.reset();
        native = QCursor::pos();
    }
    // The centre of the pixel under the pointer.
    return fromNative(QPointF(native.x() + 0.5, native.y() + 0.5));
}

void QtScreenGeometry::setMotionSource(PointerMonitor* motion)
{
    m_motion = motion;
    // The kept serial came from the previous source; an equal number from the new one would prove
    // nothing.
    m_lastPointer.reset();
}

double QtScreenGeometry::nativeFlipLine() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect frame = primary->geometry();
    // The edge just past the last row: a primary screen at y 0 and 1080 high gives 1080, where
    // QRect::bottom() would give 1079.
    return frame.y() + frame.height();
}

} // namespace velmo
