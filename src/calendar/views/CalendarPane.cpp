#include "CalendarPane.h"

#include "CalendarAgenda.h"
#include "CalendarConnectionSettings.h"
#include "CalendarEventEditor.h"
#include "CalendarHeader.h"
#include "CalendarMonthView.h"
#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarServing.h"
#include "calendar/GoogleCalendarDefaults.h"
#include "common/PlatformWording.h"
#include "ui/SymbolView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace velmo {

using namespace CalendarViewKit;
using Route = CalendarPaneLayout::Route;

namespace {

// The connection view's note: the included client only reaches some accounts, which the user
// is told while that client is the one in use.
QString connectionNote(const CalendarController& calendar)
{
    const QString builtIn = GoogleCalendarDefaults::retiredClientID();
    const CalendarServing* service = calendar.service();
    const QString current = service && service->credentials() ? service->credentials()->clientID : QString();
    const bool early = current == builtIn && service && service->defaultCredentials()
                       && service->defaultCredentials()->clientID == builtIn;
    return early ? QStringLiteral("Early access: the included Google connection supports Orvane accounts. For a "
                                  "different account, configure your own Google connection below.")
                 : QStringLiteral("Calendar access is optional. Google opens in your browser so you can choose the "
                                  "account to connect.");
}

// Without an alignment of its own, a box layout centres a widget narrower than its column.
QLabel* centred(QLabel* label, int maxWidth)
{
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(maxWidth);
    return label;
}

} // namespace

CalendarPane::CalendarPane(CalendarController& calendar, QWidget* parent) : QWidget(parent), m_calendar(&calendar)
{
    setObjectName(QStringLiteral("calendarPane"));
    setAccessibleName(QStringLiteral("Calendar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    m_frame = new QWidget;
    m_frame->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_frame);
    m_column->setSpacing(CalendarPaneLayout::columnSpacing);
    m_scroll->setWidget(m_frame);

    for (auto signal : {&CalendarController::draftChanged, &CalendarController::showConnectionSettingsChanged,
                        &CalendarController::connectedChanged})
        connect(&calendar, signal, this, &CalendarPane::reroute);
    for (auto signal : {&CalendarController::isSigningInChanged, &CalendarController::errorChanged}) {
        connect(&calendar, signal, this, &CalendarPane::refreshConnected);
        connect(&calendar, signal, this, &CalendarPane::refreshConnection);
    }
    reroute();
}

int CalendarPane::sidePadding() const
{
    return CalendarPaneLayout::sidePadding(width());
}

void CalendarPane::reroute()
{
    if (!m_calendar)
        return;
    const CalendarController& calendar = *m_calendar;
    const Route next = CalendarPaneLayout::route(calendar.draft().has_value(), calendar.showConnectionSettings(),
                                                 calendar.connected());
    const QUuid draftID = calendar.draft() ? calendar.draft()->id() : QUuid();
    if (m_content && next == m_route && draftID == m_draftID)
        return;
    m_route = next;
    m_draftID = draftID;
    build();
}

void CalendarPane::build()
{
    // The focus would otherwise fall to nowhere with the old content.
    const bool hadFocus = m_content && m_content->isAncestorOf(QApplication::focusWidget());
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_header = nullptr;
    m_banner = nullptr;
    m_error = nullptr;
    m_body = nullptr;
    m_month = nullptr;
    m_bodyDivider = nullptr;
    m_agenda = nullptr;
    m_note = nullptr;
    m_signInActions = nullptr;
    m_signingIn = nullptr;
    m_connectionError = nullptr;
    m_editor = nullptr;
    if (m_route != Route::connected)
        setConfirmDisconnect(false);

    switch (m_route) {
    case Route::editor:
        m_content = m_editor = new CalendarEventEditor(*m_calendar, *m_calendar->draft(), m_frame);
        break;
    case Route::settings: m_content = new CalendarConnectionSettings(*m_calendar, m_frame); break;
    case Route::connection: m_content = buildConnection(); break;
    case Route::connected: m_content = buildConnected(); break;
    }
    m_column->addWidget(m_content);
    m_column->addStretch(0);
    // Only one stretch at the end keeps the content pinned to the top.
    while (m_column->count() > 2) {
        QLayoutItem* item = m_column->takeAt(0);
        delete item;
    }
    applyWidth();
    refreshConnected();
    refreshConnection();
    m_content->show();
    if (hadFocus)
        m_content->setFocus(Qt::OtherFocusReason);
    m_scroll->verticalScrollBar()->setValue(0);
}

QWidget* CalendarPane::buildConnection()
{
    auto* view = new QWidget(m_frame);
    view->setObjectName(QStringLiteral("connection"));
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 52, 0, 52);
    stack->setSpacing(18);

    auto* symbol = new SymbolView(QStringLiteral("calendar"), 32, view);
    symbol->setColorRole(QPalette::PlaceholderText);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Your day, right here."), view);
    title->setFont(textFont(25, QFont::DemiBold));
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(centred(
        secondaryLabel(QStringLiteral("Connect Google Calendar to see and edit your events from the notch."), 14, view),
        370));
    m_note = centred(secondaryLabel(QString(), 12, view), 400);
    stack->addWidget(m_note);

    m_signingIn = new QWidget(view);
    auto* signingIn = new QVBoxLayout(m_signingIn);
    signingIn->setContentsMargins(0, 0, 0, 0);
    signingIn->setSpacing(18);
    signingIn->addWidget(busyIndicator(QStringLiteral("Signing in"), m_signingIn), 0, Qt::AlignHCenter);
    signingIn->addWidget(centred(
        secondaryLabel(QStringLiteral("Finish signing in with Google in your browser."), callout, m_signingIn), 440));
    auto* cancel = new QPushButton(QStringLiteral("Cancel sign-in"), m_signingIn);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->cancelConnection();
    });
    signingIn->addWidget(cancel, 0, Qt::AlignHCenter);
    stack->addWidget(m_signingIn);

    m_signInActions = new QWidget(view);
    auto* actions = new QVBoxLayout(m_signInActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(18);
    auto* signIn = new QPushButton(QStringLiteral("Sign in with Google"), m_signInActions);
    signIn->setDefault(true);
    signIn->setMinimumHeight(36);
    signIn->setMinimumWidth(200);
    signIn->setFont(textFont(14, QFont::Medium));
    connect(signIn, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->connect();
    });
    actions->addWidget(signIn, 0, Qt::AlignHCenter);
    auto* settings = new QPushButton(QStringLiteral("Connection settings"), m_signInActions);
    settings->setFlat(true);
    settings->setFont(textFont(caption));
    settings->setForegroundRole(QPalette::PlaceholderText);
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->setShowConnectionSettings(true);
    });
    actions->addWidget(settings, 0, Qt::AlignHCenter);
    stack->addWidget(m_signInActions);

    m_connectionError = centred(secondaryLabel(QString(), callout, view), 440);
    m_connectionError->setObjectName(QStringLiteral("error"));
    stack->addWidget(m_connectionError);
    return view;
}

