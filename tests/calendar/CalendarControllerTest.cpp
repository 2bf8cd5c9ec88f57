// The calendar model's state, activation and loading on the fake calendar service: start-up
// from the saved workspace, the one-minute rule, overtaken loads, the failure rule, the choice
// of calendar, day and month, and the day index behind the month's marks and the agenda.
#include "CalendarControllerFixture.h"

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// TEST_F takes the suite's name from the class, so this empty subclass names the suite and leaves
// the shared set-up as it is.
class CalendarControllerTest : public CalendarControllerFixture {};

// The reads of one load of May 2024's grid (Monday 29 April to Sunday 9 June in en_US's
// Sunday-first weeks: 28 April to 8 June) for a calendar.
QString eventsRead(const char* calendarID)
{
    // Builds the text the fake service logs for an events read. The end is exclusive: for a grid
    // of 28 April to 8 June the bounds are the midnights that open 28 April and 9 June in Berlin,
    // 1714255200 and 1717884000, which is 42 days. The extra day is added by calendar and not as
    // 86400 seconds, so the bound stays at midnight when clocks change.
    const std::vector<Date> grid = CalendarDates::monthDays(at("2024-05-15T12:00:00+02:00"));
    return QStringLiteral("events %1 %2 %3")
        .arg(QString::fromUtf8(calendarID))
        .arg(qint64(grid.front().secondsSince1970()))
        .arg(qint64(CalendarDates::calendar().addingDays(grid.back(), 1).secondsSince1970()));
}

} // namespace

TEST_F(CalendarControllerTest, StartUpReadsTheSavedDayAndCalendarWithoutTouchingTheService)
{
    struct Case {
        const char* savedDay;
        const char* selected;
    };
    // Only a real date in the full yyyy-MM-dd form is taken. An empty text, 30 February and a
    // month without its leading zero all fall back to the clock's day, cut from 10:00 to midnight.
    const Case cases[] = {
        {"2024-05-03", "2024-05-03T00:00:00+02:00"},
        {"", "2024-05-15T00:00:00+02:00"},
        {"2024-02-30", "2024-05-15T00:00:00+02:00"},
        {"2024-5-03", "2024-05-15T00:00:00+02:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedDay);
        store->updateWorkspace([&](SavedWorkspace& w) {
            w.calendarDay = QString::fromUtf8(c.savedDay);
            w.calendarID = QStringLiteral("team");
        });
        // Were the constructor to restore the connection, this failure would show up as an error
        // and in the restore count.
        service.restoreFailure = Code::keychain;
        make();
        EXPECT_EQ(controller->selectedDate(), at(c.selected));
        // The service lists only "primary", yet the saved choice stands, because it is not
        // compared with the list until a load.
        EXPECT_EQ(controller->calendarID(), QStringLiteral("team"));
        EXPECT_EQ(service.restores, 0);
        EXPECT_FALSE(controller->error());
    }
}

TEST_F(CalendarControllerTest, ActivationWithoutAServiceDoesNothing)
{
    // The fixture's fake service still exists but the controller was given null, so its counters
    // must stay at zero even for a forced activation.
    make(false).activate(true);
    controller->connect();
    controller->reload();
    EXPECT_FALSE(controller->connected() || controller->configured() || controller->isLoading()
                 || controller->isSigningIn() || controller->showConnectionSettings());
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(service.restores, 0);
    EXPECT_TRUE(service.reads.isEmpty());
}

TEST_F(CalendarControllerTest, AFailedRestoreShowsItsSentenceAndIsTriedAgain)
{
    service.restoreFailure = Code::keychain;
    make().activate(false);
    EXPECT_EQ(error(), sentence(Code::keychain));
    EXPECT_FALSE(controller->initialized());
    EXPECT_FALSE(controller->connected());
    // Restoring comes before reading, so a failed restore ends the activation with no read sent.
    EXPECT_TRUE(service.reads.isEmpty());

    service.restoreFailure.reset();
    controller->activate(false);
    EXPECT_TRUE(controller->initialized());
    // One failed restore and one that worked. Once initialized, the controller does not restore
    // again, so the third activation leaves the count at two.
    EXPECT_EQ(service.restores, 2);
    EXPECT_TRUE(controller->connected());
    EXPECT_FALSE(controller->error());
    controller->activate(false);
    EXPECT_EQ(service.restores, 2);
}

TEST_F(CalendarControllerTest, ActivationReloadsOnlyWhenTheLastLoadIsOlderThanAMinute)
{
    make().activate(false);
    // A load is two reads in a fixed order, the calendar list and then the chosen calendar's
    // events. The counts below therefore rise in twos.
    EXPECT_EQ(service.reads, (QStringList{"calendars", eventsRead("primary")}));
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});
    EXPECT_EQ(controller->lastLoaded(), clock.now());

    // Exactly 60 seconds still counts as fresh and 61 does not. The forced activation at the end
    // loads although no time has passed since the load before it.
    clock.advance(60);
    controller->activate(false);
    EXPECT_EQ(readCount(), 2);
    clock.advance(1);
    controller->activate(false);
    EXPECT_EQ(readCount(), 4);
    controller->activate(true);
    EXPECT_EQ(readCount(), 6);
}

