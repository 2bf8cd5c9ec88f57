/*
 * Shows the camera picture in a round floating window and reports which corner of the screen it
 * sits in. RecordingCameraBubble owns the window and works in desktop coordinates with y up, its
 * View works in native ones, and ScreenGeometry converts between the two. show() creates the View;
 * close() destroys it and keeps its frame in m_lastFrame for the next show(). A drag moves the
 * window, the move event goes back to the owner through moved(), and moved() calls onMove with the
 * corner text. The feed's frameChanged signal makes the View repaint.
 */
#include "RecordingCameraBubble.h"

#include "platform/ScreenGeometry.h"
#include "recording/RecordingCameraFeed.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace velmo {

namespace {

constexpr double bubbleSide = 154;
constexpr double smallestSide = 48;
constexpr double edgeInset = 24;

QRect nativeRect(const QRectF& rect)
{
    return rect.toRect();
}

} // namespace

RecordingCameraBubble::RecordingCameraBubble(ScreenGeometry& screens) : m_screens(screens) {}

RecordingCameraBubble::~RecordingCameraBubble() = default;

QString RecordingCameraBubble::corner(const QRectF& frame, const QRectF& area)
{
    const QString vertical = frame.center().y() > area.center().y() ? QStringLiteral("top") : QStringLiteral("bottom");
    const QString horizontal =
        frame.center().x() > area.center().x() ? QStringLiteral("right") : QStringLiteral("left");
    return vertical + QLatin1Char('-') + horizontal;
}

QRectF RecordingCameraBubble::firstFrame(const QRectF& area)
{
    // The side is the area's shorter edge less both insets, held between 48 and 154. A 1440 × 900
    // area gives 852, cut to 154, so the frame starts at x 1262, y 24; a 200 × 100 area gives 52.
    const double side =
        std::min(std::max(std::min(area.width(), area.height()) - 2 * edgeInset, smallestSide), bubbleSide);
    // Desktop coordinates grow upwards: the area's y is its bottom edge.
    return QRectF(area.x() + area.width() - side - edgeInset, area.y() + edgeInset, side, side);
}

QRectF RecordingCameraBubble::screenArea() const
{
    if (const std::optional<ScreenDescription> main = m_screens.mainScreen())
        return main->visibleFrame;
    const std::vector<ScreenDescription> screens = m_screens.screens();
    if (!screens.empty())
        return screens.front().visibleFrame;
    return QRectF(0, 0, 1440, 900);
}

QRectF RecordingCameraBubble::visibleFrameOf(const QRectF& frame) const
{
    if (const std::optional<ScreenDescription> screen = m_screens.screenContaining(frame))
        return screen->visibleFrame;
    return screenArea();
}

void RecordingCameraBubble::show(RecordingCameraFeed& feed)
{
    // A bubble already on screen only changes its feed and comes to the front; it keeps its place,
    // and onMove is not called.
    if (m_view) {
        m_view->setFeed(&feed);
        m_view->raise();
        return;
    }
    const QRectF area = screenArea();
    QRectF frame = firstFrame(area);
    if (m_lastFrame) {
        // The remembered place counts only when one screen's visible frame holds it whole; a
        // bubble left across two screens starts in the corner again.
        const std::vector<ScreenDescription> screens = m_screens.screens();
        if (std::any_of(screens.begin(), screens.end(),
                        [&](const ScreenDescription& s) { return s.visibleFrame.contains(*m_lastFrame); }))
            frame = *m_lastFrame;
    }
    m_view = std::make_unique<View>(*this, nativeRect(m_screens.toNative(frame)));
    m_view->setFeed(&feed);
    m_view->QWidget::show();
    m_view->raise();
    // The corner is reported here because moveEvent() ignores moves before the window is visible,
    // and moved() drops a frame equal to the remembered one.
    if (onMove)
        onMove(corner(frame, visibleFrameOf(frame)));
}

void RecordingCameraBubble::close()
{
    if (!m_view)
        return;
    // Read while the window still exists: frame() yields nothing once m_view is gone, and that
    // would erase the remembered place.
    m_lastFrame = frame();
    m_view->setFeed(nullptr);
    m_view->hide();
    m_view.reset();
}

std::optional<quint64> RecordingCameraBubble::windowID() const
{
    if (!m_view)
        return std::nullopt;
    return quint64(m_view->winId());
}

std::optional<QRectF> RecordingCameraBubble::frame() const
{
    if (!m_view)
        return std::nullopt;
    return m_screens.fromNative(QRectF(m_view->geometry()));
}

void RecordingCameraBubble::moved(const QRectF& frame)
{
    // A bubble on no screen keeps its last place.
    const std::optional<ScreenDescription> screen = m_screens.screenContaining(frame);
    if (!screen)
        return;
    if (m_lastFrame == frame)
        return;
    m_lastFrame = frame;
    if (onMove)
        onMove(corner(frame, screen->visibleFrame));
}

RecordingCameraBubble::View::View(RecordingCameraBubble& owner, const QRect& nativeFrame) : m_owner(owner)
{
    // A floating window the window manager keeps above the others; it never takes the
    // keyboard, not when shown and not when dragged.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Camera preview"));
    setAccessibleName(QStringLiteral("Camera preview"));
    setCursor(Qt::OpenHandCursor);
    setGeometry(nativeFrame);
}

void RecordingCameraBubble::View::setFeed(RecordingCameraFeed* feed)
{
    if (m_feed == feed)
        return;
    disconnect(m_feedConnection);
    // When the feed is destroyed this QPointer turns null, and paintEvent() is left with the plain
    // dark disc.
    m_feed = feed;
    if (feed)
        m_feedConnection = connect(feed, &RecordingCameraFeed::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void RecordingCameraBubble::View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setClipPath(circle);
    painter.fillRect(rect(), QColor(28, 28, 30));
    const QImage image = m_feed ? m_feed->latest() : QImage();
    if (image.isNull())
        return;
    // Fill the circle and crop what overflows, keeping the picture's proportions.
    const double scale = std::max(double(width()) / double(image.width()), double(height()) / double(image.height()));
    // The larger ratio wins, so one side fits exactly and the other overflows: a 1280 × 720
    // picture in a 154 × 154 window scales by about 0.214 to 274 × 154 and starts 60 pixels left
    // of the window.
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter.drawImage(target, image);
}

void RecordingCameraBubble::View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window itself is round, with or without a compositor.
    setMask(QRegion(rect(), QRegion::Ellipse));
}

void RecordingCameraBubble::View::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_owner.moved(m_owner.m_screens.fromNative(QRectF(geometry())));
}

void RecordingCameraBubble::View::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragStart = event->globalPosition();
    m_windowStart = pos();
    setCursor(Qt::ClosedHandCursor);
}

void RecordingCameraBubble::View::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragStart)
        return;
    // Measured from the press in global coordinates, since local ones shift along with the window.
    // Adding the whole distance to the starting place keeps rounding from building up over a long
    // drag.
    move(m_windowStart + (event->globalPosition() - *m_dragStart).toPoint());
}

void RecordingCameraBubble::View::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragStart)
        return;
    m_dragStart.reset();
    setCursor(Qt::OpenHandCursor);
}

} // namespace velmo

#include "moc_RecordingCameraBubble.cpp"
