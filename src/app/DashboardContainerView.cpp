/*
 * Hosts the dashboard view inside the panel and keeps the window's mask, backdrop and resize
 * handles in step with the panel's state. The controller calls configure(), which stores the state
 * and runs layoutContent() when it differs; a resize runs the same layout. Drags on the handles go
 * back to the controller, which changes the panel's frame.
 */
#include "DashboardContainerView.h"
#include "ui/DashboardPalette.h"

#include "DashboardPanelController.h"
#include "DashboardResizeGeometry.h"
#include "DashboardResizeHandle.h"
#include "VelmoPanel.h"
#include "WindowShape.h"
#include "ui/DashboardAppearance.h"
#include "ui/DashboardOutline.h"
#include "ui/Navigation.h"
#include "ui/ViewContext.h"

#include "store/AppStore.h"
#include "workspace/views/DashboardView.h"

#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

namespace velmo {

namespace {

// Flips a frame to Qt's downward y. In a container 400 high, a handle at y 0 with height 10 gets
// the top 400 - 0 - 10 = 390.
QRect toWidgetRect(const QRectF& up, double containerHeight)
{
    // Handle frames are laid out with y growing upwards from the container's bottom edge.
    const double top = containerHeight - up.y() - up.height();
    return QRect(int(std::lround(up.x())), int(std::lround(top)), int(std::lround(up.width())),
                 int(std::lround(up.height())));
}

} // namespace

DashboardContainerView::DashboardContainerView(ViewContext* views, DashboardPanelController* dashboard, QWidget* parent)
    : QWidget(parent)
    , m_views(views)
    , m_dashboard(dashboard)
{
    // The dashboard view fills the hosting widget.
    m_hosting = new QWidget(this);
    m_hosting->setObjectName(QStringLiteral("dashboardHosting"));
    auto* layout = new QVBoxLayout(m_hosting);
    layout->setContentsMargins(0, 0, 0, 0);
    if (views)
        layout->addWidget(new DashboardView(views->store(), *views, m_hosting));

    using E = DashboardResizeEdge;
    // The order must match the handles of DashboardHandleLayout, since layoutContent() pairs the
    // two by index.
    const DashboardResizeEdges edgeSets[] = {E::left, E::right, E::bottom, E::left | E::bottom, E::right | E::bottom};
    for (size_t i = 0; i < m_resizeHandles.size(); ++i) {
        auto* handle = new DashboardResizeHandle(edgeSets[i], this);
        // The callbacks test the QPointer at each call, so a drag does nothing once the controller
        // is gone.
        handle->onBegin = [this] {
            if (m_dashboard)
                m_dashboard->beginResize();
        };
        handle->onDrag = [this](DashboardResizeEdges edges, const QRectF& initial, QPointF delta) {
            if (m_dashboard)
                m_dashboard->resize(edges, initial, delta);
        };
        handle->onEnd = [this] {
            if (m_dashboard)
                m_dashboard->endResize();
        };
        // Hidden until a layout decides, and raised so that the dashboard view does not cover the
        // handle and take its mouse events.
        handle->hide();
        handle->raise();
        m_resizeHandles[i] = handle;
    }
}

void DashboardContainerView::applyAppearance(bool dark)
{
    // m_dark starts false, so a panel that was never dark keeps its palette untouched. A palette
    // goes to the window of the moment only, so the container should sit in its panel before the
    // first dark call.
    if (m_dark == dark)
        return;
    m_dark = dark;
    // Without the dark appearance the panel inherits the desktop's palette.
    if (QWidget* panel = window())
        panel->setPalette(dark ? DashboardPalette::dark() : QPalette());
}

void DashboardContainerView::configure(bool attached, std::optional<QSizeF> fixedSize, bool fillsScreen)
{
    const AppBackdrop backdrop = m_views ? m_views->store().settings().current().appBackdrop : AppBackdrop::black;
    const AppPage page = m_views ? m_views->navigation().page() : AppPage::clipboard;
    // Done before the early return below: the page affects the appearance but is not among the
    // compared values, so a page change alone can still switch the palette.
    applyAppearance(DashboardAppearance::usesDark(page, attached, backdrop));
    if (attached == m_attached && fillsScreen == m_fillsScreen && fixedSize == m_fixedHostingSize
        && backdrop == m_backdrop)
        return;
    m_attached = attached;
    m_fillsScreen = fillsScreen;
    m_fixedHostingSize = fixedSize;
    m_backdrop = backdrop;
    layoutContent();
}

void DashboardContainerView::layoutContent()
{
    const double W = width(), H = height();
    const QSizeF hostingSize = m_fixedHostingSize.value_or(QSizeF(W, H));
    // A fixed size wider than the container gives a negative x that keeps the centres aligned: 600
    // in a container of 200 starts at (200 - 600) / 2 = -200. The panel then uncovers the
    // dashboard as it grows, without laying it out anew at each step.
    const QRect hostingFrame(int(std::lround((W - hostingSize.width()) / 2)), 0, int(std::lround(hostingSize.width())),
                             int(std::lround(hostingSize.height())));
    if (m_hosting->geometry() != hostingFrame)
        m_hosting->setGeometry(hostingFrame);

    if (QWidget* panel = window(); panel && panel != this) {
        // Docked, the window takes the notch-shaped outline; free, the rounded rectangle the
        // dashboard draws, so no window background shows in its corners. A shape rather than
        // a translucent window: most X11 desktops run without a compositor.
        const QPainterPath outline = DashboardOutline{m_attached, m_fillsScreen}.path(QRectF(0, 0, W, H));
        const QRegion shape = WindowShape::region(outline, size());
        // Compared first, so that a layout which leaves the outline alone does not reshape the
        // native window.
        if (panel->mask() != shape)
            panel->setMask(shape);
    }
    // A new docking state or backdrop changes what paintEvent() fills even when the size stays the
    // same, so a repaint has to be asked for.
    update();

    const double notchInset = m_dashboard ? m_dashboard->notchInset() : 34;
    const DashboardHandleLayout layout = DashboardHandleLayout::compute(QSizeF(W, H), m_attached, m_fillsScreen,
                                                                        m_fixedHostingSize.has_value(), notchInset);
    for (size_t i = 0; i < m_resizeHandles.size(); ++i) {
        DashboardResizeHandle* handle = m_resizeHandles[i];
        handle->setContourRadius(layout.contourRadius);
        const QRect frame = toWidgetRect(layout.handles[i].frame, H);
        if (handle->geometry() != frame)
            handle->setGeometry(frame);
        handle->setVisible(!layout.hidden);
    }
}

void DashboardContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void DashboardContainerView::paintEvent(QPaintEvent*)
{
    // In the other cases the dashboard view's own drawing is all that shows. The fill covers the
    // whole rectangle, as the window's mask cuts it to the outline.
    if (!m_attached || m_backdrop != AppBackdrop::black)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace velmo

#include "moc_DashboardContainerView.cpp"