void CalendarPane::refreshConnection()
{
    if (!m_calendar || m_route != Route::connection || !m_note)
        return;
    const CalendarController& calendar = *m_calendar;
    m_note->setText(connectionNote(calendar));
    m_signingIn->setVisible(calendar.isSigningIn());
    m_signInActions->setVisible(!calendar.isSigningIn());
    m_connectionError->setText(calendar.error().value_or(QString()));
    m_connectionError->setVisible(calendar.error().has_value());
}

QWidget* CalendarPane::buildConnected()
{
    auto* view = new QWidget(m_frame);
    view->setObjectName(QStringLiteral("connected"));
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(CalendarPaneLayout::columnSpacing);

    m_header = new CalendarHeader(
        *m_calendar, [this] { setConfirmDisconnect(true); }, view);
    stack->addWidget(m_header);

    m_banner = new QWidget(view);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(12);
    banner->addWidget(busyIndicator(QStringLiteral("Signing in"), m_banner));
    banner->addWidget(secondaryLabel(QStringLiteral("Finish connecting in your browser."), callout, m_banner));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_banner);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->cancelConnection();
    });
    banner->addWidget(cancel);
    banner->addStretch(1);
    stack->addWidget(m_banner);

    m_error = secondaryLabel(QString(), callout, view);
    m_error->setObjectName(QStringLiteral("error"));
    makeSelectable(m_error);
    stack->addWidget(m_error);

    m_month = new CalendarMonthView(*m_calendar, view);
    m_bodyDivider = divider(0.35, view);
    m_agenda = new CalendarAgenda(*m_calendar, view);
    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    stack->addLayout(m_body);
    m_body->addWidget(m_month);
    m_body->addWidget(m_bodyDivider);
    m_body->addWidget(m_agenda, 1);
    return view;
}

void CalendarPane::refreshConnected()
{
    if (!m_calendar || m_route != Route::connected || !m_banner)
        return;
    m_banner->setVisible(m_calendar->isSigningIn());
    m_error->setText(m_calendar->error().value_or(QString()));
    m_error->setVisible(m_calendar->error().has_value());
}

void CalendarPane::applyWidth()
{
    const int paneWidth = width();
    const int available = m_scroll->viewport()->width();
    const CalendarPaneLayout::Margins margins = CalendarPaneLayout::horizontalMargins(available, paneWidth, m_route);
    m_column->setContentsMargins(margins.left, CalendarPaneLayout::topPadding, margins.right,
                                 CalendarPaneLayout::bottomPadding);
    m_sideBySide = CalendarPaneLayout::sideBySide(paneWidth);
    if (!m_body)
        return;
    if (m_sideBySide) {
        m_body->setDirection(QBoxLayout::LeftToRight);
        m_body->setSpacing(CalendarPaneLayout::bodySpacingBeside);
        m_month->setFixedWidth(CalendarPaneLayout::monthWidthBeside);
        m_body->setAlignment(m_month, Qt::AlignTop);
        m_body->setAlignment(m_agenda, Qt::AlignTop);
        m_bodyDivider->hide();
    } else {
        m_body->setDirection(QBoxLayout::TopToBottom);
        m_body->setSpacing(CalendarPaneLayout::columnSpacing);
        m_month->setMinimumWidth(0);
        m_month->setMaximumWidth(CalendarPaneLayout::monthMaxWidthAbove);
        m_body->setAlignment(m_month, Qt::AlignHCenter);
        m_body->setAlignment(m_agenda, Qt::Alignment());
        m_bodyDivider->show();
    }
}

void CalendarPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void CalendarPane::setConfirmDisconnect(bool shown)
{
    if (shown == confirmDisconnect())
        return;
    if (!shown) {
        m_disconnectDialog->close();
        m_disconnectDialog = nullptr;
        return;
    }
    auto* dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    const QString title = platformWording(QStringLiteral("Disconnect Google Calendar on this Mac?"));
    dialog->setWindowTitle(title);
    dialog->setText(title);
    dialog->setInformativeText(platformWording(QStringLiteral(
        "Velmo removes its saved access on this Mac. Your events and Google account permissions remain unchanged.")));
    QPushButton* disconnect = dialog->addButton(QStringLiteral("Disconnect"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(disconnect, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->disconnect();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_disconnectDialog == dialog)
            m_disconnectDialog = nullptr;
    });
    m_disconnectDialog = dialog;
    dialog->open();
}

} // namespace velmo
