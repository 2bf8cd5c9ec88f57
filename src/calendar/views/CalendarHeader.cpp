/*
 * Shows the row above the calendar: the chosen calendar's name, a busy sign, the refresh and new
 * event actions, and the account menu. The controller's signals lead to refresh(), which sets
 * texts and enabled states from the controller alone. Both menus are built anew whenever they are
 * about to open, so their entries match the controller's state at that moment. Choices go straight
 * to the controller, except disconnecting, which is handed to the callback given by the owner.
 */
#include "CalendarHeader.h"

#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "ui/LiteralText.h"
#include "ui/SymbolImage.h"
#include "ui/VelmoAction.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

namespace velmo {

namespace {

// Google's pages the account menu opens.
const QUrl accountAccessPage(QStringLiteral("https://myaccount.google.com/connections"));

// The colour is painted into the pixmap, so the icon does not follow a later palette change by
// itself; renderIcons() has to draw it again. The size is in logical pixels, with the device pixel
// ratio passed along for sharp output on scaled screens.
QIcon symbolIcon(const QWidget& widget, const QString& symbol, int size, QPalette::ColorRole role)
{
    return QIcon(
        SymbolImage::pixmap(symbol, QSize(size, size), widget.palette().color(role), widget.devicePixelRatioF()));
}

} // namespace

CalendarHeader::CalendarHeader(CalendarController& calendar, std::function<void()> askDisconnect, QWidget* parent)
    : QWidget(parent)
    , m_calendar(&calendar)
    , m_askDisconnect(std::move(askDisconnect))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_calendarButton = new QToolButton(this);
    m_calendarButton->setAccessibleName(QStringLiteral("Choose calendar"));
    m_calendarButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_calendarButton->setAutoRaise(true);
    // The chevron follows the title.
    m_calendarButton->setLayoutDirection(Qt::RightToLeft);
    m_calendarButton->setFont(CalendarViewKit::textFont(16, QFont::Medium));
    m_calendarButton->setMaximumWidth(340);
    m_calendarMenu = new QMenu(m_calendarButton);
    // The reversed direction serves only to put the chevron behind the title; the menu's entries
    // and their check marks keep the usual order.
    m_calendarMenu->setLayoutDirection(Qt::LeftToRight);
    m_calendarMenu->setAccessibleName(QStringLiteral("Calendars"));
    connect(m_calendarMenu, &QMenu::aboutToShow, this, &CalendarHeader::fillCalendarMenu);
    // The button pops the menu up itself: a menu set on a tool button draws an arrow of its own,
    // and hiding that takes a style sheet, which fixes the button's colours at the palette of
    // that moment — the title then stayed dark on the dark dashboard.
    connect(m_calendarButton, &QToolButton::clicked, this,
            [this] { m_calendarMenu->popup(m_calendarButton->mapToGlobal(QPoint(0, m_calendarButton->height()))); });
    row->addWidget(m_calendarButton);
    row->addStretch(1);

    m_progress = CalendarViewKit::busyIndicator(QStringLiteral("Refreshing calendar"), this);
    row->addWidget(m_progress);

    m_refresh = new VelmoAction(
        QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh calendar"), false, std::nullopt, false,
        [this] {
            if (m_calendar)
                m_calendar->activate(true);
        },
        this);
    row->addWidget(m_refresh);
    m_newEvent = new VelmoAction(
        QStringLiteral("plus"), QStringLiteral("New event"), false, std::nullopt, false,
        [this] {
            if (m_calendar)
                m_calendar->newEvent();
        },
        this);
    row->addWidget(m_newEvent);

    m_accountButton = new QToolButton(this);
    m_accountButton->setAccessibleName(QStringLiteral("Calendar account"));
    m_accountButton->setToolTip(QStringLiteral("Calendar account"));
    m_accountButton->setAutoRaise(true);
    m_accountButton->setFixedSize(26, 28);
    m_accountButton->setIconSize(QSize(16, 16));
    m_accountMenu = new QMenu(m_accountButton);
    m_accountMenu->setAccessibleName(QStringLiteral("Calendar account"));
    // Popped up by the button itself, as the calendar menu is: a menu set on the button needs a
    // style sheet to lose its arrow, which froze the button's colours, and while open drew the
    // pressed button light under its light dots.
    connect(m_accountButton, &QToolButton::clicked, this,
            [this] { m_accountMenu->popup(m_accountButton->mapToGlobal(QPoint(0, m_accountButton->height()))); });
    connect(m_accountMenu, &QMenu::aboutToShow, this, &CalendarHeader::fillAccountMenu);
    row->addWidget(m_accountButton);

    for (auto signal : {&CalendarController::calendarsChanged, &CalendarController::calendarIDChanged,
                        &CalendarController::isLoadingChanged, &CalendarController::isSigningInChanged,
                        &CalendarController::isSavingChanged, &CalendarController::isDisconnectingChanged})
        connect(&calendar, signal, this, &CalendarHeader::refresh);
    refresh();
    // Gives the account menu its entries before it is first opened; aboutToShow replaces them each
    // time after that.
    fillAccountMenu();
}