TEST_F(CalendarControllerTest, AForcedActivationOvertakesASlowLoadAndOnlyItsAnswerIsShown)
{
    // Held reads wait for release(), which answers those waiting at that moment. A read sent in
    // reply is held again, so each release moves a load one step.
    service.holdReads = true;
    make().activate(false);
    service.release(); // the calendar list; the events are asked for and held
    ASSERT_EQ(service.heldCount(), 1);
    EXPECT_TRUE(controller->isLoading());

    controller->activate(false); // a load is running: only a forced activation replaces it
    EXPECT_EQ(service.heldCount(), 1);
    controller->activate(true);
    // The old load's events read and the new load's calendar list now wait side by side.
    ASSERT_EQ(service.heldCount(), 2);

    // The fake answers with the data it has at release time, so changing the event before each
    // release shows which answer reached the controller.
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("first answer", "2024-05-15T11:00:00+02:00", "2024-05-15T12:00:00+02:00")};
    service.release(); // the old events (dropped) and the new calendar list
    EXPECT_TRUE(controller->events().empty());
    // The loading state now belongs to the newer load, so the end of the dropped one must not
    // clear it.
    EXPECT_TRUE(controller->isLoading());
    EXPECT_FALSE(controller->error());

    // This release answers the new load's events read, the only answer that may be shown.
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("second answer", "2024-05-15T13:00:00+02:00", "2024-05-15T14:00:00+02:00")};
    service.release();
    EXPECT_EQ(idsOf(controller->events()), QStringList{"second answer"});
    EXPECT_FALSE(controller->isLoading());
}

