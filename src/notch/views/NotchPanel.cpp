#include "NotchPanel.h"

#include "NotchStripView.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPolygonF>
#include <QRegion>
#include <QWindow>

namespace velmo {

NotchPanel::NotchPanel(const NotchWindowContext& context, QWidget* parent) : QWidget(parent)
{
    // Bypassing the window manager makes the window override-redirect on X11: it is placed
    // exactly where asked, undecorated, on every desktop, and never given the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint
                   | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Tooltips show although Velmo is not the active application.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Notch"));
    setAccessibleName(QStringLiteral("Notch"));

    m_strip = new NotchStripView(context, this);
    connect(m_strip, &NotchStripView::outlineChanged, this, &NotchPanel::applyMask);

    // Every pointer event of the window passes its QWindow, whichever child it then reaches.
    winId();
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

NotchPanel::~NotchPanel() = default;

NotchController::WindowFactory NotchPanel::factory()
{
    return [](const NotchWindowContext& context) { return std::make_unique<NotchPanel>(context); };
}

void NotchPanel::setFrame(const QRect& frame)
{
    if (geometry() != frame)
        setGeometry(frame);
}

void NotchPanel::orderFront()
{
    if (!isVisible())
        show();
    raise();
}

void NotchPanel::orderOut()
{
    if (isVisible())
        hide();
    m_pointerOverCamera = false;
}

void NotchPanel::setCameraTrackingFrame(const QRectF& frame)
{
    if (frame == m_cameraTrackingFrame)
        return;
    m_cameraTrackingFrame = frame;
    m_pointerOverCamera = false;
}

void NotchPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_strip->setGeometry(rect());
    applyMask();
}

void NotchPanel::applyMask()
{
    // Without a compositor transparency is black: the window's shape cuts the rounded corners.
    const QPolygon outline = m_strip->outline().toFillPolygon().toPolygon();
    if (outline.isEmpty())
        clearMask();
    else
        setMask(QRegion(outline));
}

void NotchPanel::notePointer(std::optional<QPointF> position)
{
    const QRectF& camera = m_cameraTrackingFrame;
    const bool over = position && !camera.isEmpty() && camera.left() <= position->x() && position->x() <= camera.right()
                      && camera.top() <= position->y() && position->y() <= camera.bottom();
    // Entering, moving over and leaving the housing are reported alike; the controller looks
    // at the pointer itself.
    const bool report = over || m_pointerOverCamera;
    m_pointerOverCamera = over;
    if (report && onPointerActivity)
        onPointerActivity();
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter: notePointer(static_cast<QEnterEvent*>(event)->position()); break;
    case QEvent::MouseMove: notePointer(static_cast<QMouseEvent*>(event)->position()); break;
    case QEvent::Leave: notePointer(std::nullopt); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_NotchPanel.cpp"
