#pragma once

#include "store/Settings.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

namespace velmo {

class DashboardPanelController;
class DashboardResizeHandle;
class ViewContext;

// The dashboard panel's content: everything window-level about the dashboard. Docked, it
// clips the window to the notch outline, paints the black backdrop and lays out the five
// resize handles; free, it clips the window to the dashboard's rounded rectangle, paints
// nothing and the handles are hidden.
class DashboardContainerView : public QWidget {
    Q_OBJECT

public:
    // The views' context gives the dashboard view, the page and the backdrop; the panel's
    // controller takes the handles' resizing and gives the notch's height. Without a context
    // the container stays empty.
    DashboardContainerView(ViewContext* views, DashboardPanelController* dashboard, QWidget* parent = nullptr);

    // Applies the appearance and relays out when anything changed. A fixed size keeps the
    // dashboard at that size, anchored to the top centre, while the panel grows around it.
    void configure(bool attached, std::optional<QSizeF> fixedSize, bool fillsScreen);
    void layoutContent();

    // Where the dashboard view lives.
    QWidget* hosting() const { return m_hosting; }
    bool attached() const { return m_attached; }
    bool fillsScreen() const { return m_fillsScreen; }
    std::optional<QSizeF> fixedHostingSize() const { return m_fixedHostingSize; }
    AppBackdrop backdrop() const { return m_backdrop; }
    bool usesDarkAppearance() const { return m_dark; }
    // Left, right, bottom, lower-left and lower-right.
    const std::array<DashboardResizeHandle*, 5>& resizeHandles() const { return m_resizeHandles; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyAppearance(bool dark);

    QWidget* m_hosting = nullptr;
    std::optional<QSizeF> m_fixedHostingSize;
    bool m_attached = false;
    bool m_fillsScreen = false;
    AppBackdrop m_backdrop = AppBackdrop::black;
    bool m_dark = false;
    std::array<DashboardResizeHandle*, 5> m_resizeHandles{};
    QPointer<ViewContext> m_views;
    QPointer<DashboardPanelController> m_dashboard;
};

} // namespace velmo
