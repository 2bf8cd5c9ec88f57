#include "VelmoPanel.h"

#include "platform/ScreenGeometry.h"

#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace velmo {

VelmoPanel::VelmoPanel(ScreenGeometry& screens, QWidget* parent)
    : QWidget(parent, flagsFor(false))
    , m_screens(screens)
{
    setWindowTitle(QStringLiteral("Velmo"));
    setObjectName(QStringLiteral("dashboardPanel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    applySizeLimits(QSize(410, 280));
    resize(410, 280);
}

Qt::WindowFlags VelmoPanel::flagsFor(bool docked)
{
    // Both kinds float above ordinary windows. Docked, nothing frames the panel; free, the
    // window manager gives it a title bar to move it by, without its buttons.
    if (docked)
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    return Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

void VelmoPanel::setDockedToNotch(bool docked)
{
    if (m_dockedToNotch == docked)
        return;
    m_dockedToNotch = docked;
    const QRect geometry = this->geometry();
    setWindowFlags(flagsFor(docked));
    setGeometry(geometry);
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
    const auto clampToInt = [](double value) { return int(std::clamp(std::ceil(value), 0.0, double(QWIDGETSIZE_MAX))); };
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
}

void VelmoPanel::present(bool activate)
{
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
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
}

} // namespace velmo
