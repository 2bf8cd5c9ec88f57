/*
 * Shows one of four contents, the event editor, the connection settings, the sign-in view or the
 * connected calendar, according to the controller's state. Controller signals lead to reroute(),
 * which calls build() only when the route or the draft's id has changed; build() replaces the
 * content, then lays it out and fills it. Sign-in and error changes just refresh the texts and
 * visibility of the view in place. The m_connected and m_connection structs point into the current
 * content and are emptied before it is replaced, so the methods that use them check for null
 * first.
 */
#include "CalendarPane.h"

#include "CalendarAgenda.h"
#include "CalendarConnectionSettings.h"
#include "CalendarEventEditor.h"
#include "CalendarHeader.h"
#include "CalendarMonthView.h"
#include "CalendarViewKit.h"

#include "calendar/CalendarController.h"
#include "calendar/CalendarServing.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "ui/DashboardControls.h"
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
    // Both must hold: the included client is the one in use, and it is also the service's default.
    // With a client of the user's own, `current` differs and the general text is shown; the same
    // goes for a missing service.
    const bool early = current == builtIn && service && service->defaultCredentials()
                       && service->defaultCredentials()->clientID == builtIn;
    return early ? QStringLiteral("Early access: the included Google connection supports Orvane accounts. For a "
                                  "different account, configure your own Google connection below.")
                 : QStringLiteral("Calendar access is optional. Google opens in your browser so you can choose the "
                                  "account to connect.");
}

