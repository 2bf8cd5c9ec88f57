#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velmo {

class ApplicationControl;

// The quick start guide's window: what Velmo is, how to reach it, and "Start using Velmo",
// the default button, which Return presses from anywhere in the window.
class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(ApplicationControl* app);

    QPushButton* finishButton() const { return m_finish; }
    // How to reach Velmo: its global shortcuts, or, where none are grabbed (the isolated test
    // workspace), what works instead. `shortcutStatus` is the application's sentence about the
    // shortcuts.
    static QString reachText(bool isolated, const QString& shortcutStatus);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_finish = nullptr;
};

} // namespace velmo
