#include "VelmoPanel.h"

#include "PanelEdgeGrip.h"

#include "platform/ScreenGeometry.h"
#include "platform/WindowManagerHints.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// Docked and free alike: no decorations, above ordinary windows, off the task bar. One set
// of flags for both, so switching between them never recreates the window.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

VelmoPanel::VelmoPanel(ScreenGeometry& screens, QWidget* parent) : QWidget(parent, panelFlags), m_screens(screens)
{
    setWindowTitle(QStringLiteral("Velmo"));
    setObjectName(QStringLiteral("dashboardPanel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    const Qt::Edges edgeSets[] = {Qt::LeftEdge,
                                  Qt::RightEdge,
                                  Qt::TopEdge,
                                  Qt::BottomEdge,
                                  Qt::TopEdge | Qt::LeftEdge,
                                  Qt::TopEdge | Qt::RightEdge,
                                  Qt::BottomEdge | Qt::LeftEdge,
                                  Qt::BottomEdge | Qt::RightEdge};
    for (size_t i = 0; i < m_grips.size(); ++i)
        m_grips[i] = new PanelEdgeGrip(edgeSets[i], this);
    applySizeLimits(QSize(410, 280));
    resize(410, 280);
    layoutGrips();
}

VelmoPanel::~VelmoPanel()
{
    // The focus leaves while every child is still whole: a child that has it would otherwise
    // give it up from inside its own destructor, where whoever watches focus changes sees a
    // half-destroyed widget.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void VelmoPanel::setDockedToNotch(bool docked)
{
    if (m_dockedToNotch == docked)
        return;
    m_dockedToNotch = docked;
    if (docked)
        m_movedByUser = false;
    layoutGrips();
}

void VelmoPanel::setMovableByBackground(bool movable)
{
    if (m_movableByBackground == movable)
        return;
    m_movableByBackground = movable;
    layoutGrips();
}

QRectF VelmoPanel::frame() const
{
    return m_screens.fromNative(QRectF(geometry()));
}

void VelmoPanel::setFrame(const QRectF& frame)
{
    const QRectF native = m_screens.toNative(frame);
    const QRect rect(int(std::lround(native.x())), int(std::lround(native.y())),
                     std::max(0, int(std::lround(native.width()))), std::max(0, int(std::lround(native.height()))));
    if (rect == geometry())
        return;
    applySizeLimits(rect.size());
    setGeometry(rect);
}

void VelmoPanel::setMinimumFrameSize(QSizeF size)
{
    m_minimumFrameSize = size;
    applySizeLimits(this->size());
}

void VelmoPanel::setMaximumFrameSize(QSizeF size)
{
    m_maximumFrameSize = size;
    applySizeLimits(this->size());
}

void VelmoPanel::applySizeLimits(QSize windowSize)
{
    // Qt enforces limits on every geometry change, unlike a window server that only applies
    // them to the user's resizing; the frame the panel is given always wins.
    const auto clampToInt = [](double value) {
        return int(std::clamp(std::ceil(value), 0.0, double(QWIDGETSIZE_MAX)));
    };
    const QSize minimum(std::min(clampToInt(m_minimumFrameSize.width()), windowSize.width()),
                        std::min(clampToInt(m_minimumFrameSize.height()), windowSize.height()));
    const QSize maximum(std::max(clampToInt(m_maximumFrameSize.width()), windowSize.width()),
                        std::max(clampToInt(m_maximumFrameSize.height()), windowSize.height()));
    setMinimumSize(minimum);
    setMaximumSize(maximum);
}

void VelmoPanel::setContentView(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    layoutGrips();
}

void VelmoPanel::layoutGrips()
{
    // The docked panel carries its own handles; the free one resizes through these strips,
    // which lie above the content.
    const bool resizable = !m_dockedToNotch && m_movableByBackground;
    for (PanelEdgeGrip* grip : m_grips) {
        grip->setGeometry(grip->frameIn(size()));
        grip->setVisible(resizable);
        if (resizable)
            grip->raise();
    }
}

void VelmoPanel::present(bool activate)
{
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // Qt copies the attribute to the window only when it creates it; the window manager
    // learns from the window's user time, set when it maps, whether to focus it.
    winId();
    if (QWindow* window = windowHandle()) {
        window->setProperty("_q_showWithoutActivating", !activate);
        WindowManagerHints::allowOnlyMoveAndResize(window);
    }
    show();
    raise();
    if (activate)
        activateWindow();
}

void VelmoPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    layoutGrips();
    Q_EMIT frameChanged();
}

void VelmoPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Q_EMIT frameChanged();
}

