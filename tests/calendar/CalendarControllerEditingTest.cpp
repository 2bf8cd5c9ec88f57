// The event editor's flow on the fake calendar service: which events may be changed, opening,
// validating, saving (and where the selection goes), conflicts, deleting and opening Google.
#include "CalendarControllerFixture.h"

#include "common/AsyncOutcome.h"

#include <stdexcept>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// A test opens a draft with newEvent() or edit(), changes it through updateDraft() and ends it
// with save(), deleteDraftEvent() or closeDraft(). What reached the fake service is kept in
// savedDrafts and deletedEvents, which tells a request refused by the controller from one that was
// sent.
class CalendarControllerEditingTest : public CalendarControllerFixture {
protected:
    // Loaded with the calendars given, the first one chosen.
    CalendarController& loadedWith(std::vector<GoogleCalendarListItem> calendars)
    {
        service.calendarList = std::move(calendars);
        // Walks the service's list, since the parameter has been moved from. try_emplace gives a
        // calendar without events an empty list and leaves an existing one alone, so the fixture's
        // events stay in place.
        for (const auto& calendar : service.calendarList)
            service.eventsByCalendar.try_emplace(calendar.id);
        return loaded();
    }

    void title(const char* text)
    {
        controller->updateDraft([&](CalendarEventDraft& d) { d.title = QString::fromUtf8(text); });
    }
};

} // namespace