TEST_F(CalendarControllerTest, BusyStatesUpdateTheAccountButNeverReload)
{
    // Each case starts an operation that the held service leaves unfinished, and names the state
    // that should then be reported.
    struct Case {
        const char* name;
        std::function<void(CalendarController&)> busy;
        std::function<bool(CalendarController&)> isBusy;
    };
    const Case cases[] = {
        {"saving",
         [](CalendarController& c) {
             c.newEvent();
             c.updateDraft([](CalendarEventDraft& d) { d.title = QStringLiteral("Review"); });
             c.save();
         },
         [](CalendarController& c) { return c.isSaving(); }},
        {"signing in", [](CalendarController& c) { c.connect(); },
         [](CalendarController& c) { return c.isSigningIn(); }},
        {"disconnecting", [](CalendarController& c) { c.disconnect(); },
         [](CalendarController& c) { return c.isDisconnecting(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service outlives each pass, and the pass before leaves it unconfigured and perhaps
        // disconnected, so both flags are set again before a new controller loads.
        service.connected = true;
        service.configured = true;
        loaded();
        service.holdWrites = service.holdAccount = true;
        c.busy(*controller);
        ASSERT_TRUE(c.isBusy(*controller));
        service.reads.clear();
        service.configured = false;
        // Two minutes and a forced activation are each reason enough to load, so only the busy
        // state can explain the missing reads. The changed configured flag shows that the account
        // was still looked at.
        clock.advance(120);
        controller->activate(true);
        EXPECT_FALSE(controller->configured());
        EXPECT_TRUE(service.reads.isEmpty());
        // Holding ends before the release, so the operation and whatever it starts can finish
        // before the next pass replaces the controller. The reads this causes are then cleared.
        service.holdWrites = service.holdAccount = false;
        service.release();
        service.reads.clear();
    }
}

TEST_F(CalendarControllerTest, LoadFailuresShowTheirSentenceAndOnlyALostGrantDisconnects)
{
    struct Case {
        Code code;
        bool disconnects;
    };
    const Case cases[] = {
        {Code::signIn, true},      {Code::rateLimit, false}, {Code::removed, false},
        {Code::incomplete, false}, {Code::offline, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sentence(c.code).toStdString());
        // The failure set by the case before would otherwise make the load inside loaded() fail,
        // and there would be nothing on screen to keep or lose.
        service.eventsFailures.clear();
        loaded();
        hooks.clear();
        service.eventsFailures[QStringLiteral("primary")] = c.code;
        controller->activate(true);
        EXPECT_EQ(error(), sentence(c.code));
        EXPECT_FALSE(controller->isLoading());
        EXPECT_EQ(controller->connected(), !c.disconnects);
        // After the other failures the events, calendars and marks of the earlier load stay in
        // view beside the error.
        EXPECT_EQ(controller->events().empty(), c.disconnects);
        EXPECT_EQ(controller->calendars().empty(), c.disconnects);
        EXPECT_EQ(controller->daysWithEvents().empty(), c.disconnects);
        // The list is compared whole: a failed load does not fire the events hook, not even when a
        // lost grant empties the events.
        EXPECT_EQ(hooks, c.disconnects ? QStringList{"connection false"} : QStringList());
    }
}

TEST_F(CalendarControllerTest, TheChosenCalendarIsKeptWhileListedAndOtherwiseReplacedAndRemembered)
{
    service.calendarList = {calendarItem("primary"), calendarItem("team")};
    service.eventsByCalendar[QStringLiteral("team")] = {};
    store->updateWorkspace([](SavedWorkspace& w) { w.calendarID = QStringLiteral("team"); });
    make();
    // The saved choice was read when the controller was made, so keeping it must emit no change.
    // The spy has to be in place before the activation to see that.
    QSignalSpy chosen(controller.get(), &CalendarController::calendarIDChanged);
    controller->activate(false);
    EXPECT_EQ(controller->calendarID(), QStringLiteral("team"));
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(service.reads.last(), eventsRead("team"));

    // With "team" gone from the list the choice moves to the one calendar left, is written to the
    // workspace, and its events are read in the same load.
    service.calendarList = {calendarItem("primary")};
    controller->activate(true);
    EXPECT_EQ(controller->calendarID(), QStringLiteral("primary"));
    EXPECT_EQ(store->workspace().calendarID, QStringLiteral("primary"));
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});

    // An account without readable calendars: nothing chosen, nothing loaded, and the next
    // activation tries again.
    const Date lastLoaded = controller->lastLoaded();
    service.calendarList.clear();
    // The clock moves so that a load wrongly counted as done would give a different lastLoaded. As
    // that time stays put, the empty result does not start a new fresh minute.
    clock.advance(5);
    controller->activate(true);
    EXPECT_EQ(controller->calendarID(), QString());
    EXPECT_EQ(store->workspace().calendarID, QString());
    EXPECT_TRUE(controller->events().empty());
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->lastLoaded(), lastLoaded);
    // The load stops after the list, since there is no calendar to ask events for.
    EXPECT_EQ(service.reads.last(), QStringLiteral("calendars"));
}

