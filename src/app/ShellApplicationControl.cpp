/*
 * Passes requests made through the ApplicationControl interface on to the objects that carry them
 * out. Login item questions and changes go to the LoginItemController; the guide, shortcuts,
 * sections and dashboard size go through the AppCoordinator. No answer is cached here, so a getter
 * asks its source again on every call. Both objects are held by reference and must outlive this
 * one.
 */
#include "ShellApplicationControl.h"

#include "AppCoordinator.h"
#include "CommandRegistry.h"
#include "LoginItemController.h"
#include "OnboardingController.h"

namespace velmo {

ShellApplicationControl::ShellApplicationControl(AppCoordinator& app, LoginItemController& loginItem, QObject* parent)
    : ApplicationControl(parent)
    , m_app(app)
    , m_loginItem(loginItem)
{
    // Relayed as the base class's signal, so a listener that knows just ApplicationControl can
    // hear it and read the login item getters again.
    connect(&loginItem, &LoginItemController::changed, this, &ApplicationControl::loginItemChanged);
}

bool ShellApplicationControl::isIsolated() const
{
    return m_app.isIsolated();
}

bool ShellApplicationControl::loginItemAllowed() const
{
    return m_loginItem.isAllowed();
}

LoginItemStatus ShellApplicationControl::loginItemStatus() const
{
    return m_loginItem.status();
}

QString ShellApplicationControl::loginItemDetail() const
{
    return m_loginItem.detail();
}

void ShellApplicationControl::setStartsAtLogin(bool enabled)
{
    m_loginItem.setEnabled(enabled);
}

std::optional<QString> ShellApplicationControl::loginItemError() const
{
    return m_loginItem.error();
}

void ShellApplicationControl::openLoginItemSettings()
{
    m_loginItem.openSystemSettings();
}

QString ShellApplicationControl::shortcutStatus() const
{
    return m_app.captureShortcutStatus();
}

void ShellApplicationControl::configureShortcuts()
{
    m_app.configureShortcuts();
}

void ShellApplicationControl::showGuide()
{
    m_app.showGuide();
}

bool ShellApplicationControl::isGuideShowing() const
{
    // The coordinator may have no onboarding controller; the guide then counts as not showing.
    return m_app.onboardingController() && m_app.onboardingController()->isWindowVisible();
}

void ShellApplicationControl::closeGuide()
{
    // Asks the guide's own controller, whereas finishGuide() goes to the coordinator. Does nothing
    // when there is no controller.
    if (OnboardingController* guide = m_app.onboardingController())
        guide->closeWindow();
}

void ShellApplicationControl::finishGuide()
{
    m_app.finishOnboarding();
}

void ShellApplicationControl::openSection(WorkspaceSection section)
{
    m_app.openSection(section);
}

void ShellApplicationControl::closePanel()
{
    m_app.closePanel();
}

void ShellApplicationControl::useLargeDashboardSize()
{
    m_app.useLargeDashboardSize();
}

void ShellApplicationControl::resetDashboardSize()
{
    m_app.resetDashboardSize();
}

void ShellApplicationControl::quit()
{
    // Runs the registry's command by its id instead of calling the coordinator directly.
    m_app.commands().run(QStringLiteral("quit"));
}

} // namespace velmo

#include "moc_ShellApplicationControl.cpp"
