#pragma once

#include "CalendarPaneLayout.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QBoxLayout;
class QLabel;

class QScrollArea;
class QVBoxLayout;

namespace velmo {

class CalendarAgenda;
class CalendarController;
class CalendarEventEditor;
class CalendarHeader;
class CalendarMonthView;

// The Calendar section: one scrolling column that shows the event editor while an event is
// open, the connection settings while they are open, the invitation to connect while no
// Google account is connected, and otherwise the month and the day's agenda. It keeps no
// calendar data: it follows the controller and calls it.
class CalendarPane : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPane(CalendarController& calendar, QWidget* parent = nullptr);

    // The disconnect confirmation's question and what it explains below it.
    static inline const QString disconnectTitle = QStringLiteral("Disconnect Google Calendar on this computer?");
    static inline const QString disconnectDetail =
        QStringLiteral("Velmo removes its saved access on this computer. Your events and Google account permissions "
                       "remain unchanged.");

    CalendarPaneLayout::Route route() const { return m_route; }
    // Whether the month and the agenda sit side by side (else stacked).
    bool showsSideBySide() const { return m_sideBySide; }
    int sidePadding() const;

    // The disconnect confirmation; closing it in any way clears the flag.
    bool confirmDisconnect() const { return m_disconnectDialog != nullptr; }
    void setConfirmDisconnect(bool shown);
    QMessageBox* disconnectDialog() const { return m_disconnectDialog; }

    // The parts of the connected layout; null in the other routes.
    CalendarHeader* header() const { return m_connected.header; }
    CalendarMonthView* monthView() const { return m_connected.month; }
    CalendarAgenda* agenda() const { return m_connected.agenda; }
    CalendarEventEditor* editor() const { return m_editor; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reroute();
    void build();
    QWidget* buildConnection();
    QWidget* buildConnected();
    void refreshConnected();
    void refreshConnection();
    void applyWidth();

    QPointer<CalendarController> m_calendar;
    QVBoxLayout* m_outer;
    QPointer<QWidget> m_actionBar;
    QScrollArea* m_scroll;
    QWidget* m_frame;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    CalendarPaneLayout::Route m_route = CalendarPaneLayout::Route::connection;
    QUuid m_draftID;
    bool m_sideBySide = false;

    // The parts of the connected layout, and of the connection view; empty in other routes.
    struct Connected {
        CalendarHeader* header = nullptr;
        QWidget* banner = nullptr;
        QLabel* error = nullptr;
        QBoxLayout* body = nullptr;
        CalendarMonthView* month = nullptr;
        QWidget* divider = nullptr;
        CalendarAgenda* agenda = nullptr;
    } m_connected;
    struct Connection {
        QLabel* note = nullptr;
        QWidget* signInActions = nullptr;
        QWidget* signingIn = nullptr;
        QLabel* error = nullptr;
    } m_connection;
    CalendarEventEditor* m_editor = nullptr;

    QPointer<QMessageBox> m_disconnectDialog;
};

} // namespace velmo
