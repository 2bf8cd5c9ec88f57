// Showing, placing and hiding the dashboard panel.
#include "AppCoordinator.h"

#include "calendar/CalendarController.h"
#include "common/NotificationCenter.h"
#include "store/AppStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace velmo {

void AppCoordinator::openPage(AppPage page, bool fromHover, bool captureSize)
{
    if (captureSize)
        captureDashboardSize();
    flushEditing();
    cancelOpeningAnimation();
    setPage(page);
    if (page == AppPage::tasks && m_selectedSection == WorkspaceSection::calendar)
        m_calendar->activate(false);
    if (!m_panel) {
        auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel->setObjectName(QStringLiteral("dashboardPanel"));
        panel->setWindowTitle(QStringLiteral("Velmo"));
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(new QLabel(QStringLiteral("Velmo"), panel));
        m_panel = panel;
    }
    const QSize size = m_userDashboardSize.value_or(QSize(960, 640));
    m_panel->resize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_panel->move(area.center().x() - size.width() / 2, area.top());
    }
    m_panel->show();
    m_panel->raise();
    if (!fromHover)
        m_panel->activateWindow();
    NotificationCenter::defaultCenter().post(AppStore::velmoRestoreWorkspace, &m_store);
}

void AppCoordinator::dismissPanel()
{
    if (m_panel)
        m_panel->hide();
}

void AppCoordinator::closePanel()
{
    endTaskDrag(true);
    flushEditing();
    dismissPanel();
}

void AppCoordinator::reopen()
{
    if (m_store.settings().onboardingVersion == 0)
        showGuide();
    else
        openPage(m_page, false, true);
}

void AppCoordinator::captureDashboardSize()
{
    if (!m_panel || !m_panel->isVisible() || m_page == AppPage::clipboard)
        return;
    const QSize size = m_panel->size();
    m_userDashboardSize = size;
    m_store.updateWorkspace([&](SavedWorkspace& w) {
        w.dashboardWidth = size.width();
        w.dashboardHeight = size.height();
    });
}

void AppCoordinator::cancelOpeningAnimation()
{
    m_dashboardIsResizing = false;
}

void AppCoordinator::endTaskDrag(bool)
{
    m_draggingTaskID.reset();
}

} // namespace velmo