// Calendars that cannot be written to carry a suffix, such as "Holidays · Read only".
QString CalendarHeader::itemText(const GoogleCalendarListItem& item)
{
    return item.writable() ? item.displayName() : item.displayName() + QStringLiteral(" · Read only");
}

void CalendarHeader::refresh()
{
    if (!m_calendar)
        return;
    const CalendarController& calendar = *m_calendar;
    // Stays null when the list is empty or no longer contains the chosen id. The button then reads
    // "Choose calendar" and New event is disabled. The pointer leads into the controller's list
    // and is used only within this call.
    const GoogleCalendarListItem* selected = nullptr;
    for (const GoogleCalendarListItem& item : calendar.calendars()) {
        if (item.id == calendar.calendarID()) {
            selected = &item;
            break;
        }
    }
    const QString title = selected ? selected->displayName() : QStringLiteral("Choose calendar");
    // With the maximum width of 340 the title gets 300 pixels; the other 40 are left for the
    // chevron and the margins. Shortening comes before the ampersand treatment, so the measured
    // text is the one the user sees. The tooltip carries the full name.
    m_calendarButton->setText(LiteralText::literal(
        m_calendarButton->fontMetrics().elidedText(title, Qt::ElideRight, m_calendarButton->maximumWidth() - 40)));
    m_calendarButton->setToolTip(title);
    renderIcons();

    m_progress->setVisible(calendar.isLoading());
    m_refresh->setEnabled(!calendar.isLoading() && !calendar.isSigningIn());
    // Needs a chosen calendar that can be written to and no sign-in in progress. The null test has
    // to come first, as the next one reads the id.
    m_newEvent->setEnabled(selected && calendar.writable(selected->id) && !calendar.isSigningIn());
    m_accountButton->setEnabled(!calendar.isDisconnecting());
    // An open menu would otherwise keep old entries and an old check mark until it is opened
    // again.
    if (m_calendarMenu->isVisible())
        fillCalendarMenu();
}

void CalendarHeader::renderIcons()
{
    if (!m_calendarButton || !m_accountButton)
        return;
    m_calendarButton->setIcon(symbolIcon(*this, QStringLiteral("chevron.down"), 10, QPalette::PlaceholderText));
    m_calendarButton->setIconSize(QSize(10, 10));
    m_accountButton->setIcon(symbolIcon(*this, QStringLiteral("ellipsis"), 16, QPalette::WindowText));
}

void CalendarHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The base class has handled the event by now, so the palette read for the icons is the new
    // one. The buttons' texts follow the palette without help.
    if (event->type() == QEvent::PaletteChange)
        renderIcons();
}

void CalendarHeader::fillCalendarMenu()
{
    // Clearing deletes the menu's own actions and their connections with them, so repeated filling
    // does not pile up handlers.
    m_calendarMenu->clear();
    if (!m_calendar)
        return;
    for (const GoogleCalendarListItem& item : m_calendar->calendars()) {
        QAction* action = m_calendarMenu->addAction(LiteralText::literal(itemText(item)));
        action->setCheckable(true);
        action->setChecked(item.id == m_calendar->calendarID());
        // The id is captured by value: the controller may replace its list while the menu is open,
        // and a reference to the item would then dangle.
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            if (m_calendar)
                m_calendar->selectCalendar(id);
        });
    }
}

void CalendarHeader::fillAccountMenu()
{
    m_accountMenu->clear();
    if (!m_calendar)
        return;
    // No event is passed, unlike the editor's button, which hands over the draft's original event.
    connect(m_accountMenu->addAction(QStringLiteral("Open Google Calendar")), &QAction::triggered, this, [this] {
        if (m_calendar)
            m_calendar->openGoogle(std::nullopt);
    });
    connect(m_accountMenu->addAction(QStringLiteral("Manage Google account access")), &QAction::triggered, this,
            [this] {
                if (m_calendar)
                    m_calendar->openWebPage(accountAccessPage);
            });
    // The entry exists only while the controller offers an upgrade, and it is disabled during a
    // save or a sign-in, so that a new connection does not start in the middle of either.
    if (m_calendar->canUpgradeConnection()) {
        m_accountMenu->addSeparator();
        QAction* reconnect = m_accountMenu->addAction(QStringLiteral("Reconnect with Velmo"));
        reconnect->setEnabled(!m_calendar->isSaving() && !m_calendar->isSigningIn());
        connect(reconnect, &QAction::triggered, this, [this] {
            if (m_calendar)
                m_calendar->connect();
        });
    }
    m_accountMenu->addSeparator();
    connect(m_accountMenu->addAction(QStringLiteral("Disconnect Google Calendar…")), &QAction::triggered, this, [this] {
        // The header does not disconnect by itself; the owner's callback decides what to ask
        // first. An empty callback makes the entry do nothing.
        if (m_askDisconnect)
            m_askDisconnect();
    });
}

} // namespace velmo

#include "moc_CalendarHeader.cpp"
