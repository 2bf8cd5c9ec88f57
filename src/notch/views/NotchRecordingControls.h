#pragma once

#include "notch/NotchRecordingStatus.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace velmo {

class NotchSymbolButton;

// A take in progress, in the strip's leading slot: a red dot (grey while paused), the take's
// label, and at the right end the buttons the take allows: pause or resume, start over, and
// stop (which reads as cancel when the take cannot be paused).
class NotchRecordingControls : public QWidget {
    Q_OBJECT

public:
    NotchRecordingControls(std::function<void()> pause, std::function<void()> stop, std::function<void()> restart,
                           QWidget* parent = nullptr);

    void setStatus(const NotchRecordingStatus& status);
    const NotchRecordingStatus& status() const { return m_status; }

    QLabel* label() const { return m_label; }
    NotchSymbolButton* pauseButton() const { return m_pause; }
    NotchSymbolButton* restartButton() const { return m_restart; }
    NotchSymbolButton* stopButton() const { return m_stop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotchRecordingStatus m_status;
    QLabel* m_label = nullptr;
    NotchSymbolButton* m_pause = nullptr;
    NotchSymbolButton* m_restart = nullptr;
    NotchSymbolButton* m_stop = nullptr;
};

} // namespace velmo
