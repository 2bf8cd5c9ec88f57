#pragma once

#include "calendar/GoogleEventResource.h"
#include "common/Date.h"
#include "ui/FocusableButton.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmo {

class CalendarController;

// One event of the agenda: its title, time and place, a click opens it in the editor.
class CalendarAgendaRow : public FocusableButton {
    Q_OBJECT
public:
    CalendarAgendaRow(const GoogleEventResource& event, bool editable, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The selected day's events beside or below the month: the day, the time zone, then the
// events or a note that there are none.
class CalendarAgenda : public QWidget {
    Q_OBJECT
public:
    explicit CalendarAgenda(CalendarController& calendar, QWidget* parent = nullptr);

    const std::vector<CalendarAgendaRow*>& rows() const { return m_rows; }

private:
    void refresh();

    QPointer<CalendarController> m_calendar;
    QLabel* m_day;
    QLabel* m_zone;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QPushButton* m_add;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    std::vector<CalendarAgendaRow*> m_rows;
    // What the rows show, so a change elsewhere does not rebuild them (and lose the focus).
    std::vector<std::pair<GoogleEventResource, bool>> m_shown;
};

} // namespace velmo