TEST_F(CalendarControllerEditingTest, OnlyOrdinaryEventsOfAWritableCalendarAreEditable)
{
    const GoogleEventResource plain = timedEvent("plain", "2024-05-15T11:00:00+02:00", "2024-05-15T12:00:00+02:00");
    struct Case {
        const char* name;
        const char* role; // of the chosen calendar; empty: not among the calendars
        std::function<void(GoogleEventResource&)> change;
        bool editable;
    };
    // An event is editable when the calendar's role is owner or writer, its type is absent or
    // "default", it is not locked and it has an etag. A recurrence rule rules it out unless the
    // event also names the series it belongs to.
    const Case cases[] = {
        {"owner", "owner", [](GoogleEventResource&) {}, true},
        {"writer", "writer", [](GoogleEventResource&) {}, true},
        {"reader", "reader", [](GoogleEventResource&) {}, false},
        {"free/busy", "freeBusyReader", [](GoogleEventResource&) {}, false},
        {"calendar missing", "", [](GoogleEventResource&) {}, false},
        {"default type", "owner", [](GoogleEventResource& e) { e.eventType = QStringLiteral("default"); }, true},
        {"out of office", "owner", [](GoogleEventResource& e) { e.eventType = QStringLiteral("outOfOffice"); }, false},
        {"locked", "owner", [](GoogleEventResource& e) { e.locked = true; }, false},
        {"unlocked", "owner", [](GoogleEventResource& e) { e.locked = false; }, true},
        {"no etag", "owner", [](GoogleEventResource& e) { e.etag.reset(); }, false},
        {"series", "owner", [](GoogleEventResource& e) { e.recurrence = QStringList{"RRULE:FREQ=DAILY"}; }, false},
        {"occurrence", "owner",
         [](GoogleEventResource& e) {
             // The same rule as in the row above; the recurringEventId alone makes the difference.
             e.recurrence = QStringList{"RRULE:FREQ=DAILY"};
             e.recurringEventId = QStringLiteral("series");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.role)
            loadedWith({calendarItem("primary", c.role)});
        else
            make(); // nothing loaded yet: the chosen calendar is not among the calendars
        // A copy for each row, so that one row's change does not carry over into the next.
        GoogleEventResource event = plain;
        c.change(event);
        EXPECT_EQ(controller->editable(event), c.editable);
    }
}

TEST_F(CalendarControllerEditingTest, ANewEventOpensOnTheSelectedDayInTheCalendarsTimeZone)
{
    loadedWith({calendarItem("primary", "reader")});
    controller->newEvent();
    // In a reader calendar newEvent() opens nothing, while edit() still opens existing events
    // there.
    EXPECT_FALSE(controller->draft());

    loadedWith({calendarItem("primary", "writer", QStringLiteral("America/New_York"))});
    // Only the day of the selection counts: 15:00 on the 20th gives a draft from 09:00 to 10:00.
    // Those hours are at +02:00, which is 03:00 to 04:00 in New York, even though the draft
    // carries the calendar's New York zone.
    controller->selectDay(at("2024-05-20T15:00:00+02:00"));
    controller->newEvent();
    ASSERT_TRUE(controller->draft());
    EXPECT_EQ(controller->draft()->start, at("2024-05-20T09:00:00+02:00"));
    EXPECT_EQ(controller->draft()->end, at("2024-05-20T10:00:00+02:00"));
    EXPECT_EQ(controller->draft()->timeZoneID(), QStringLiteral("America/New_York"));
    EXPECT_EQ(controller->draft()->calendarID(), QStringLiteral("primary"));

    loadedWith({calendarItem("primary", "owner")});
    controller->newEvent();
    EXPECT_EQ(controller->draft()->timeZoneID(), QStringLiteral("Europe/Berlin"));
}

TEST_F(CalendarControllerEditingTest, SavingIsRefusedWithItsSentenceBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        const char* role;
        const char* title;
        bool badDates;
        Code refusal;
    };
    // The rows also fix the order of the checks: with an empty title and bad dates together, the
    // title is reported. A title made only of spaces counts as empty.
    const Case cases[] = {
        {"title of spaces", "owner", "   ", false, Code::emptyTitle},
        {"empty title and bad dates", "owner", "", true, Code::emptyTitle},
        {"end before start", "owner", "Review", true, Code::invalidDates},
        {"reader calendar", "reader", "Review", false, Code::readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadedWith({calendarItem("primary", c.role)});
        // Existing events open in any calendar; new ones only in writable ones.
        controller->edit(timedEvent("review", "2024-05-15T11:00:00+02:00", "2024-05-15T12:00:00+02:00"));
        title(c.title);
        // Moves the end to before the start, whatever the event's length was.
        if (c.badDates)
            controller->updateDraft([](CalendarEventDraft& d) { d.end = d.start - 60; });
        controller->save();
        EXPECT_EQ(error(), sentence(c.refusal));
        // The refusal comes before the saving state is entered, and the draft stays open to be
        // corrected.
        EXPECT_FALSE(controller->isSaving());
        EXPECT_TRUE(controller->draft());
        EXPECT_TRUE(service.savedDrafts.empty());
    }
}

TEST_F(CalendarControllerEditingTest, ASavedEventShowsAtOnceAndTheSelectionFollowsIt)
{
    loadedWith({calendarItem("primary")});
    // Replaced after the first load, so it affects only what later reloads return.
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("standup", "2024-05-15T09:00:00+02:00", "2024-05-15T09:15:00+02:00")};
    controller->newEvent();
    title("Planning");
    controller->updateDraft([](CalendarEventDraft& d) {
        d.start = at("2024-05-21T14:00:00+02:00");
        d.end = at("2024-05-21T15:00:00+02:00");
    });
    // Only reads are held. The write is answered within save(), and the reload after it waits, so
    // the checks below see the list as the save itself left it.
    service.holdReads = true;
    controller->save();
    EXPECT_FALSE(controller->draft());
    EXPECT_FALSE(controller->isSaving());
    EXPECT_EQ(hooks, QStringList{"events"});
    // The selection is the start of the event's day: 14:00 on the 21st selects 00:00 on the 21st.
    EXPECT_EQ(controller->selectedDate(), at("2024-05-21T00:00:00+02:00"));
    // Shown before the reload answers, in the agenda of its day.
    ASSERT_EQ(controller->events().size(), 2u);
    // The month holds two events but the agenda one, since "standup" is on the 15th.
    EXPECT_EQ(controller->agenda().size(), 1u);
    EXPECT_EQ(controller->agenda().front().summary, QStringLiteral("Planning"));
    // The reload begins with the calendar list and is held there; no events have been asked for
    // yet.
    EXPECT_EQ(service.reads, QStringList{"calendars"});
    service.holdReads = false;
    service.release();

    // Moved into June: the selection goes there, the events are emptied and June is loaded.
    controller->edit(controller->events().back());
    controller->updateDraft([](CalendarEventDraft& d) {
        d.start = at("2024-06-04T22:30:00+02:00");
        d.end = at("2024-06-04T23:30:00+02:00");
    });
    // Emptied so that the list below shows only the reads this save causes.
    service.reads.clear();
    service.holdReads = true;
    controller->save();
    EXPECT_EQ(controller->selectedDate(), at("2024-06-04T00:00:00+02:00"));
    // A save within May kept the list and added to it. This one changes the month, so the May
    // events go and the list stays empty until June has been read.
    EXPECT_TRUE(controller->events().empty());
    EXPECT_EQ(service.reads, QStringList{"calendars"});
    // The selected day is also written to the workspace, as a plain date.
    EXPECT_EQ(store->workspace().calendarDay, QStringLiteral("2024-06-04"));
    service.holdReads = false;
    service.release();

    // An all-day event selects its first day.
    controller->newEvent();
    title("Trip");
    controller->updateDraft([](CalendarEventDraft& d) {
        d.setAllDay(true);
        d.start = at("2024-07-08T00:00:00+02:00");
        d.end = at("2024-07-10T00:00:00+02:00");
    });
    controller->save();
    EXPECT_EQ(controller->selectedDate(), at("2024-07-08T00:00:00+02:00"));
}

