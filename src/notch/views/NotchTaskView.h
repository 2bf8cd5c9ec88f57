#pragma once

#include "notch/NotchChipScheme.h"
#include "platform/Scheduler.h"
#include "store/FocusTask.h"

#include <QAbstractButton>
#include <QString>

class QLabel;

namespace velmo {

class AppStore;

// A pinned task beside the housing: its title on one line and, when shown, a clock of the
// time spent (or with an estimate, the time left) that ticks every second while the chip is
// on screen and the task runs. A click unpins the task. The chip draws no background: the strip's backdrop
// shows behind it, and the scheme says whether its text is light or dark.
class NotchTaskView : public QAbstractButton {
    Q_OBJECT

public:
    NotchTaskView(AppStore& store, Scheduler& scheduler, QWidget* parent = nullptr);

    void setTask(const FocusTask& task);
    const FocusTask& task() const { return m_task; }
    void setScheme(NotchChipScheme scheme);
    NotchChipScheme scheme() const { return m_scheme; }

    // Whether the clock is shown: with an estimate, or with showElapsed on.
    bool showsClock() const;
    QString clockText() const { return m_clockText; }
    QLabel* clock() const { return m_clock; }
    // The title as drawn: normalised, and cut short with an ellipsis when it does not fit.
    QString displayedTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tick();
    void updateTicking();
    bool clockRuns() const;
    void layoutClock();
    QRectF titleRect() const;

    AppStore& m_store;
    Scheduler& m_scheduler;
    FocusTask m_task;
    NotchChipScheme m_scheme = NotchChipScheme::dark;
    QString m_clockText;
    QLabel* m_clock = nullptr;
    ScheduledWork m_ticks;
};

} // namespace velmo
