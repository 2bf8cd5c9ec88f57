#pragma once

#include "store/Settings.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

namespace velmo {

class AppCoordinator;
class AppStore;
class DashboardResizeHandle;

// The dashboard panel's content: everything window-level about the dashboard. Docked, it
// clips the window to the notch outline, paints the black backdrop and lays out the five
// resize handles; free, it clips the window to the dashboard's rounded rectangle, paints
// nothing and the handles are hidden.
class DashboardContainerView : public QWidget {
    Q_OBJECT

public:
    DashboardContainerView(AppStore& store, AppCoordinator* app, QWidget* parent = nullptr);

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
    QPointer<AppCoordinator> m_app;
};

} // namespace velmo
