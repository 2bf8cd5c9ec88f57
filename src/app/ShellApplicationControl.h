#pragma once

#include "ui/ApplicationControl.h"

namespace velmo {

class AppCoordinator;
class LoginItemController;

// What the Settings page, the guide and the subsystems may ask of the application, answered
// by the coordinator and the login item.
class ShellApplicationControl final : public ApplicationControl {
    Q_OBJECT
public:
    ShellApplicationControl(AppCoordinator& app, LoginItemController& loginItem, QObject* parent = nullptr);

    bool isIsolated() const override;
    bool loginItemAllowed() const override;
    LoginItemStatus loginItemStatus() const override;
    QString loginItemDetail() const override;
    void setStartsAtLogin(bool enabled) override;
    std::optional<QString> loginItemError() const override;
    void openLoginItemSettings() override;
    QString shortcutStatus() const override;
    void configureShortcuts() override;
    void showGuide() override;
    bool isGuideShowing() const override;
    void closeGuide() override;
    void finishGuide() override;
    void openSection(WorkspaceSection section) override;
    void closePanel() override;
    void useLargeDashboardSize() override;
    void resetDashboardSize() override;
    void quit() override;

private:
    AppCoordinator& m_app;
    LoginItemController& m_loginItem;
};

} // namespace velmo
