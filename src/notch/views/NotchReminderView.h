#pragma once

#include "notch/NotchReminder.h"

#include <QAbstractButton>
#include <QString>

namespace velmo {

// The current calendar reminder beside the housing: a calendar symbol, the event's title on
// one line and when it starts, white on the strip's black. A click dismisses it.
class NotchReminderView : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchReminderView(QWidget* parent = nullptr);

    void setReminder(const NotchReminder& reminder);
    const NotchReminder& reminder() const { return m_reminder; }
    QString timeLabel() const { return m_reminder.time; }
    // The title as drawn: normalised, and cut short with an ellipsis when it does not fit.
    QString displayedTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QRectF symbol;
        QRectF title;
        QRectF time;
    };
    Layout layout() const;

    NotchReminder m_reminder;
};

} // namespace velmo