TEST_F(CalendarControllerTest, SelectingADayReloadsOnlyForAnotherMonthAndIsSaved)
{
    service.calendarList = {calendarItem("primary"), calendarItem("team")};
    service.eventsByCalendar[QStringLiteral("team")] = {
        timedEvent("offsite", "2024-06-20T09:00:00+02:00", "2024-06-20T17:00:00+02:00")};
    loaded();
    // 18:30 is cut to the day's midnight. The day lies in May like the one before, so the events
    // already loaded serve it.
    controller->selectDay(at("2024-05-20T18:30:00+02:00"));
    EXPECT_EQ(controller->selectedDate(), at("2024-05-20T00:00:00+02:00"));
    EXPECT_TRUE(service.reads.isEmpty());
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});

    service.holdReads = true;
    // 3 June was already inside May's grid, which runs to 8 June. The reload follows from the
    // change of month, not from whether the day was covered.
    controller->selectDay(at("2024-06-03T08:00:00+02:00"));
    EXPECT_TRUE(controller->events().empty()); // at once, before the month is loaded
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(service.reads, QStringList{"calendars"});
    // With holding off, the events read that follows the list is answered straight away, so one
    // release completes the load.
    service.holdReads = false;
    service.release();
    EXPECT_EQ(readCount(), 2);

    // Choosing a calendar loads for the month already selected, so the event of 20 June appears
    // without another selectDay.
    controller->selectCalendar(QStringLiteral("team"));
    EXPECT_EQ(idsOf(controller->events()), QStringList{"offsite"});
    scheduler.advance(1); // the store's pending save
    const Json saved = readState().at("workspace");
    EXPECT_EQ(saved.at("calendarDay"), "2024-06-03");
    EXPECT_EQ(saved.at("calendarID"), "team");
}

TEST_F(CalendarControllerTest, ALoadOvertakenByAnotherCalendarChangesNothing)
{
    service.calendarList = {calendarItem("primary"), calendarItem("team")};
    service.eventsByCalendar[QStringLiteral("team")] = {
        timedEvent("team event", "2024-05-15T15:00:00+02:00", "2024-05-15T16:00:00+02:00")};
    service.holdReads = true;
    make().activate(false);
    service.release(); // primary's events are asked for and held
    // Starts a second load while the first still waits for its events.
    controller->selectCalendar(QStringLiteral("team"));
    service.holdReads = false;
    // Both loads get their answers now. The one for "primary" would bring "standup", which must
    // not show up or raise an error.
    service.release();
    EXPECT_EQ(controller->calendarID(), QStringLiteral("team"));
    EXPECT_EQ(idsOf(controller->events()), QStringList{"team event"});
    EXPECT_FALSE(controller->error());
}

TEST_F(CalendarControllerTest, MovingMonthsSelectsTheFirstDayOfTheTargetMonth)
{
    // Plain month arithmetic on 31 January would aim at 31 February, a day that does not exist;
    // going to the first avoids that. Two months back from 1 February crosses the year to 1
    // December 2023.
    store->updateWorkspace([](SavedWorkspace& w) { w.calendarDay = QStringLiteral("2024-01-31"); });
    make();
    controller->moveMonth(1);
    EXPECT_EQ(controller->selectedDate(), at("2024-02-01T00:00:00+01:00"));
    controller->moveMonth(-2);
    EXPECT_EQ(controller->selectedDate(), at("2023-12-01T00:00:00+01:00"));
    // The controller was never activated, so the day is saved even with no load behind it.
    EXPECT_EQ(store->workspace().calendarDay, QStringLiteral("2023-12-01"));
}

