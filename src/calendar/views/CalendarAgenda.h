#pragma once

#include "calendar/GoogleEventResource.h"
#include "common/Date.h"
#include "ui/FocusableButton.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLayout;
class QPushButton;

namespace velmo {

class CalendarController;
class LazyRowList;
class SymbolView;

// One event of the agenda: its title, time and place, a click opens it in the editor.
class CalendarAgendaRow : public FocusableButton {
    Q_OBJECT
public:
    CalendarAgendaRow(const GoogleEventResource& event, bool editable, QWidget* parent = nullptr);
    // Shows another event (or the same one changed) in place.
    void setEvent(const GoogleEventResource& event, bool editable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLayout* m_texts;
    QLabel* m_title;
    QLabel* m_time;
    QLabel* m_place;
    SymbolView* m_repeat;
    SymbolView* m_mode;
};

// The selected day's events beside or below the month: the day, the time zone, then the
// events or a note that there are none. A day may hold thousands of events: only the rows near
// the part of the pane in view are built, as the pane scrolls.
class CalendarAgenda : public QWidget {
    Q_OBJECT
public:
    explicit CalendarAgenda(CalendarController& calendar, QWidget* parent = nullptr);

    // The rows built now, in the order shown.
    const std::vector<CalendarAgendaRow*>& rows() const { return m_rows; }
    LazyRowList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Gives the list every event's key and its height at the agenda's width.
    void measure();
    void orderTabs();

    QPointer<CalendarController> m_calendar;
    QLabel* m_day;
    QLabel* m_zone;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QPushButton* m_add;
    LazyRowList* m_list;
    std::vector<CalendarAgendaRow*> m_rows;
    // What the rows show, so a change elsewhere does not rebuild them (and lose the focus).
    std::vector<std::pair<GoogleEventResource, bool>> m_shown;
    // A row never shown that takes each event in turn to tell its height.
    std::unique_ptr<CalendarAgendaRow> m_measurer;
    int m_measuredWidth = -1;
};

} // namespace velmo
