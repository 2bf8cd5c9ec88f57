/*
 * Checks the calendar pane at two levels: the plain tests call static layout and heading functions
 * with numbers, while the others drive real widgets through a fixture with a controllable service
 * behind the controller. A widget test first fills in the service's fields, then brings up the
 * controller with loaded() or make().activate(), and only then calls showPane(). From there it
 * acts through clicks or controller calls and reads the result back from the other side. The hold
 * flags keep a request unanswered so that busy states can be seen, and release() lets it finish.
 * Expected texts rely on 15 May 2024 being today, US English wording and Berlin time.
 */
#include "CalendarViewFixture.h"

#include "calendar/CalendarEventText.h"
#include "calendar/views/CalendarAgenda.h"
#include "calendar/views/CalendarHeader.h"
#include "calendar/views/CalendarMonthView.h"
#include "calendar/views/CalendarPaneLayout.h"
#include "oauth/GoogleCalendarDefaults.h"

#include "ui/LazyRowList.h"
#include "ui/SymbolView.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace velmo::test {
namespace {

using Route = CalendarPaneLayout::Route;

TEST(CalendarPaneLayoutTest, BreakpointsAndRouting)
{
    // Each breakpoint is probed on both sides, which pins it as inclusive: 599 still gets the
    // narrow padding and 600 the wide one, just as 859 stacks the month and agenda and 860 sets
    // them side by side.
    EXPECT_EQ(CalendarPaneLayout::sidePadding(599), 24);
    EXPECT_EQ(CalendarPaneLayout::sidePadding(600), 40);
    EXPECT_FALSE(CalendarPaneLayout::sideBySide(859));
    EXPECT_TRUE(CalendarPaneLayout::sideBySide(860));
    EXPECT_EQ(CalendarPaneLayout::maxColumnWidth(Route::editor), 720);
    EXPECT_EQ(CalendarPaneLayout::maxColumnWidth(Route::settings), 720);
    EXPECT_EQ(CalendarPaneLayout::maxColumnWidth(Route::connected), 1060);

    struct Case {
        bool draft, settings, connected;
        Route route;
    };
    // The rows spell out the precedence. A draft wins whatever the other two flags say, settings
    // come next whether connected or not, and the connection flag decides only when both others
    // are false.
    const Case cases[] = {
        {true, true, false, Route::editor},       {true, false, true, Route::editor},
        {false, true, false, Route::settings},    {false, true, true, Route::settings},
        {false, false, false, Route::connection}, {false, false, true, Route::connected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarPaneLayout::route(c.draft, c.settings, c.connected), c.route)
            << c.draft << c.settings << c.connected;

    // A wide pane centres the column at its widest; a narrow one pads it only.
    const auto wide = CalendarPaneLayout::horizontalMargins(1400, 1400, Route::settings);
    // The maximum width of 720 includes the side padding. At 1400 the margins add up to the 680
    // left over plus 40 of padding on each side, 760 in all, which leaves 640 for the content.
    EXPECT_EQ(wide.left + wide.right, 1400 - 720 + 80);
    // 500 is well under the 1060 maximum, so nothing is left over to centre and each margin is
    // just the 24 of padding used below 600.
    const auto narrow = CalendarPaneLayout::horizontalMargins(500, 500, Route::connected);
    EXPECT_EQ(narrow.left, 24);
    EXPECT_EQ(narrow.right, 24);
}

// Adds nothing to the fixture. The separate name gives these tests their own suite, so they are
// reported and can be filtered apart from the header, agenda and month tests.
class CalendarPaneTest : public CalendarViewFixture {};

TEST_F(CalendarPaneTest, TheWidthDecidesPaddingAndWhetherMonthAndAgendaSitSideBySide)
{
    loaded();
    // 859 is the widest pane that still stacks, yet it is past the 600 breakpoint, so the wide
    // padding of 40 is expected together with the stacked layout.
    CalendarPane& view = showPane(859);
    EXPECT_EQ(view.route(), Route::connected);
    EXPECT_FALSE(view.showsSideBySide());
    EXPECT_EQ(view.sidePadding(), 40);
    EXPECT_LE(view.monthView()->width(), 430);
    EXPECT_GT(view.agenda()->y(), view.monthView()->y()) << "stacked";
    view.resize(860, 800);
    // A resize may leave layout requests in the event queue. Positions and widths read before they
    // are handled could still belong to the old arrangement.
    QApplication::processEvents();
    EXPECT_TRUE(view.showsSideBySide());
    EXPECT_EQ(view.monthView()->width(), 340);
    // The comparison is strict, so the agenda must start beyond the month's right edge with a gap,
    // not merely touch it.
    EXPECT_GT(view.agenda()->x(), view.monthView()->x() + 340) << "beside";
    view.resize(599, 800);
    QApplication::processEvents();
    EXPECT_EQ(view.sidePadding(), 24);
}

TEST_F(CalendarPaneTest, AnOpenDraftWinsOverTheSettingsAndTheConnection)
{
    service.connected = false;
    make().activate(false);
    CalendarPane& view = showPane();
    EXPECT_EQ(view.route(), Route::connection);
    // The settings flag set here stays on through the draft steps below. That is why closing the
    // draft returns to the settings, and why the connected view appears only once the flag is
    // cleared.
    controller->setShowConnectionSettings(true);
    EXPECT_EQ(view.route(), Route::settings) << "settings also while not connected";

    service.connected = true;
    // Changing the service's field does not tell the controller anything by itself, so it is
    // activated again before a new event is asked for.
    controller->activate(true);
    controller->newEvent();
    ASSERT_TRUE(controller->draft());
    EXPECT_EQ(view.route(), Route::editor);
    controller->closeDraft();
    EXPECT_EQ(view.route(), Route::settings);
    controller->setShowConnectionSettings(false);
    EXPECT_EQ(view.route(), Route::connected);
}

TEST_F(CalendarPaneTest, TheConnectionViewTellsWhichClientItUsesAndShowsSigningInAndErrors)
{
    const QString builtIn = GoogleCalendarDefaults::retiredClientID();
    const QString own = QStringLiteral("123-own.apps.googleusercontent.com");
    const QString early = QStringLiteral("Early access: the included Google connection supports Orvane accounts. For a "
                                         "different account, configure your own Google connection below.");
    const QString optional = QStringLiteral(
        "Calendar access is optional. Google opens in your browser so you can choose the account to connect.");
    struct Case {
        std::optional<QString> current, bundled;
        QString note;
    };
    // The early access note is expected only when the client in use and the bundled one are both
    // the built-in ID. Changing either one, or leaving it out, gives the general note, so a check
    // of the current client alone would fail on the second and third rows.
    const Case cases[] = {{builtIn, builtIn, early},
                          {builtIn, own, optional},
                          {builtIn, std::nullopt, optional},
                          {own, builtIn, optional},
                          {std::nullopt, builtIn, optional}};
    service.connected = false;
    make().activate(false);
    for (const Case& c : cases) {
        // Both values are cleared first because a row may leave one out. Without this, the third
        // row would still see the bundled client set by the second.
        service.heldCredentials.reset();
        service.heldDefaults.reset();
        if (c.current)
            service.heldCredentials = GoogleCalendarCredentials{*c.current, QString(), std::nullopt};
        if (c.bundled)
            service.heldDefaults = GoogleCalendarCredentials{*c.bundled, QString(), std::nullopt};
        // The pane is requested again for every row, after the service's credentials have changed,
        // so each note is checked against that row's values.
        CalendarPane& view = showPane();
        EXPECT_TRUE(shows(view, c.note)) << c.current.value_or("none").toStdString() << " / "
                                         << c.bundled.value_or("none").toStdString();
    }

    CalendarPane& view = showPane();
    EXPECT_TRUE(shows(view, QStringLiteral("Sign in with Google")));
    // Holding the account request keeps the sign-in pending, so the waiting text and the cancel
    // button can be checked. With an immediate answer that state would be over before the next
    // line.
    service.holdAccount = true;
    controller->connect();
    EXPECT_TRUE(shows(view, QStringLiteral("Finish signing in with Google in your browser.")));
    EXPECT_FALSE(shows(view, QStringLiteral("Sign in with Google")));
    named(view, QStringLiteral("Cancel sign-in"))->click();
    // The held request is never answered here: cancelling alone has to end the signing-in state
    // and bring the sign-in button back.
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_TRUE(shows(view, QStringLiteral("Sign in with Google")));

    service.signInFailure = VelmoCalendarError::Code::offline;
    // The hold must be lifted before the click. The failure then arrives within it, and the error
    // sentence can be checked straight afterwards without waiting.
    service.holdAccount = false;
    named(view, QStringLiteral("Sign in with Google"))->click();
    EXPECT_TRUE(shows(view, sentence(VelmoCalendarError::Code::offline)));
    named(view, QStringLiteral("Connection settings"))->click();
    EXPECT_TRUE(controller->showConnectionSettings());
}

TEST_F(CalendarPaneTest, AReconnectionWhileConnectedShowsTheBannerAndTheErrorLineIsSelectable)
{
    loaded();
    CalendarPane& view = showPane();
    service.holdAccount = true;
    // Connecting again while already connected must not leave the connected view. Progress shows
    // as a banner above the existing calendar, with its own wording and a plain Cancel button,
    // unlike the full connection view.
    controller->connect();
    EXPECT_TRUE(shows(view, QStringLiteral("Finish connecting in your browser.")));
    EXPECT_EQ(view.route(), Route::connected);
    named(view, QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(shows(view, QStringLiteral("Finish connecting in your browser.")));

    service.calendarsFailure = VelmoCalendarError::Code::offline;
    controller->activate(true);
    // The label is looked up by object name, so its visibility, exact text and selection flag can
    // each be checked. Visibility is asked relative to the pane, which leaves out whether the
    // pane's own window is shown.
    QLabel* error = view.findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisibleTo(&view));
    EXPECT_EQ(error->text(), sentence(VelmoCalendarError::Code::offline));
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(CalendarPaneTest, DisconnectingAsksFirstAndClosingTheQuestionChangesNothing)
{
    loaded();
    CalendarPane& view = showPane();
    view.setConfirmDisconnect(true);
    ASSERT_TRUE(view.disconnectDialog());
    EXPECT_EQ(view.disconnectDialog()->text(), QStringLiteral("Disconnect Google Calendar on this computer?"));
    // Rejecting stands for closing the question. The pane's flag has to fall back to false as
    // well, or setting it to true again further down would be no change and might not ask a second
    // time.
    view.disconnectDialog()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(view.confirmDisconnect());
    EXPECT_EQ(service.disconnects, 0);
    EXPECT_TRUE(controller->connected());

    view.setConfirmDisconnect(true);
    // The dialog is fetched from the view again instead of keeping the earlier pointer, since the
    // first question has been closed by now.
    named<QPushButton>(*view.disconnectDialog(), QStringLiteral("Disconnect"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(view.confirmDisconnect());
    EXPECT_EQ(service.disconnects, 1);
    EXPECT_EQ(view.route(), Route::connection);
}

class CalendarHeaderTest : public CalendarViewFixture {};

TEST_F(CalendarHeaderTest, TheTitleTheCalendarMenuAndNewEventFollowTheSelectedCalendar)
{
    // The three calendars cover the three ways a menu entry gets its text: the plain summary, an
    // override with the read-only suffix, and the ID when there is no summary.
    auto reader = calendarItem("team", "reader");
    reader.summaryOverride = QStringLiteral("Team days");
    auto unnamed = calendarItem("x@example.com", "writer");
    unnamed.summary.reset();
    service.calendarList = {calendarItem("primary"), reader, unnamed};
    loaded();
    CalendarPane& view = showPane();
    CalendarHeader& header = *view.header();
    EXPECT_EQ(header.calendarMenuButton()->text(), QStringLiteral("primary"));
    QAbstractButton* newEvent = named(header, QStringLiteral("New event"));
    EXPECT_TRUE(newEvent->isEnabled());

    // The signal is emitted by hand so that whatever the header does before showing the menu takes
    // place without opening a popup, which would wait for input.
    Q_EMIT header.calendarMenu()->aboutToShow();
    QStringList items;
    for (const QAction* action : header.calendarMenu()->actions())
        items.append(action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString()));
    EXPECT_EQ(items, (QStringList{QStringLiteral("primary ✓"), QStringLiteral("Team days · Read only"),
                                  QStringLiteral("x@example.com")}));
    header.calendarMenu()->actions().at(1)->trigger();
    EXPECT_EQ(controller->calendarID(), QStringLiteral("team"));
    // The button shows the bare name, while the menu entry for the same calendar also carries the
    // read-only suffix.
    EXPECT_EQ(header.calendarMenuButton()->text(), QStringLiteral("Team days"));
    EXPECT_FALSE(newEvent->isEnabled()) << "a read-only calendar takes no new events";

    // A calendar that is not listed (until the load that follows answers).
    service.holdReads = true;
    controller->selectCalendar(QStringLiteral("gone"));
    EXPECT_EQ(header.calendarMenuButton()->text(), QStringLiteral("Choose calendar"));
    EXPECT_FALSE(newEvent->isEnabled());
    // The hold is lifted before the release so that later reads are not held as well.
    service.holdReads = false;
    service.release();
}

TEST_F(CalendarHeaderTest, TheChevronAndTheEllipsisFollowAPaletteChange)
{
    loaded();
    CalendarHeader& header = *showPane().header();
    // The colour of the icon's most opaque pixel.
    const auto ink = [](const QToolButton* button) {
        const QImage image = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        // Edge pixels are blended through partial alpha, so the most opaque one is the best sample
        // of the drawing colour. An empty icon leaves the transparent start value, whose rgb() is
        // black and matches neither expected colour.
        QColor strongest(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = image.pixelColor(x, y);
        return strongest.rgb();
    };
    // A switch between light and dark, with no word from the controller.
    QPalette palette = pane->palette();
    // Setting a role without naming a group changes it for the active, inactive and disabled
    // states alike, so the result does not depend on whether the test window has focus. Two
    // distinct colours show which role each icon takes: the ellipsis WindowText, the chevron
    // PlaceholderText.
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 200));
    pane->setPalette(palette);
    QApplication::processEvents();
    EXPECT_EQ(ink(header.accountMenuButton()), QColor(200, 0, 0).rgb());
    EXPECT_EQ(ink(header.calendarMenuButton()), QColor(0, 0, 200).rgb());
}

TEST_F(CalendarHeaderTest, BusyStatesDisableWhatWouldInterfere)
{
    loaded();
    CalendarPane& view = showPane();
    CalendarHeader& header = *view.header();
    QAbstractButton* refresh = named(header, QStringLiteral("Refresh calendar"));
    QWidget* progress = named<QWidget>(header, QStringLiteral("Refreshing calendar"));
    EXPECT_FALSE(progress->isVisibleTo(&header));
    // With reads held, the refresh stays in progress after the click, so the indicator and the
    // disabled button can be observed before release() completes it.
    service.holdReads = true;
    refresh->click();
    EXPECT_TRUE(controller->isLoading());
    EXPECT_TRUE(progress->isVisibleTo(&header));
    EXPECT_FALSE(refresh->isEnabled());
    service.holdReads = false;
    service.release();
    EXPECT_TRUE(refresh->isEnabled());

    service.holdAccount = true;
    controller->connect();
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(named(header, QStringLiteral("New event"))->isEnabled());
    controller->cancelConnection();

    Q_EMIT header.accountMenu()->aboutToShow();
    QStringList entries;
    for (const QAction* action : header.accountMenu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Open Google Calendar"), QStringLiteral("Manage Google account access"),
                           QStringLiteral("—"), QStringLiteral("Disconnect Google Calendar…")}));
    // Positions count the separator too: 1 is the account access entry, 2 the separator and 3 the
    // disconnect entry used below.
    header.accountMenu()->actions().at(1)->trigger();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front().host(), QStringLiteral("myaccount.google.com"));
    header.accountMenu()->actions().at(3)->trigger();
    EXPECT_TRUE(view.confirmDisconnect());
    view.disconnectDialog()->reject();

