#pragma once

#include "calendar/CalendarPinnedReminder.h"
#include "common/Date.h"

#include <QAbstractButton>
#include <QString>

namespace velmo {

// The current calendar reminder beside the housing: a calendar symbol, the event's title on
// one line and when it starts, white on the strip's black. A click dismisses it.
class NotchReminderView : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchReminderView(QWidget* parent = nullptr);

    // `now` decides whether the time label needs the date.
    void setReminder(const CalendarPinnedReminder& reminder, Date now);
    const CalendarPinnedReminder& reminder() const { return m_reminder; }
    QString timeLabel() const { return m_timeLabel; }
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

    CalendarPinnedReminder m_reminder;
    QString m_timeLabel;
};

} // namespace velmo
