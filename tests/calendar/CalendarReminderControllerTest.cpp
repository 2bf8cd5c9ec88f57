// The reminder the notch shows: loading through the calendar service on virtual time, the
// choice every second, the failure rules, and the dismissals file.
#include "calendar/CalendarReminderController.h"

#include "CalendarTestSupport.h"
#include "FakeCalendarService.h"
#include "FakeScheduler.h"
#include "FakeSystemEvents.h"
#include "FaultyFileSystem.h"
#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// Durations are plain seconds, the unit that Date arithmetic, the clock and the scheduler take in
// these tests, so 10 * minute is 600.
constexpr double minute = 60;
constexpr double hour = 3600;
constexpr double day = 86'400;

GoogleCalendarListItem calendar(const char* id, const char* role = "owner")
{
    // The id doubles as the summary. The role decides whether a load asks for the calendar's
    // events: "owner" and "reader" are read, "freeBusyReader" is passed over.
    GoogleCalendarListItem item;
    item.id = QString::fromUtf8(id);
    item.summary = item.id;
    item.accessRole = QString::fromUtf8(role);
    return item;
}

// A timed event with its own pop-up reminders.
GoogleEventResource event(const char* title, Date start, double length, std::vector<qint64> popupMinutes)
{
    GoogleEventResource e;
    // The id follows from the title, "Old answer" becoming "old-answer". Two events with the same
    // title in one calendar would therefore share an id, and a test that works out an identity
    // itself must use this form.
    e.id = QString::fromUtf8(title).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    e.summary = QString::fromUtf8(title);
    e.start = GoogleEventDate{std::nullopt, start.iso8601(), std::nullopt};
    e.end = GoogleEventDate{std::nullopt, (start + length).iso8601(), std::nullopt};
    std::vector<GoogleReminderRule> rules;
    for (const qint64 minutes : popupMinutes)
        rules.push_back({QStringLiteral("popup"), minutes});
    e.reminders = GoogleEventReminders{false, rules};
    return e;
}