    service.holdAccount = true;
    view.setConfirmDisconnect(true);
    // The account hold keeps the disconnection unfinished, so the disabled account menu can be
    // seen. The release at the end lets it complete before the test is torn down.
    named<QPushButton>(*view.disconnectDialog(), QStringLiteral("Disconnect"))->click();
    EXPECT_TRUE(controller->isDisconnecting());
    EXPECT_FALSE(header.accountMenuButton()->isEnabled());
    service.release();
}

class CalendarAgendaTest : public CalendarViewFixture {};

TEST_F(CalendarAgendaTest, TheDayItsEventsAndTheEmptyState)
{
    auto untitled = timedEvent("untitled", "2024-05-15T12:00:00+02:00", "2024-05-15T13:00:00+02:00");
    untitled.summary = QString();
    untitled.location = QStringLiteral("Room 1\nSecond floor\nEast wing");
    auto series = timedEvent("series", "2024-05-15T14:00:00+02:00", "2024-05-15T15:00:00+02:00");
    series.recurringEventId = QStringLiteral("weekly");
    auto locked = timedEvent("locked", "2024-05-15T16:00:00+02:00", "2024-05-15T17:00:00+02:00");
    locked.locked = true;
    // The all-day event is listed last here but expected first below, so the agenda has to order
    // the events itself. Its end date is exclusive, which makes it a one-day event on the 15th.
    service.eventsByCalendar[QStringLiteral("primary")] = {untitled, series, locked,
                                                           allDayEvent("holiday", "2024-05-15", "2024-05-16")};
    loaded();
    CalendarPane& view = showPane();
    CalendarAgenda& agenda = *view.agenda();
    EXPECT_TRUE(shows(agenda, QStringLiteral("Wednesday, May 15")));
    EXPECT_TRUE(shows(agenda, QStringLiteral("Europe/Berlin")));
    QStringList rows;
    for (const CalendarAgendaRow* row : agenda.rows()) {
        QStringList symbols;
        for (const SymbolView* symbol : row->findChildren<SymbolView*>())
            if (symbol->isVisibleTo(row))
                symbols.append(symbol->symbol());
        rows.append(row->accessibleName() + QStringLiteral(" [") + symbols.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Open event: holiday [pencil]"),
                                 QStringLiteral("Open event: Untitled event [pencil]"),
                                 QStringLiteral("Open event: series [repeat,pencil]"),
                                 QStringLiteral("Open event: locked [eye]")}));
    EXPECT_TRUE(shows(agenda, QStringLiteral("12:00 PM – 1:00 PM")));
    EXPECT_TRUE(shows(agenda, QStringLiteral("All day")));

    // Index 2 is the series event, after the all-day one and the untitled one at noon.
    agenda.rows().at(2)->click();
    ASSERT_TRUE(controller->draft());
    EXPECT_EQ(controller->draft()->original()->id, QStringLiteral("series"));
    EXPECT_EQ(view.route(), Route::editor);
    controller->closeDraft();

    // An empty day: loading, then nothing, and a way to add one on a calendar that takes it.
    service.holdReads = true;
    // Selecting this day starts a read that stays held, so the loading text can be seen. Adding an
    // event is already offered at that point, before the answer is known.
    controller->selectDay(*CalendarDates::day(QStringLiteral("2024-06-03")));
    CalendarAgenda& later = *view.agenda();
    EXPECT_TRUE(shows(later, QStringLiteral("Loading events…")));
    EXPECT_TRUE(shows(later, QStringLiteral("Add an event")));
    service.holdReads = false;
    service.release();
    EXPECT_TRUE(shows(later, QStringLiteral("No events this day.")));
    named(later, QStringLiteral("Add an event"))->click();
    ASSERT_TRUE(controller->draft());
    // A draft for a new event has no original, whereas the one opened from a row above carries the
    // event it came from.
    EXPECT_FALSE(controller->draft()->original());
}

