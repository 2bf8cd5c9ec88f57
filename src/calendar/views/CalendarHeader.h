#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QProgressBar;
class QToolButton;

namespace velmo {

class CalendarController;
class VelmoAction;
struct GoogleCalendarListItem;

// The row above the connected calendar: the calendar menu, refresh, a new event and the
// account menu. It keeps nothing of its own and follows the controller.
class CalendarHeader : public QWidget {
    Q_OBJECT
public:
    // `askDisconnect` shows the pane's disconnect confirmation.
    CalendarHeader(CalendarController& calendar, std::function<void()> askDisconnect, QWidget* parent = nullptr);

    // The calendar menu's item text: its name, and " · Read only" for one that cannot be
    // written.
    static QString itemText(const GoogleCalendarListItem& item);

    QToolButton* calendarMenuButton() const { return m_calendarButton; }
    QToolButton* accountMenuButton() const { return m_accountButton; }
    QMenu* calendarMenu() const { return m_calendarMenu; }
    QMenu* accountMenu() const { return m_accountMenu; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The chevron and the ellipsis are pictures in the palette's colours, drawn again when the
    // palette changes (light to dark).
    void renderIcons();
    void fillCalendarMenu();
    void fillAccountMenu();

    QPointer<CalendarController> m_calendar;
    std::function<void()> m_askDisconnect;
    QToolButton* m_calendarButton = nullptr;
    QMenu* m_calendarMenu;
    QProgressBar* m_progress;
    VelmoAction* m_refresh;
    VelmoAction* m_newEvent;
    QToolButton* m_accountButton = nullptr;
    QMenu* m_accountMenu;
};

} // namespace velmo
