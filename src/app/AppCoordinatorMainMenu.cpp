// The main menu built from the commands and the windows that carry them, the open menus the
// notch waits for, and how the commands, menus and hot keys go at shutdown.
#include "AppCoordinator.h"

#include "CommandRegistry.h"
#include "EventMonitor.h"
#include "HotKeyManager.h"
#include "MainMenu.h"
#include "QuickCaptureController.h"

#include <QMenu>

namespace velmo {

void AppCoordinator::buildMainMenu()
{
    m_mainMenu->build();
}

std::vector<QMenu*> AppCoordinator::mainMenu() const
{
    return m_mainMenu->menus();
}

QMenu* AppCoordinator::mainMenuNamed(const QString& name) const
{
    return m_mainMenu->menu(name);
}

QAction* AppCoordinator::command(const QString& name) const
{
    return m_commands->action(name);
}

void AppCoordinator::addCommands(QWidget* window)
{
    m_mainMenu->installOn(window);
}

void AppCoordinator::installMenuTracking()
{
    m_menuTracker.start();
}

void AppCoordinator::releaseCommands()
{
    // Before the menus go: nothing may reach them while they are destroyed.
    m_keyboardMonitor.reset();
    m_menuTracker.stop();
    m_hotKeys.reset();
    m_captureController.reset();
    m_tray->release();
    m_mainMenu->release();
    m_commands->clear();
}

void AppCoordinator::shutdownMenusAndHotKeys()
{
    m_menuTracker.stop();
    m_hotKeys.reset();
}

} // namespace velmo