TEST_F(CalendarAgendaTest, ADayOfThousandsOfEventsBuildsOnlyTheRowsNearTheView)
{
    // Every fifth title wraps and every seventh event has a place: rows differ in height.
    std::vector<GoogleEventResource> events;
    for (int i = 0; i < 2000; ++i) {
        // The number is padded to four digits so that comparing IDs as text gives the same order
        // as comparing numbers; the range checks on the middle rows depend on it. The bytes are
        // kept in a variable because a pointer into them is passed on.
        const QByteArray id = QStringLiteral("event-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        GoogleEventResource event =
            timedEvent(id.constData(), "2024-05-15T09:00:00+02:00", "2024-05-15T10:00:00+02:00");
        if (i % 5 == 0)
            event.summary =
                *event.summary + QStringLiteral(" with a title long enough to wrap onto more lines").repeated(3);
        if (i % 7 == 0)
            event.location = QStringLiteral("Room %1").arg(i);
        events.push_back(event);
    }
    service.eventsByCalendar[QStringLiteral("primary")] = events;
    loaded();
    ASSERT_EQ(controller->agenda().size(), events.size());
    CalendarPane& view = showPane();
    CalendarAgenda& agenda = *view.agenda();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);

    // The built rows: few, in the agenda's order as children and in Tab order, laid out one under
    // the other at the heights their wrapped texts need.
    const auto builtRows = [&] {
        std::vector<QString> ids;
        const std::vector<GoogleEventResource> order = controller->agenda();
        QWidget* previous = nullptr;
        // A negative value means no row has been seen yet. From the second row on, each must start
        // exactly where the one before ended, so both gaps and overlaps are caught.
        int bottom = -1;
        for (const LazyRowList::Built& built : agenda.list()->built()) {
            auto* row = static_cast<CalendarAgendaRow*>(built.row);
            // The built index refers to the whole agenda, not to the few built rows, so it is used
            // to look up the event that the row should be showing.
            EXPECT_EQ(row->accessibleName(), QStringLiteral("Open event: ") + *order[built.index].summary);
            EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << built.index;
            if (bottom >= 0) {
                EXPECT_EQ(row->y(), bottom) << built.index;
            }
            bottom = row->y() + row->height();
            if (previous) {
                EXPECT_LT(agenda.list()->children().indexOf(previous), agenda.list()->children().indexOf(row));
            }
            previous = row;
            ids.push_back(order[built.index].id);
        }
        EXPECT_EQ(agenda.rows().size(), ids.size());
        return ids;
    };
    const std::vector<QString> first = builtRows();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), QStringLiteral("event-0000"));
    EXPECT_LT(first.size(), size_t(100));
    // The list takes the height of all 2000 events although fewer than 100 rows exist. Without
    // that, the scroll bar could not reach the events that have no row yet.
    EXPECT_GT(agenda.list()->height(), 50 * view.height()) << "the pane scrolls over every event";

    // Scrolling the pane builds the rows that come into view and lets go of those left behind.
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const std::vector<QString> middle = builtRows();
    ASSERT_FALSE(middle.empty());
    EXPECT_LT(middle.size(), size_t(100));
    // Half of the scroll range should land near event 1000. The bounds of 500 on either side leave
    // room for rows of different heights.
    EXPECT_GT(middle.front(), QStringLiteral("event-0500"));
    EXPECT_LT(middle.back(), QStringLiteral("event-1500"));
    // Rows and viewport sit at different levels of the widget tree, so both are mapped to global
    // coordinates before they are compared.
    const QRect viewport(scroll->viewport()->mapToGlobal(QPoint()), scroll->viewport()->size());
    const size_t shown = size_t(std::count_if(agenda.rows().begin(), agenda.rows().end(), [&](const QWidget* row) {
        return viewport.intersects(QRect(row->mapToGlobal(QPoint()), row->size()));
    }));
    EXPECT_GT(shown, size_t(3)) << "the rows in view are built";

    // Tab moves from a row to the next one, and clicking one opens its event.
    CalendarAgendaRow* row = agenda.rows().at(agenda.rows().size() / 2);
    // Taking the row after the middle one needs at least three built rows, which the check for
    // more than three in view covers.
    const QString next = agenda.rows().at(agenda.rows().size() / 2 + 1)->accessibleName();
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), next);
    row->click();
    ASSERT_TRUE(controller->draft());
    // The IDs were collected before the focus moved, so this also shows that moving it did not
    // give the row another event. The index matches the row picked above because builtRows()
    // checks that both lists have the same length.
    EXPECT_EQ(controller->draft()->original()->id, middle[middle.size() / 2]);
}