void VelmoPanel::keyPressEvent(QKeyEvent* event)
{
    // Keys travel from the focused control up to the window; Escape gets here only when
    // nothing on the way used it, or when nothing has the focus.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT exitCommand();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelmoPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Q_EMIT resignedKey();
    // The panel is never maximised or minimised, whoever asks.
    constexpr Qt::WindowStates refused = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    if (event->type() == QEvent::WindowStateChange && (windowState() & refused))
        setWindowState(windowState() & ~refused);
}

void VelmoPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_movedByUser = false;
    m_userDrag.reset();
}

void VelmoPanel::closeEvent(QCloseEvent* event)
{
    // Closing goes through the owner, which tidies up after the panel.
    event->ignore();
    Q_EMIT closeRequested();
}

void VelmoPanel::mousePressEvent(QMouseEvent* event)
{
    // Presses no control took arrive here: the panel's background.
    if (event->button() != Qt::LeftButton || m_dockedToNotch || !m_movableByBackground) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    beginUserDrag({}, event->globalPosition().toPoint());
}

void VelmoPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_userDrag && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        continueUserDrag(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void VelmoPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_userDrag && event->button() == Qt::LeftButton) {
        event->accept();
        endUserDrag();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The panel follows the pointer itself rather than handing the drag to the window manager:
// Qt's request for that (_NET_WM_MOVERESIZE) leaves the pointer grabbed by Velmo on XInput 2,
// so the window manager often never takes it. Moving the window by hand works the same on
// every desktop, and without one.
void VelmoPanel::beginUserDrag(Qt::Edges edges, QPoint globalPosition)
{
    if (m_dockedToNotch || !m_movableByBackground)
        return;
    m_userDrag = UserDrag{edges, globalPosition, geometry()};
    if (!edges)
        m_movedByUser = true;
}

void VelmoPanel::continueUserDrag(QPoint globalPosition)
{
    if (!m_userDrag)
        return;
    const QPoint delta = globalPosition - m_userDrag->pointer;
    if (!m_userDrag->edges) {
        move(m_userDrag->geometry.topLeft() + delta);
        return;
    }
    const auto toInt = [](double value) { return int(std::clamp(std::ceil(value), 0.0, double(QWIDGETSIZE_MAX))); };
    const QSize minimum(toInt(m_minimumFrameSize.width()), toInt(m_minimumFrameSize.height()));
    const QSize maximum(toInt(m_maximumFrameSize.width()), toInt(m_maximumFrameSize.height()));
    const QRect target = resizedGeometry(m_userDrag->geometry, m_userDrag->edges, delta, minimum, maximum);
    applySizeLimits(target.size());
    setGeometry(target);
}

void VelmoPanel::endUserDrag()
{
    m_userDrag.reset();
}

QRect VelmoPanel::resizedGeometry(const QRect& initial, Qt::Edges edges, QPoint delta, QSize minimum, QSize maximum)
{
    // The limits never undercut each other; a window already outside them stays as it is.
    const int minW = std::min(minimum.width(), initial.width()), maxW = std::max(maximum.width(), initial.width());
    const int minH = std::min(minimum.height(), initial.height()), maxH = std::max(maximum.height(), initial.height());
    int left = initial.left(), top = initial.top();
    int right = initial.left() + initial.width(), bottom = initial.top() + initial.height();
    if (edges & Qt::LeftEdge)
        left = std::clamp(left + delta.x(), right - maxW, right - minW);
    if (edges & Qt::RightEdge)
        right = std::clamp(right + delta.x(), left + minW, left + maxW);
    if (edges & Qt::TopEdge)
        top = std::clamp(top + delta.y(), bottom - maxH, bottom - minH);
    if (edges & Qt::BottomEdge)
        bottom = std::clamp(bottom + delta.y(), top + minH, top + maxH);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace velmo

#include "moc_VelmoPanel.cpp"