TEST_F(CalendarControllerEditingTest, AConflictReloadsAndKeepsTheDraftAndItsSentence)
{
    loadedWith({calendarItem("primary")});
    controller->edit(timedEvent("standup", "2024-05-15T09:00:00+02:00", "2024-05-15T09:15:00+02:00"));
    title("Standup (moved)");
    // A conflict triggers a reload that itself succeeds. Neither the sentence nor the typed title
    // may be lost to it, or the user would not learn why nothing was saved.
    service.saveFailure = Code::conflict;
    controller->save();
    EXPECT_EQ(error(), sentence(Code::conflict));
    ASSERT_TRUE(controller->draft());
    EXPECT_EQ(controller->draft()->title, QStringLiteral("Standup (moved)"));
    EXPECT_EQ(service.reads.count(QStringLiteral("calendars")), 1); // reloaded, and the load finished
    EXPECT_FALSE(controller->isLoading());
    // Nothing was written, so the events hook stays silent even though a reload took place.
    EXPECT_TRUE(hooks.isEmpty());

    // Any other failure keeps the draft without a reload; a lost grant disconnects.
    service.reads.clear();
    // The fake keeps failing until told otherwise, so each new code replaces the one before it.
    service.saveFailure = Code::offline;
    controller->save();
    EXPECT_EQ(error(), sentence(Code::offline));
    EXPECT_TRUE(service.reads.isEmpty());
    service.saveFailure = Code::signIn;
    controller->save();
    EXPECT_EQ(error(), sentence(Code::signIn));
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(controller->calendars().empty());
    // The calendars go with the connection, but the typed draft is kept.
    EXPECT_TRUE(controller->draft());
    // Three failed saves lead to a single hook call, the one for the lost connection.
    EXPECT_EQ(hooks, QStringList{"connection false"});
}

