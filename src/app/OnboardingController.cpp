/*
 * Shows the guide in a window of its own and saves the store when that window closes. A visible
 * window is reused; otherwise a fresh one is built around the guide. The event filter set on the
 * window is what links closing to saving.
 */
#include "OnboardingController.h"

#include "AppCoordinator.h"
#include "guide/GuideText.h"
#include "store/AppStore.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace velmo {

OnboardingController::OnboardingController(AppCoordinator* app) : m_app(app) {}

OnboardingController::~OnboardingController()
{
    delete m_window;
}

bool OnboardingController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void OnboardingController::show(std::optional<int> step)
{
    if (!m_app)
        return;
    // While the window is visible, `step` is ignored and the window only comes to the front. A
    // hidden one is deleted and rebuilt, so that makeGuide receives the step.
    if (!isWindowVisible()) {
        delete m_window;
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("guideWindow"));
        window->setWindowTitle(GuideText::windowTitle);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget* guide = m_app->views().pages().makeGuide(m_app->views(), step, window))
            layout->addWidget(guide);
        window->resize(720, 650);
        window->setMinimumSize(480, 500);
        window->installEventFilter(this);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Half of 720 by 650, which centres the window in the available area.
            window->move(area.center() - QPoint(360, 325));
        }
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingController::closeWindow()
{
    if (m_window) {
        // The Close event is delivered during this call, while m_window still points at the
        // window; were it cleared first, the filter would not match and nothing would be saved.
        m_window->close();
        m_window->deleteLater();
        m_window = nullptr;
    }
}

bool OnboardingController::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever the guide changed is written when its window closes.
    if (watched == m_window && event->type() == QEvent::Close && m_app)
        m_app->store().save();
    return QObject::eventFilter(watched, event);
}

} // namespace velmo

#include "moc_OnboardingController.cpp"