// A text of the connection view: its lines centred, at most `maxWidth` wide.
QLabel* centred(QLabel* label, int maxWidth)
{
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(maxWidth);
    // Expanding makes the label use the width its row offers, up to the maximum, rather than stay
    // at its preferred width.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// Puts a widget in the middle of the column: it takes the width it may have, the two sides
// share the rest.
void addCentred(QBoxLayout* column, QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The large stretch gives the widget nearly all the width until it reaches its maximum. In a
    // row 800 wide, a label limited to 400 gets 400 and each side 200.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace

CalendarPane::CalendarPane(CalendarController& calendar, QWidget* parent) : QWidget(parent), m_calendar(&calendar)
{
    setObjectName(QStringLiteral("calendarPane"));
    setAccessibleName(QStringLiteral("Calendar"));
    // The outer layout holds the scroll area and, for the editor, the action bar below it, which
    // therefore does not scroll with the form.
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_frame = new QWidget;
    m_column = new QVBoxLayout(m_frame);
    m_column->setSpacing(CalendarPaneLayout::columnSpacing);
    // The dashboard's backdrop shows through, as behind the other sections.
    m_scroll = DashboardControls::listScrollArea(m_frame, this);
    // It takes the focus for Page Up, Page Down, Home and End: a screen reader names it.
    m_scroll->setAccessibleName(QStringLiteral("Calendar"));
    m_outer->addWidget(m_scroll);

    // These signals can change which content is shown, so they go through reroute(). The two in
    // the next loop only alter texts and visibility, so they leave the content standing.
    for (auto signal : {&CalendarController::draftChanged, &CalendarController::showConnectionSettingsChanged,
                        &CalendarController::connectedChanged})
        connect(&calendar, signal, this, &CalendarPane::reroute);
    for (auto signal : {&CalendarController::isSigningInChanged, &CalendarController::errorChanged}) {
        // Both refreshes stay connected for the pane's whole life; each returns at once when its
        // view is not the one shown.
        connect(&calendar, signal, this, &CalendarPane::refreshConnected);
        connect(&calendar, signal, this, &CalendarPane::refreshConnection);
    }
    // There is no content yet, so this first call builds whatever the route is.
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
    // Without a draft the id is null. Comparing ids rebuilds the editor when another draft takes
    // the place of the open one, while a change to the same draft keeps the editor, with its focus
    // and cursor.
    const QUuid draftID = calendar.draft() ? calendar.draft()->id() : QUuid();
    if (m_content && next == m_route && draftID == m_draftID)
        return;
    // Stored before build(), which takes its choice from m_route.
    m_route = next;
    m_draftID = draftID;
    build();
}

void CalendarPane::build()
{
    // The focus would otherwise fall to nowhere with the old content.
    const bool hadFocus = m_content && m_content->isAncestorOf(QApplication::focusWidget());
    // The bar sits in the outer layout, outside the content, so hiding the content would leave it
    // on screen.
    if (m_actionBar)
        m_actionBar->hide();
    if (m_content) {
        m_content->hide();
        // Deletion waits for the event loop because build() can run inside a click on the old
        // content. "Connection settings", for one, changes a controller setting that leads back
        // here while its button is still handling the click.
        m_content->deleteLater();
    }
    // These pointers lead into the content just given up. Once emptied, they make applyWidth() and
    // the refreshes skip the parts that the new route does not build.
    m_connected = {};
    m_connection = {};
    m_editor = nullptr;
    // The disconnect question belongs to the connected view, so it closes when that view goes.
    if (m_route != Route::connected)
        setConfirmDisconnect(false);

    switch (m_route) {
    case Route::editor:
        // The draft is dereferenced without a check, so the editor route must come only with a
        // draft present.
        m_content = m_editor = new CalendarEventEditor(*m_calendar, *m_calendar->draft(), m_frame);
        // Save and the other actions stay in view below the form, however small the panel.
        m_actionBar = m_editor->takeActionBar();
        m_outer->addWidget(m_actionBar);
        m_actionBar->show();
        break;
    case Route::settings: m_content = new CalendarConnectionSettings(*m_calendar, m_frame); break;
    case Route::connection: m_content = buildConnection(); break;
    case Route::connected: m_content = buildConnected(); break;
    }
    m_column->addWidget(m_content);
    m_column->addStretch(0);
    // Only one stretch at the end keeps the content pinned to the top.
    while (m_column->count() > 2) {
        // On a rebuild the column holds the old content, the old stretch, the new content and the
        // new stretch. Taking two from the front leaves the new pair. Deleting a layout item does
        // not delete its widget, which deleteLater() takes care of.
        QLayoutItem* item = m_column->takeAt(0);
        delete item;
    }
    // Layout, texts and visibility are settled before the content is shown, so its empty labels
    // and unused parts do not appear first.
    applyWidth();
    refreshConnected();
    refreshConnection();
    m_content->show();
    if (m_editor) {
        // A new or opened event puts the keyboard in its title, ready to type.
        m_editor->focusFirstField();
    } else if (hadFocus) {
        // The keyboard stays in the pane: on the first control of what it shows now.
        for (QWidget* child : m_content->findChildren<QWidget*>()) {
            // Visibility is judged only up to the content, so this works even while the pane
            // itself is hidden. It also passes over parts the refresh has just hidden, such as the
            // sign-in button during a sign-in.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(m_content) && child->isEnabled()) {
                child->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // The scroll area outlives its content, so the old position would otherwise carry over to the
    // new view.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Builds the sign-in view with both of its states, the waiting part and the sign-in buttons, and
// keeps pointers to them. refreshConnection() then shows one of the two and fills the note and the
// error, which start out empty.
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
    addCentred(stack, centred(secondaryLabel(
                                  QStringLiteral("Connect Google Calendar to see and edit your events from the notch."),
                                  14, view),
                              370));
    m_connection.note = centred(secondaryLabel(QString(), 12, view), 400);
    addCentred(stack, m_connection.note);

    m_connection.signingIn = new QWidget(view);
    auto* signingIn = new QVBoxLayout(m_connection.signingIn);
    signingIn->setContentsMargins(0, 0, 0, 0);
    signingIn->setSpacing(18);
    signingIn->addWidget(busyIndicator(QStringLiteral("Signing in"), m_connection.signingIn), 0, Qt::AlignHCenter);
    signingIn->addWidget(centred(secondaryLabel(QStringLiteral("Finish signing in with Google in your browser."),
                                                callout, m_connection.signingIn),
                                 440));
    auto* cancel = new QPushButton(QStringLiteral("Cancel sign-in"), m_connection.signingIn);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->cancelConnection();
    });
    signingIn->addWidget(cancel, 0, Qt::AlignHCenter);
    addCentred(stack, m_connection.signingIn);

    m_connection.signInActions = new QWidget(view);
    auto* actions = new QVBoxLayout(m_connection.signInActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(18);
    auto* signIn = new QPushButton(QStringLiteral("Sign in with Google"), m_connection.signInActions);
    signIn->setDefault(true);
    signIn->setMinimumHeight(36);
    signIn->setMinimumWidth(200);
    signIn->setFont(textFont(14, QFont::Medium));
    connect(signIn, &QPushButton::clicked, this, [this] {
        // This is the controller's own connect() without arguments, which starts the sign-in, not
        // the signal connection of QObject.
        if (m_calendar)
            m_calendar->connect();
    });
    actions->addWidget(signIn, 0, Qt::AlignHCenter);
    auto* settings = new QPushButton(QStringLiteral("Connection settings"), m_connection.signInActions);
    settings->setFlat(true);
    settings->setFont(textFont(caption));
    settings->setForegroundRole(QPalette::PlaceholderText);
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->setShowConnectionSettings(true);
    });
    actions->addWidget(settings, 0, Qt::AlignHCenter);
    addCentred(stack, m_connection.signInActions);

    m_connection.error = centred(secondaryLabel(QString(), callout, view), 440);
    m_connection.error->setObjectName(QStringLiteral("error"));
    addCentred(stack, m_connection.error);
    return view;
}

// The note stands for the whole view: build() empties the struct before making new content, so a
// null note means there is nothing to fill.
void CalendarPane::refreshConnection()
{
    if (!m_calendar || m_route != Route::connection || !m_connection.note)
        return;
    const CalendarController& calendar = *m_calendar;
    m_connection.note->setText(connectionNote(calendar));
    // The two parts are exact opposites, so one of them is offered at any time, either cancelling
    // or signing in.
    m_connection.signingIn->setVisible(calendar.isSigningIn());
    m_connection.signInActions->setVisible(!calendar.isSigningIn());
    m_connection.error->setText(calendar.error().value_or(QString()));
    m_connection.error->setVisible(calendar.error().has_value());
}

QWidget* CalendarPane::buildConnected()
{
    auto* view = new QWidget(m_frame);
    view->setObjectName(QStringLiteral("connected"));
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(CalendarPaneLayout::columnSpacing);

    // The header only asks for the confirmation; the pane owns the dialog, so it can close it when
    // the route changes.
    m_connected.header = new CalendarHeader(
        *m_calendar, [this] { setConfirmDisconnect(true); }, view);
    stack->addWidget(m_connected.header);

    // A sign-in while connected adds this row above the calendar and leaves the month and the
    // agenda in place, unlike the sign-in view, which swaps its buttons for the waiting part.
    m_connected.banner = new QWidget(view);
    auto* banner = new QHBoxLayout(m_connected.banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(12);
    banner->addWidget(busyIndicator(QStringLiteral("Signing in"), m_connected.banner));
    banner->addWidget(
        secondaryLabel(QStringLiteral("Finish connecting in your browser."), callout, m_connected.banner));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_connected.banner);
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->cancelConnection();
    });
    banner->addWidget(cancel);
    banner->addStretch(1);
    stack->addWidget(m_connected.banner);

    m_connected.error = secondaryLabel(QString(), callout, view);
    m_connected.error->setObjectName(QStringLiteral("error"));
    makeSelectable(m_connected.error);
    stack->addWidget(m_connected.error);

    m_connected.month = new CalendarMonthView(*m_calendar, view);
    m_connected.divider = divider(0.35, view);
    m_connected.agenda = new CalendarAgenda(*m_calendar, view);
    // The direction is only a starting value, since applyWidth() sets it before the view is shown.
    // The order month, divider, agenda serves both directions, and the agenda's stretch gives it
    // the space left over.
    m_connected.body = new QBoxLayout(QBoxLayout::LeftToRight);
    stack->addLayout(m_connected.body);
    m_connected.body->addWidget(m_connected.month);
    m_connected.body->addWidget(m_connected.divider);
    m_connected.body->addWidget(m_connected.agenda, 1);
    return view;
}

