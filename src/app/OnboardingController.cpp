#include "OnboardingController.h"

#include "AppCoordinator.h"
#include "store/AppStore.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace velmo {

namespace {

// The guide's content arrives with the settings pages; until then the window says what
// Velmo is and finishes the first run.
QWidget* makeGuideView(AppCoordinator* app, std::optional<int> step)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(48, 48, 48, 48);
    auto* title = new QLabel(QStringLiteral("Welcome to Velmo"));
    QFont font = title->font();
    font.setPointSize(22);
    font.setBold(true);
    title->setFont(font);
    auto* text = new QLabel(QStringLiteral(
        "Velmo keeps your tasks, notes and clipboard history at the top of your screen. "
        "Press Ctrl+Alt+T for your workspace, Ctrl+Alt+V for the clipboard and Ctrl+Alt+Space to capture a task."));
    text->setWordWrap(true);
    auto* finish = new QPushButton(QStringLiteral("Start using Velmo"));
    finish->setObjectName(QStringLiteral("finishGuide"));
    QObject::connect(finish, &QPushButton::clicked, app, [app] { app->finishOnboarding(); });
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(finish, 0, Qt::AlignRight);
    Q_UNUSED(step);
    return view;
}

} // namespace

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
    if (!isWindowVisible()) {
        delete m_window;
        QWidget* window = makeGuideView(m_app, step);
        window->setWindowTitle(QStringLiteral("Velmo — Quick start"));
        window->resize(720, 650);
        window->setMinimumSize(480, 500);
        window->installEventFilter(this);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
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