// Each test fills the fake service, starts a controller on the fake clock and scheduler, and then
// looks at the reminder on show, the service's log of reads or the dismissals file. Time moves
// only when a test moves it. The service, the clock and the temporary folder outlast a single
// controller, so a second one built in the same test finds what the first left behind, as after a
// relaunch.
class CalendarReminderControllerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // This subfolder does not exist at first. Either writeFile() makes it or the controller does
    // with its first write, which lets a test check the permissions the controller gives it.
    QString folder() const { return temp.path() + QStringLiteral("/Velmo"); }
    QString stateFile() const { return folder() + QStringLiteral("/calendar-reminder-dismissals.json"); }

    CalendarReminderController& make(bool withService = true)
    {
        // The old controller has to go first. Assignment alone would construct the new one while
        // the old one still held the same service, scheduler and state file.
        controller.reset();
        controller = std::make_unique<CalendarReminderController>(withService ? &service : nullptr, stateFile(), clock,
                                                                  scheduler, files);
        controller->setSystemEvents(&systemEvents);
        return *controller;
    }

    // While holdReads is false, the first load has finished when this returns, so tests can check
    // shown() without advancing time. With holdReads set, the load waits at its first read until
    // release().
    CalendarReminderController& started()
    {
        make().start();
        return *controller;
    }

    // One calendar holding these events.
    void serve(std::vector<GoogleEventResource> events, const char* calendarID = "primary")
    {
        // The list is replaced whole, but only this calendar's events are. Events stored earlier
        // under another id stay in the map, and are not asked for because their calendar is no
        // longer listed.
        service.calendarList = {calendar(calendarID)};
        service.eventsByCalendar[QString::fromUtf8(calendarID)] = std::move(events);
    }

    // An empty string stands for no reminder, so events in these tests need a title.
    QString shown() const { return controller->current() ? controller->current()->title : QString(); }
    // The service logs "calendars" for each read of the list and "events", the id and the window
    // for each calendar. The count runs over the whole test, across controllers, unless the test
    // clears the log.
    int calendarReads() const { return int(service.reads.count(QStringLiteral("calendars"))); }

    // The assertion is fatal only to this helper: on a failed open it records the failure and
    // returns, and the calling test goes on.
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(stateFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and an empty one both give an empty array. Tests that need to tell them apart
    // ask QFile::exists().
    QByteArray readFile() const
    {
        QFile file(stateFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    // The order of these members matters. The clock starts from t0 and the scheduler refers to the
    // clock, so each must come after what it uses. The controller is last and so is destroyed
    // first, while everything it was given still exists.
    const Date t0 = at("2024-05-01T08:00:00Z");
    FakeClock clock{t0};
    FakeScheduler scheduler{clock};
    FaultyFileSystem files;
    FakeSystemEvents systemEvents;
    FakeCalendarService service;
    std::unique_ptr<CalendarReminderController> controller;
};

} // namespace

TEST_F(CalendarReminderControllerTest, ALoadReadsTheReadableCalendarsOneAfterAnotherInItsWindow)
{
    service.calendarList = {calendar("a"), calendar("busy", "freeBusyReader"), calendar("c", "reader")};
    // With reads held, each release() lets one step through and the load stops again at its next
    // read. That makes the order visible: the list, then a, then c, with "busy" never asked for.
    service.holdReads = true;
    started();
    EXPECT_TRUE(controller->isRefreshing());
    EXPECT_EQ(service.reads, QStringList{"calendars"});
    // The window runs from one day before the load's start to 29 days after it, in whole seconds
    // since 1970. For t0, 1714550400, that is 1714464000 to 1717056000.
    const QString window = QStringLiteral(" %1 %2")
                               .arg(qint64((t0 - day).secondsSince1970()))
                               .arg(qint64((t0 + 29 * day).secondsSince1970()));
    service.release();
    EXPECT_EQ(service.reads, (QStringList{"calendars", "events a" + window}));
    scheduler.advance(10); // the window stays the one of the load's start
    service.release();
    EXPECT_EQ(service.reads, (QStringList{"calendars", "events a" + window, "events c" + window}));
    EXPECT_TRUE(controller->isRefreshing());
    service.release();
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(CalendarReminderControllerTest, WhichReminderIsShown)
{
    struct Case {
        const char* name;
        std::vector<GoogleEventResource> events;
        QString shown; // empty: nothing
    };
    // A reminder fires at the start minus its minutes, and both limits are tested to the second.
    // "Now" fires at t0 + 600 - 600, which is due, while "Soon" is one second short. "Over" ends
    // exactly at t0 and counts as ended. "Long" fired exactly 86,400 seconds ago and still
    // qualifies; "Longer" fired 86,401 seconds ago and does not. In the last case the firings are
    // t0 and t0 - 5 minutes, so the later start wins.
    const Case cases[] = {
        {"fires now", {event("Now", t0 + 10 * minute, hour, {10})}, "Now"},
        {"fires in a second", {event("Soon", t0 + 10 * minute + 1, hour, {10})}, {}},
        {"ends now", {event("Over", t0 - hour, hour, {10})}, {}},
        {"fired a day ago, still running", {event("Long", t0 - day + 10 * minute, 2 * day, {10})}, "Long"},
        {"fired over a day ago, still running", {event("Longer", t0 - day + 10 * minute - 1, 2 * day, {10})}, {}},
        {"equal firing: the earlier start",
         {event("Later", t0 + 30 * minute, hour, {30}), event("Earlier", t0 + 10 * minute, hour, {10})},
         "Earlier"},
        {"the earlier firing wins over the earlier start",
         {event("Starts first", t0 + 5 * minute, hour, {5}), event("Fired first", t0 + 20 * minute, hour, {25})},
         "Fired first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.events);
        // A new controller for each case, since one that already showed a reminder would hold on
        // to it and spoil the choice.
        started();
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(CalendarReminderControllerTest, EqualFiringAndStartGoesBySmallerIdentity)
{
    // Both fire at t0 and start at t0 + 10 minutes, and only their lengths differ, so neither
    // firing nor start can decide. The expected id is computed with min() because the order of the
    // identities need not follow that of the titles.
    serve({event("One", t0 + 10 * minute, hour, {10}), event("Two", t0 + 10 * minute, 2 * hour, {10})});
    started();
    ASSERT_TRUE(controller->current());
    const QString one =
        CalendarPinnedReminder::identity(QStringLiteral("primary"), QStringLiteral("one"), t0 + 10 * minute);
    const QString two =
        CalendarPinnedReminder::identity(QStringLiteral("primary"), QStringLiteral("two"), t0 + 10 * minute);
    EXPECT_EQ(controller->current()->id, std::min(one, two));
}

TEST_F(CalendarReminderControllerTest, TheOccurrenceOnShowStaysOnShow)
{
    serve({event("First", t0 + 10 * minute, hour, {10})});
    started();
    // The spy is attached after the first reminder was published, so it counts later changes only.
    QSignalSpy changes(controller.get(), &CalendarReminderController::currentChanged);
    ASSERT_EQ(shown(), u"First");

    // A load brings an event whose reminder fired earlier: the one on show stays.
    serve({event("First", t0 + 10 * minute, hour, {10}), event("Earlier", t0 + 5 * minute, 2 * hour, {30})});
    controller->refresh(true);
    scheduler.advance(5);
    EXPECT_EQ(shown(), u"First");
    EXPECT_EQ(changes.count(), 0); // each second's evaluation publishes nothing new

    // Its occurrence ends: the other one is shown.
    scheduler.advance(10 * minute + hour);
    EXPECT_EQ(shown(), u"Earlier");

    // A reminder on show for more than a day stays until its event ends.
    serve({event("Marathon", clock.now() + 10 * minute, 3 * day, {10})});
    controller->refresh(true);
    scheduler.advance(hour);
    EXPECT_EQ(shown(), u"Marathon");
    // Marathon fired two days and an hour ago by now. The one-day limit that keeps old reminders
    // from being chosen does not remove one already on show.
    scheduler.advance(2 * day);
    EXPECT_EQ(shown(), u"Marathon");
}

TEST_F(CalendarReminderControllerTest, SeveralRemindersOfOneOccurrenceShowFromTheFirstAndGoWithOneDismissal)
{
    // The reminders fire at t0 + 30 and t0 + 50 minutes. The earlier one brings the occurrence up,
    // one second after nothing was shown.
    const Date start = t0 + hour;
    serve({event("Review", start, hour, {10, 30})});
    started();
    scheduler.advance(30 * minute - 1);
    EXPECT_EQ(shown(), QString());
    scheduler.advance(1);
    ASSERT_EQ(shown(), u"Review");
    EXPECT_EQ(controller->current()->firesAt, start - 30 * minute);

    const QString id = controller->current()->id;
    // An id other than the one on show must change nothing: the reminder stays and no file is
    // written.
    controller->dismiss(QStringLiteral("not-the-current-one"));
    EXPECT_EQ(shown(), u"Review");
    EXPECT_FALSE(QFile::exists(stateFile()));
    controller->dismiss(id);
    EXPECT_EQ(shown(), QString());
    // This is t0 + 55 minutes, five past the second firing. The dismissal covers the whole
    // occurrence, not just the reminder that had fired.
    scheduler.advance(25 * minute); // the 10-minute reminder is due now
    EXPECT_EQ(shown(), QString());
}

TEST_F(CalendarReminderControllerTest, ADismissalIsKeptPrivatelyAndSurvivesARelaunch)
{
    const Date start = t0 + 5 * minute;
    serve({event("Stand-up", start, hour, {10})});
    started();
    ASSERT_EQ(shown(), u"Stand-up");
    const QString id = controller->current()->id;
    controller->dismiss(id);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(stateFile()).constData(), &st), 0);
    // The mask leaves only the permission bits: read and write for the owner alone, and for the
    // folder below also search.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const Json written = json::parse(readFile());
    ASSERT_TRUE(written.is_object());
    ASSERT_EQ(written.size(), 1u);
    // The event's end plus 30 days, counted from 2001-01-01.
    EXPECT_DOUBLE_EQ(written[id.toStdString()].get<double>(),
                     (start + hour + 30 * day).secondsSince1970() - 978'307'200);

    controller->shutdown();
    // This builds a new controller, so the id can only have come from the file.
    started(); // a relaunch
    EXPECT_EQ(controller->dismissed().count(id), 1u);
    scheduler.advance(10);
    EXPECT_EQ(shown(), QString());
}

TEST_F(CalendarReminderControllerTest, AnEntryIsDroppedOnceItsTimeHasPassed)
{
    const Date start = t0 + 5 * minute;
    serve({event("Old", start, hour, {10})});
    started();
    const QString oldID = controller->current()->id;
    controller->dismiss(oldID);

    // Just before its end plus 30 days the entry is still kept by the next write...
    clock.set(start + hour + 30 * day - 1);
    // Each new event started its reminder five minutes ago, so the forced load shows it at once
    // and dismissing it causes the write that the test needs.
    serve({event("Next", clock.now() + 5 * minute, hour, {10})});
    controller->refresh(true);
    ASSERT_EQ(shown(), u"Next");
    controller->dismiss(controller->current()->id);
    EXPECT_TRUE(json::parse(readFile()).contains(oldID.toStdString()));

    // ...and gone from the first write after it.
    clock.advance(1);
    // The clock now stands exactly at the old entry's time, and that is enough to drop it: an
    // entry is kept only while its time lies ahead. The two left are those of Next and Later.
    serve({event("Later", clock.now() + 5 * minute, hour, {10})});
    controller->refresh(true);
    ASSERT_EQ(shown(), u"Later");
    controller->dismiss(controller->current()->id);
    const Json written = json::parse(readFile());
    EXPECT_FALSE(written.contains(oldID.toStdString()));
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(CalendarReminderControllerTest, TheDismissalsFileIsReadOnlyWhenItHasTheRightFormAndSize)
{
    const QString keep = QString(64, QLatin1Char('a'));
    const QString gone = QString(64, QLatin1Char('b'));
    const double future = (t0 + day).secondsSinceReferenceDate();
    const double past = (t0 - 1).secondsSinceReferenceDate();
    // Fixed notation keeps every digit. By default arg() writes six significant digits, which
    // would turn 736,243,199 into 736,243,000 and shift the instant by more than three minutes.
    const QByteArray valid = QStringLiteral("{\"%1\":%2,\"%3\":%4}")
                                 .arg(keep)
                                 .arg(future, 0, 'f', 1)
                                 .arg(gone)
                                 .arg(past, 0, 'f', 1)
                                 .toUtf8();
    // Trailing spaces leave the JSON valid, so only the size can decide between the two padded
    // cases. The size must not be below that of the valid text.
    const auto padded = [&](qsizetype size) { return valid + QByteArray(size - valid.size(), ' '); };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readsKeep;
    };
    // The file counts as a whole: a single entry that is not a number makes the good one beside it
    // unread too. A passed time is no such fault and costs only its own entry.
    const Case cases[] = {
        {"valid: the passed entry is dropped", valid, true},
        {"exactly 2,000,000 bytes", padded(2'000'000), true},
        {"2,000,001 bytes", padded(2'000'001), false},
        {"an array", "[]", false},
        {"a date as text", QStringLiteral("{\"%1\":\"tomorrow\"}").arg(keep).toUtf8(), false},
        {"one good and one bad entry", QStringLiteral("{\"%1\":%2,\"x\":null}").arg(keep).arg(future).toUtf8(), false},
        {"not JSON", "{\"" + keep.toUtf8() + "\":", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.bytes);
        // The controller is not started here, so the file must have been read during construction.
        make();
        EXPECT_EQ(controller->dismissed().count(keep), c.readsKeep ? 1u : 0u);
        EXPECT_EQ(controller->dismissed().count(gone), 0u);
        EXPECT_EQ(readFile(), c.bytes); // read or not, the file is left as it was
    }
}

TEST_F(CalendarReminderControllerTest, AFailedWriteKeepsTheDismissalForThisRun)
{
    // Only the atomic write of the dismissals file fails, so the dismissal is left in memory
    // alone.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("dismissals"));
    serve({event("Stand-up", t0 + 5 * minute, hour, {10})});
    started();
    controller->dismiss(controller->current()->id);
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(QFile::exists(stateFile()));
    // A minute covers many evaluations and one more load, and neither may bring the reminder back.
    scheduler.advance(minute);
    EXPECT_EQ(shown(), QString());
}

TEST_F(CalendarReminderControllerTest, LoadsComeAMinuteApartUnlessForced)
{
    // Without events the calendar list is still read once per load, which makes it the measure of
    // how many loads began.
    serve({});
    started();
    EXPECT_EQ(calendarReads(), 1);
    scheduler.advance(59);
    EXPECT_EQ(calendarReads(), 1);
    scheduler.advance(1);
    EXPECT_EQ(calendarReads(), 2);
    controller->refresh(true);
    EXPECT_EQ(calendarReads(), 3);

    // A wake from sleep forces one too, but only while running.
    systemEvents.wake();
    EXPECT_EQ(calendarReads(), 4);
    controller->shutdown();
    systemEvents.wake();
    // After shutdown even a forced refresh is ignored, and so are the wake and the timer over the
    // next five minutes.
    controller->refresh(true);
    scheduler.advance(5 * minute);
    EXPECT_EQ(calendarReads(), 4);
}

TEST_F(CalendarReminderControllerTest, AForcedLoadReplacesTheOneInFlight)
{
    serve({event("Old answer", t0 + 5 * minute, hour, {10})});
    service.holdReads = true;
    started();
    // Not forced: the load in flight goes on.
    scheduler.advance(2 * minute);
    EXPECT_EQ(calendarReads(), 1);

    serve({event("New answer", clock.now() + 5 * minute, hour, {10})});
    controller->refresh(true);
    EXPECT_EQ(calendarReads(), 2);
    service.release(); // both calendar lists answer; the first load was stopped
    // Two list reads and one events read. Had the stopped load gone on after its answer, there
    // would be a fourth.
    EXPECT_EQ(service.reads.size(), 3);
    service.release();
    EXPECT_EQ(shown(), u"New answer");
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(CalendarReminderControllerTest, WhatAFailedCalendarListDoes)
{
    struct Case {
        Code failure;
        bool keepsReminder;
        bool needsSignIn;
    };
    // Failures that mean the access is gone take the reminder away, and passing ones leave the
    // last good answer on show. Only a needed sign-in also blocks further loads.
    const Case cases[] = {
        {Code::signIn, false, true},      {Code::permission, false, false},     {Code::removed, false, false},
        {Code::offline, true, false},     {Code::rateLimit, true, false},       {Code::incomplete, true, false},
        {Code::unavailable, true, false}, {Code::invalidResponse, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VelmoCalendarError::message(c.failure).toStdString());
        // The failure of the previous case has to be cleared first, or the opening load would fail
        // and there would be no reminder to keep or lose.
        service.calendarsFailure.reset();
        serve({event("Stand-up", clock.now() + 5 * minute, hour, {10})});
        started();
        ASSERT_EQ(shown(), u"Stand-up");
        service.calendarsFailure = c.failure;
        controller->refresh(true);
        EXPECT_EQ(shown().isEmpty(), !c.keepsReminder);
        EXPECT_EQ(controller->needsSignIn(), c.needsSignIn);
        EXPECT_FALSE(controller->isRefreshing());
        const int reads = calendarReads();
        // Another forced refresh shows whether loading is blocked. The count is taken just before
        // it because the log keeps growing from case to case.
        controller->refresh(true);
        EXPECT_EQ(calendarReads(), c.needsSignIn ? reads : reads + 1);
    }
}

TEST_F(CalendarReminderControllerTest, WhatAFailedCalendarDoes)
{
    struct Case {
        Code failure;
        QString shown;
        QStringList laterReads; // after the failing calendar
    };
    // A needed sign-in ends the load and clears everything, b's reminder included. Lost permission
    // or a removed calendar costs only a's reminders, and a passing failure keeps them. In both of
    // these the load goes on to b.
    const Case cases[] = {
        {Code::signIn, {}, {}},
        {Code::permission, "B event", {"b"}},
        {Code::removed, "B event", {"b"}},
        {Code::offline, "A event", {"b"}},
        {Code::incomplete, "A event", {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VelmoCalendarError::message(c.failure).toStdString());
        service.eventsFailures.clear();
        service.calendarList = {calendar("a"), calendar("b")};
        service.eventsByCalendar = {{"a", {event("A event", clock.now() + 5 * minute, hour, {10})}},
                                    {"b", {event("B event", clock.now() + 8 * minute, hour, {10})}}};
        started();
        // A fired five minutes ago and B two minutes ago, so A is shown while both are known. B on
        // show therefore means that A's reminders were dropped.
        ASSERT_EQ(shown(), u"A event");
        service.eventsFailures[QStringLiteral("a")] = c.failure;
        service.reads.clear();
        controller->refresh(true);
        EXPECT_EQ(shown(), c.shown);
        QStringList calendarsRead;
        // The first two entries are the list and the failing calendar a. In the rest, the second
        // word is the calendar's id.
        for (const QString& read : service.reads.mid(2))
            calendarsRead.append(read.section(QLatin1Char(' '), 1, 1));
        EXPECT_EQ(calendarsRead, c.laterReads);
        EXPECT_EQ(controller->needsSignIn(), c.failure == Code::signIn);
    }
}

TEST_F(CalendarReminderControllerTest, ACalendarNoLongerReadableLosesItsReminders)
{
    for (const char* change : {"removed from the list", "access reduced to free/busy"}) {
        SCOPED_TRACE(change);
        service.calendarList = {calendar("a"), calendar("b")};
        service.eventsByCalendar = {{"a", {event("A event", clock.now() + 5 * minute, hour, {10})}},
                                    {"b", {event("B event", clock.now() + 8 * minute, hour, {10})}}};
        started();
        ASSERT_EQ(shown(), u"A event");
        if (QByteArray(change).startsWith("removed"))
            service.calendarList = {calendar("b")};
        else
            service.calendarList = {calendar("a", "freeBusyReader"), calendar("b")};
        service.holdReads = true;
        controller->refresh(true);
        service.release(); // the list: a's reminders go before b is read again
        // The read of b is still held, so B event comes from the first load, and its reminders
        // were kept while a's went.
        EXPECT_EQ(shown(), u"B event");
        // Holding must be off again before the next round, whose started() relies on its load
        // finishing by itself.
        service.holdReads = false;
        service.release();
    }
}

TEST_F(CalendarReminderControllerTest, TheConnectionDecidesWhetherAnythingLoads)
{
    serve({event("Stand-up", t0 + 5 * minute, hour, {10})});
    started();
    ASSERT_EQ(shown(), u"Stand-up");

    // The keyring could not be read: nothing changes, the next try is a minute later.
    service.restoreFailure = Code::keychain;
    controller->refresh(true);
    EXPECT_EQ(shown(), u"Stand-up");
    // The count stays at one because the connection is checked before the list is asked for.
    EXPECT_EQ(calendarReads(), 1);
    service.restoreFailure.reset();

    // Not connected: everything shown goes.
    service.connected = false;
    controller->refresh(true);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(calendarReads(), 1);

    // The calendar page reports the connection lost, then back.
    service.connected = true;
    controller->setConnected(false);
    EXPECT_TRUE(controller->needsSignIn());
    controller->refresh(true);
    scheduler.advance(2 * minute);
    EXPECT_EQ(calendarReads(), 1);
    controller->setConnected(true);
    EXPECT_FALSE(controller->needsSignIn());
    // Reconnecting loads at once, with no refresh from the test. Two minutes have passed, and the
    // event, which starts at t0 + 5 minutes, is still due.
    EXPECT_EQ(calendarReads(), 2);
    EXPECT_EQ(shown(), u"Stand-up");
}

TEST_F(CalendarReminderControllerTest, WithoutAServiceNothingEverRuns)
{
    make(false).start();
    EXPECT_FALSE(controller->isRunning());
    controller->refresh(true);
    systemEvents.wake();
    scheduler.advance(5 * minute);
    EXPECT_TRUE(service.reads.isEmpty());
    EXPECT_FALSE(controller->current());
    // Not even the timer for the choice every second is left pending.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CalendarReminderControllerTest, ShutdownStopsEverythingAndAStartRunsAgain)
{
    serve({event("Stand-up", t0 + 5 * minute, hour, {10})});
    service.holdReads = true;
    started();
    controller->shutdown();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    service.release(); // the stopped load writes nothing
    // Only the list had been asked for. The late answer must not lead to a read of events or to a
    // reminder.
    EXPECT_EQ(service.reads.size(), 1);
    EXPECT_FALSE(controller->current());

    service.holdReads = false;
    // The same controller starts again at the same instant and loads at once, so the minute
    // between loads does not carry over from the stopped run.
    controller->start();
    EXPECT_EQ(shown(), u"Stand-up");
}