void CalendarPane::refreshConnected()
{
    if (!m_calendar || m_route != Route::connected || !m_connected.banner)
        return;
    m_connected.banner->setVisible(m_calendar->isSigningIn());
    m_connected.error->setText(m_calendar->error().value_or(QString()));
    m_connected.error->setVisible(m_calendar->error().has_value());
}

void CalendarPane::applyWidth()
{
    // Two widths matter: the pane's own decides between beside and above, while the viewport's,
    // which lacks any space the scroll bar takes, goes into the margins.
    const int paneWidth = width();
    const int available = m_scroll->viewport()->width();
    const CalendarPaneLayout::Margins margins = CalendarPaneLayout::horizontalMargins(available, paneWidth, m_route);
    m_column->setContentsMargins(margins.left, CalendarPaneLayout::topPadding, margins.right,
                                 CalendarPaneLayout::bottomPadding);
    // The bar spans the full pane, so its right margin makes up for the scroll bar. With a pane of
    // 700 and a viewport of 685 it gets 15 more, and its right edge lines up with the form.
    if (m_actionBar)
        m_actionBar->setContentsMargins(margins.left, 0, margins.right + (paneWidth - available), 0);
    m_sideBySide = CalendarPaneLayout::sideBySide(paneWidth);
    // Only the connected view has a body; for the other routes the margins are all there is to
    // set.
    if (!m_connected.body)
        return;
    if (m_sideBySide) {
        m_connected.body->setDirection(QBoxLayout::LeftToRight);
        m_connected.body->setSpacing(CalendarPaneLayout::bodySpacingBeside);
        // A fixed width sets both the minimum and the maximum, which is why the other branch has
        // to reset both of them.
        m_connected.month->setFixedWidth(CalendarPaneLayout::monthWidthBeside);
        m_connected.body->setAlignment(m_connected.month, Qt::AlignTop);
        m_connected.body->setAlignment(m_connected.agenda, Qt::AlignTop);
        m_connected.divider->hide();
    } else {
        m_connected.body->setDirection(QBoxLayout::TopToBottom);
        m_connected.body->setSpacing(CalendarPaneLayout::columnSpacing);
        m_connected.month->setMinimumWidth(0);
        m_connected.month->setMaximumWidth(CalendarPaneLayout::monthMaxWidthAbove);
        m_connected.body->setAlignment(m_connected.month, Qt::AlignHCenter);
        // Clearing the alignment lets the agenda fill the width again after it was aligned to the
        // top beside the month.
        m_connected.body->setAlignment(m_connected.agenda, Qt::Alignment());
        m_connected.divider->show();
    }
}

void CalendarPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void CalendarPane::setConfirmDisconnect(bool shown)
{
    // Asking for the state already in force does nothing, so a repeated request opens no second
    // dialog. The closing branch also depends on this: it uses the dialog without a null check, so
    // confirmDisconnect() must be true only while there is one.
    if (shown == confirmDisconnect())
        return;
    if (!shown) {
        // Closing can run the finished handler below, which clears the same pointer; the
        // assignment after it then changes nothing.
        m_disconnectDialog->close();
        m_disconnectDialog = nullptr;
        return;
    }
    QMessageBox* dialog = DashboardControls::confirmationSheet(disconnectTitle, disconnectDetail, this);
    QPushButton* disconnect = dialog->addButton(QStringLiteral("Disconnect"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Return by habit does not disconnect the account.
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(disconnect, &QPushButton::clicked, this, [this] {
        if (m_calendar)
            m_calendar->disconnect();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // The comparison keeps a dialog that finishes late from clearing the pointer to a newer
        // one.
        if (m_disconnectDialog == dialog)
            m_disconnectDialog = nullptr;
    });
    // Stored before opening, so the pane already counts the question as shown. open() returns at
    // once, and the answer arrives through the two connections above.
    m_disconnectDialog = dialog;
    dialog->open();
}

} // namespace velmo

#include "moc_CalendarPane.cpp"