TEST_F(CalendarControllerTest, TheDayIndexMarksAndListsEveryDayAnEventOverlaps)
{
    // Without an offset the text does not name an instant, so this event cannot be placed on a
    // day. The next one has a good start but loses its end altogether.
    GoogleEventResource unreadable = timedEvent("unreadable", "2024-05-15T09:00:00", "2024-05-15T10:00:00");
    GoogleEventResource noEnd = timedEvent("no end", "2024-05-15T09:00:00+02:00", "");
    noEnd.end.reset();
    // The events probe the edges of a day: one crosses midnight, one ends exactly on it, one has
    // no length and two are all-day. Some times carry fractions of a second. The events of 20 May
    // are given out of order so that sorting shows.
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("late", "2024-05-14T18:00:00+02:00", "2024-05-14T19:00:00+02:00"),
        timedEvent("night", "2024-05-14T23:00:00+02:00", "2024-05-15T01:00:00+02:00"),
        timedEvent("to midnight", "2024-05-16T22:00:00+02:00", "2024-05-17T00:00:00+02:00"),
        timedEvent("instant", "2024-05-18T12:00:00.000Z", "2024-05-18T12:00:00Z"),
        allDayEvent("conference", "2024-05-20", "2024-05-23"),
        timedEvent("breakfast", "2024-05-20T07:00:00+02:00", "2024-05-20T08:00:00+02:00"),
        allDayEvent("holiday", "2024-05-20", "2024-05-21"),
        timedEvent("early", "2024-05-20T06:00:00.500+02:00", "2024-05-20T06:30:00+02:00"),
        unreadable,
        noEnd,
    };
    loaded();
    // The two events without usable times get no interval and so no mark, but they remain among
    // the ten events.
    EXPECT_EQ(controller->intervals().size(), 8u);
    EXPECT_EQ(controller->events().size(), 10u);

    struct Case {
        const char* day;
        QStringList agenda;
    };
    // An end at midnight does not touch the next day, so the 17th is empty, and so is the 23rd,
    // the conference's exclusive end. An event without length still counts for its own day. On the
    // 20th the all-day events come first, then the timed ones by start, 06:00 before 07:00.
    const Case cases[] = {
        {"2024-05-14", {"late", "night"}},
        {"2024-05-15", {"night"}},
        {"2024-05-16", {"to midnight"}},
        {"2024-05-17", {}},
        {"2024-05-18", {"instant"}},
        {"2024-05-19", {}},
        {"2024-05-20", {"conference", "holiday", "early", "breakfast"}},
        {"2024-05-22", {"conference"}},
        {"2024-05-23", {}},
    };
    std::set<Date> marked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        const Date day = *CalendarDates::day(QString::fromUtf8(c.day));
        // The agenda belongs to the selected day, so each day is selected before it is read.
        controller->selectDay(day);
        EXPECT_EQ(idsOf(controller->agenda()), c.agenda);
        if (!c.agenda.isEmpty())
            marked.insert(day);
        EXPECT_EQ(controller->daysWithEvents().contains(day), !c.agenda.isEmpty());
    }
    // The 21st has no case above but lies inside the conference. With it the set holds seven days,
    // and comparing whole sets also rules out a mark on a day no case names.
    marked.insert(*CalendarDates::day(QStringLiteral("2024-05-21")));
    EXPECT_EQ(controller->daysWithEvents(), marked);
    // The days are all in May, so the walk through them was served by the one load.
    EXPECT_TRUE(service.reads.isEmpty());
}

// In Berlin 31 March 2024 lasts 23 hours. Counting 24 hours on from its midnight would reach 01:00
// on 1 April and take in "after"; counting 24 hours back from its end would reach 23:00 on 30
// March and take in "before".
TEST_F(CalendarControllerTest, OnADayWhenClocksChangeTheDayRunsFromMidnightToMidnight)
{
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("before", "2024-03-30T23:30:00+01:00", "2024-03-30T23:45:00+01:00"),
        timedEvent("last hour", "2024-03-31T23:30:00+02:00", "2024-03-31T23:45:00+02:00"),
        timedEvent("after", "2024-04-01T00:00:00+02:00", "2024-04-01T00:30:00+02:00")};
    // The day is saved before the controller is made, so the first load is already for March.
    store->updateWorkspace([](SavedWorkspace& w) { w.calendarDay = QStringLiteral("2024-03-31"); });
    make().activate(false);
    EXPECT_EQ(idsOf(controller->agenda()), QStringList{"last hour"});
}