TEST_F(CalendarControllerEditingTest, TheEditorStaysOpenWhileWritingAndClosesAfterAFailure)
{
    loadedWith({calendarItem("primary")});
    controller->edit(controller->events().front());
    // Keeps the save pending, so that each call below meets an editor that is busy writing.
    service.holdWrites = true;
    service.saveFailure = Code::unavailable;
    controller->save();
    EXPECT_TRUE(controller->isSaving());
    // From here to selectCalendar() each call must be ignored. The draft still on "standup" shows
    // that it was neither closed nor replaced, one held call shows that no second write was
    // queued, and the zero sum shows that the account was left alone.
    controller->closeDraft();
    controller->newEvent();
    controller->save();
    controller->deleteDraftEvent();
    controller->disconnect();
    controller->connect();
    controller->selectCalendar(QStringLiteral("other"));
    EXPECT_EQ(controller->draft()->original()->id, QStringLiteral("standup"));
    EXPECT_EQ(service.heldCount(), 1);
    EXPECT_EQ(service.signIns + service.disconnects, 0);
    EXPECT_EQ(controller->calendarID(), QStringLiteral("primary"));

    // Lets the pending save fail. Only then does the editor accept closeDraft(), which also clears
    // the error sentence.
    service.release();
    EXPECT_FALSE(controller->isSaving());
    EXPECT_EQ(error(), sentence(Code::unavailable));
    controller->closeDraft();
    EXPECT_FALSE(controller->draft());
    EXPECT_FALSE(controller->error());
}

TEST_F(CalendarControllerEditingTest, DeletingRemovesTheEventAtOnceThenReloadsAndTells)
{
    loadedWith({calendarItem("primary")});
    service.eventsByCalendar[QStringLiteral("primary")] = {
        timedEvent("standup", "2024-05-15T09:00:00+02:00", "2024-05-15T09:15:00+02:00")};
    controller->newEvent();
    controller->deleteDraftEvent(); // a new event has nothing to delete
    EXPECT_TRUE(service.deletedEvents.empty());
    EXPECT_FALSE(controller->isSaving());

    // Takes the place of the unsaved new draft, which is still open at this point.
    controller->edit(controller->events().front());
    service.holdReads = true;
    // Stands in for the fixture's hook to look at the controller at the moment of the call. It
    // still appends to hooks, so the number of calls can be checked as before.
    controller->onEventsChanged = [this] {
        hooks.append(QStringLiteral("events"));
        // The reload has started when the hook runs.
        EXPECT_TRUE(controller->isLoading());
    };
    controller->deleteDraftEvent();
    ASSERT_EQ(service.deletedEvents.size(), 1u);
    EXPECT_EQ(service.deletedEvents.front().first.id, QStringLiteral("standup"));
    EXPECT_EQ(service.deletedEvents.front().second, QStringLiteral("primary"));
    EXPECT_FALSE(controller->draft());
    // The reload is held, so the event is gone because the controller removed it itself, not
    // because of a fresh answer.
    EXPECT_TRUE(controller->events().empty());
    EXPECT_TRUE(controller->agenda().empty());
    EXPECT_EQ(hooks, QStringList{"events"});
    service.holdReads = false;
    service.release();

    // A failed deletion keeps the editor; a reader calendar deletes nothing and says nothing.
    controller->edit(controller->events().front());
    service.deleteFailure = Code::permission;
    controller->deleteDraftEvent();
    EXPECT_EQ(error(), sentence(Code::permission));
    EXPECT_TRUE(controller->draft());
    loadedWith({calendarItem("primary", "reader")});
    controller->edit(controller->events().front());
    service.deleteFailure.reset();
    controller->deleteDraftEvent();
    // Still the one successful deletion from above: neither the failed attempt nor the one in the
    // reader calendar added to it.
    EXPECT_EQ(service.deletedEvents.size(), 1u);
    // Deleting from a reader calendar is passed over in silence, unlike saving there, which shows
    // the read-only sentence.
    EXPECT_FALSE(controller->error());
}

