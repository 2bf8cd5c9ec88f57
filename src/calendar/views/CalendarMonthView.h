#pragma once

#include "common/Date.h"
#include "ui/FocusableButton.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace velmo {

class CalendarController;

// One day of the month grid: its number, a ring for today, a filled circle when selected and a
// dot when it has events.
class CalendarDayCell : public FocusableButton {
    Q_OBJECT
public:
    struct Flags {
        bool selected = false;
        bool inMonth = true;
        bool hasEvents = false;
        bool today = false;
    };

    explicit CalendarDayCell(QWidget* parent = nullptr);

    void show(Date day, int dayNumber, Flags flags, const QString& accessibleName);
    Date day() const { return m_day; }
    const Flags& flags() const { return m_flags; }

    QSize sizeHint() const override { return {30, 43}; }
    QSize minimumSizeHint() const override { return {10, 43}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Date m_day;
    int m_number = 0;
    Flags m_flags;
};

// The month of the selected day: its title, "Today", the month arrows, the weekday initials
// and six weeks of days. Every action goes to the controller.
class CalendarMonthView : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMonthView(CalendarController& calendar, QWidget* parent = nullptr);

    // The very short weekday names of the columns, beginning with `firstWeekday`.
    static QStringList weekdayHeadings(const QLocale& locale, Qt::DayOfWeek firstWeekday);

    const std::array<CalendarDayCell*, 42>& cells() const { return m_cells; }
    QString title() const;

private:
    void refresh();

    QPointer<CalendarController> m_calendar;
    QLabel* m_title;
    std::array<QLabel*, 7> m_headings{};
    std::array<CalendarDayCell*, 42> m_cells{};
};

} // namespace velmo
