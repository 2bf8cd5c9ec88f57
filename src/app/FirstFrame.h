#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

class QWidget;

namespace velmo {

// Runs work once a window has been drawn on screen for the first time: on the turn of the
// event loop after its first exposure, which the window's first picture is drawn in. Work that
// can wait then never stands between a launch and its first window. Without an exposure within
// `latestMs` (a window that is hidden at once, a desktop that never maps it) the work runs
// then. It runs once, and never after `context` is gone.
class FirstFrame : public QObject {
    Q_OBJECT

public:
    static void then(QWidget* window, QObject* context, std::function<void()> work, int latestMs = 1000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrame(QWindow* window, QObject* context, std::function<void()> work, int latestMs);
    void run();

    QPointer<QWindow> m_window;
    std::function<void()> m_work;
    QTimer m_latest;
    bool m_ran = false;
};

} // namespace velmo