TEST_F(CalendarControllerEditingTest, AReadOnlyEventOfAWritableCalendarIsNeitherSavedNorDeleted)
{
    loadedWith({calendarItem("primary", "owner")});
    GoogleEventResource locked = timedEvent("locked", "2024-05-15T11:00:00+02:00", "2024-05-15T12:00:00+02:00");
    // The calendar is writable, so the lock on the event is the only thing that forbids the
    // change.
    locked.locked = true;
    controller->edit(locked);
    // The event still opens for reading; draftEditable() is what says that it cannot be changed.
    ASSERT_TRUE(controller->draft());
    EXPECT_FALSE(controller->draftEditable());
    title("Renamed");
    controller->save();
    EXPECT_TRUE(service.savedDrafts.empty());
    // Saving explains the refusal. The deletion that follows just does nothing and leaves the
    // draft open.
    EXPECT_EQ(error(), sentence(Code::readOnly));
    controller->deleteDraftEvent();
    EXPECT_TRUE(service.deletedEvents.empty());
    EXPECT_FALSE(controller->isSaving());
    EXPECT_TRUE(controller->draft());
}

TEST_F(CalendarControllerEditingTest, GoogleOpensOnlyGoogleLinksOverHttps)
{
    make(false);
    const QUrl calendarPage(QStringLiteral("https://calendar.google.com"));
    struct Case {
        const char* link; // empty: no link
        const char* opened;
    };
    const Case cases[] = {
        {"https://www.google.com/calendar/event?eid=abc", "https://www.google.com/calendar/event?eid=abc"},
        {"https://calendar.google.com/calendar/r/eventedit/abc",
         "https://calendar.google.com/calendar/r/eventedit/abc"},
        {"http://www.google.com/calendar/event?eid=abc", "https://calendar.google.com"},
        {"https://evil.example/calendar", "https://calendar.google.com"},
        {"https://www.google.com.evil.example/", "https://calendar.google.com"},
        {"https://calendar.google.com@evil.example/", "https://calendar.google.com"},
        {"javascript:alert(1)", "https://calendar.google.com"},
        {"", "https://calendar.google.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        GoogleEventResource event = timedEvent("e", "2024-05-15T09:00:00+02:00", "2024-05-15T10:00:00+02:00");
        if (*c.link)
            event.htmlLink = QString::fromUtf8(c.link);
        // Emptied each round, so the comparison also proves that exactly one page was opened.
        browser.opened.clear();
        controller->openGoogle(event);
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))});
    }
    browser.opened.clear();
    // Without an event there is no link to judge, and the start page opens.
    controller->openGoogle(std::nullopt);
    EXPECT_EQ(browser.opened, QList<QUrl>{calendarPage});
}

TEST_F(CalendarControllerEditingTest, AFailureAfterTheAnswerEndsTheFlowOnItsErrorPath)
{
    // Nothing may leave the flow unseen: what throws once Google has answered ends the save
    // as a failed one, with its editor free again, and reaches no report of lost failures.
    std::vector<std::exception_ptr> lost;
    // The handler writes to the local vector by reference, so the previous one is kept to be put
    // back before that vector goes away.
    const DetachedFailureHandler previous =
        setDetachedFailureHandler([&](std::exception_ptr error) { lost.push_back(error); });
    loadedWith({calendarItem("primary")});
    controller->newEvent();
    title("Planning");
    // Throws only after the service has accepted the write. That is why one saved draft is
    // expected below although the save ends as a failure.
    controller->onEventsChanged = [] { throw std::runtime_error("The list could not be shown."); };
    controller->save();
    EXPECT_FALSE(controller->isSaving());
    // The exception's own text becomes the sentence shown.
    EXPECT_EQ(error(), QStringLiteral("The list could not be shown."));
    EXPECT_EQ(service.savedDrafts.size(), 1u);
    EXPECT_TRUE(lost.empty());

    // A failed EXPECT does not leave the test, so a wrong result above still reaches this line and
    // the handler is restored.
    setDetachedFailureHandler(previous);
}