class CalendarMonthViewTest : public CalendarViewFixture {};

TEST_F(CalendarMonthViewTest, SixWeeksFromTheFirstWeekdayWithMarksAndNames)
{
    // The event is added to what the fixture already holds, so the mark expected on 15 May comes
    // from there and not from this trip.
    service.eventsByCalendar[QStringLiteral("primary")].push_back(allDayEvent("trip", "2024-06-01", "2024-06-03"));
    loaded();
    CalendarPane& view = showPane();
    CalendarMonthView& month = *view.monthView();
    EXPECT_EQ(month.title(), QStringLiteral("May 2024"));
    EXPECT_EQ(month.accessibleName(), QStringLiteral("Month calendar"));
    const auto& cells = month.cells();
    // US English weeks start on Sunday: 28 April is the first cell, 8 June the last.
    EXPECT_EQ(cells.front()->accessibleName(), QStringLiteral("Sunday, April 28, 2024"));
    EXPECT_FALSE(cells.front()->flags().inMonth);
    EXPECT_EQ(cells.back()->accessibleName(), QStringLiteral("Saturday, June 8, 2024"));
    // The index is the number of days after 28 April: 1 May is cell 3, which puts 15 May at 17, 1
    // June at 34 and 3 June at 36. The last of the 42 cells is 8 June.
    const CalendarDayCell* fifteenth = cells[17];
    EXPECT_EQ(fifteenth->accessibleName(), QStringLiteral("Wednesday, May 15, 2024, has events"));
    EXPECT_TRUE(fifteenth->flags().selected);
    EXPECT_TRUE(fifteenth->flags().today);
    EXPECT_EQ(cells[34]->accessibleName(), QStringLiteral("Saturday, June 1, 2024, has events"))
        << "a day of the next month keeps its mark";
    EXPECT_FALSE(cells[34]->flags().inMonth);

    // A greyed day of the next month selects it and shows its month.
    cells[36]->click();
    EXPECT_EQ(month.title(), QStringLiteral("June 2024"));
    EXPECT_EQ(CalendarDates::dayString(controller->selectedDate()), QStringLiteral("2024-06-03"));
    // Stepping by month selects the first day of the target month instead of keeping the day
    // number: 3 June goes to 1 July, and two steps back end on 1 May. Today then returns to the
    // 15th.
    named(month, QStringLiteral("Next month"))->click();
    EXPECT_EQ(CalendarDates::dayString(controller->selectedDate()), QStringLiteral("2024-07-01"));
    named(month, QStringLiteral("Previous month"))->click();
    named(month, QStringLiteral("Previous month"))->click();
    EXPECT_EQ(CalendarDates::dayString(controller->selectedDate()), QStringLiteral("2024-05-01"));
    named(month, QStringLiteral("Today"))->click();
    EXPECT_EQ(CalendarDates::dayString(controller->selectedDate()), QStringLiteral("2024-05-15"));
}

TEST(CalendarMonthHeadingsTest, TheColumnsBeginWithTheLocalesFirstWeekday)
{
    const QLocale english(QStringLiteral("en_US"));
    EXPECT_EQ(CalendarMonthView::weekdayHeadings(english, Qt::Sunday).join(QString()), QStringLiteral("SMTWTFS"));
    // The locale is still US English, whose own week starts on Sunday, so this shows that the
    // order follows the weekday passed in and the locale supplies only the letters.
    EXPECT_EQ(CalendarMonthView::weekdayHeadings(english, Qt::Monday).join(QString()), QStringLiteral("MTWTFSS"));
}

} // namespace
} // namespace velmo::test
