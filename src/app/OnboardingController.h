#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace velmo {

class AppCoordinator;

// Owns the quick start guide's window; the coordinator keeps it for the life of the
// application and builds a new window whenever the previous one was closed.
class OnboardingController : public QObject {
    Q_OBJECT
public:
    explicit OnboardingController(AppCoordinator* app);
    ~OnboardingController() override;

    // Shows the guide (a step of none lets the guide choose); a visible window is only
    // brought to the front.
    void show(std::optional<int> step);
    // Closes the window and forgets it.
    void closeWindow();
    QWidget* window() const { return m_window; }
    bool isWindowVisible() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppCoordinator> m_app;
    QPointer<QWidget> m_window;
};

} // namespace velmo
