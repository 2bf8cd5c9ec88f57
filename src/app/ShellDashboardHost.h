#pragma once

#include "ui/DashboardHost.h"

#include <functional>

namespace velmo {

class DashboardPanelController;
class NotchHoverController;
class PinController;

// The dashboard's window and the notch as the views see them, answered by the controllers
// that own each part: the geometry by the panel's controller, the hover by the notch hover,
// the pins by the pin controller. Closing the panel and handing the keyboard back span
// several controllers: the shell gives those as actions.
class ShellDashboardHost final : public DashboardHost {
public:
    struct PanelActions {
        std::function<void()> close;
        std::function<void()> dismiss;
        std::function<void()> activatePreviousApplication;
    };

    ShellDashboardHost(DashboardPanelController& dashboard, NotchHoverController& hover, PinController& pins,
                       PanelActions panel, QObject* parent = nullptr);

    double notchInset() const override;
    double notchCutoutWidth() const override;
    bool dashboardFillsScreen() const override;
    bool isDashboardShown() const override;
    void closePanel() override { m_panel.close(); }
    void dismissPanel() override { m_panel.dismiss(); }
    void activatePreviousApplication() override { m_panel.activatePreviousApplication(); }
    void suppressNotchHover() override;
    void toggleNotch() override;
    void synchronizePin() override;
    void saveTaskEstimate(const QUuid& id, std::optional<qint64> minutes) override;

private:
    DashboardPanelController& m_dashboard;
    NotchHoverController& m_hover;
    PinController& m_pins;
    PanelActions m_panel;
};

} // namespace velmo
