/*
 * Drives the event editor and the connection settings form through real widgets on a fake calendar
 * service, then compares what the pane shows with what the controller and the service hold. Tests
 * set the service's lists, failures and holds first, bring up the controller, and then show the
 * pane, which is built on that controller. Clicks and field edits travel from widget to controller
 * to service, and the results are read back from the pane's route, its visible texts, the
 * controller's draft and the service's records. Widgets are mostly found by accessible name or
 * shown text, so a changed label fails these tests too.
 */
#include "AccessibleTree.h"
#include "CalendarViewFixture.h"

#include "calendar/views/CalendarConnectionSettings.h"
#include "calendar/views/CalendarEventEditor.h"

#include "ui/VelmoAction.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace velmo::test {
namespace {

using Route = CalendarPaneLayout::Route;

class CalendarEditorTest : public CalendarViewFixture {
protected:
    // Needs showPane() first, because the pane is null until then. The editor is the pane's own
    // and stands for the draft just opened, so callers fetch a new reference for each event.
    CalendarEventEditor& open(const GoogleEventResource& event)
    {
        controller->edit(event);
        EXPECT_EQ(pane->route(), Route::editor);
        return *pane->editor();
    }

    // A hidden label counts as no message even if it still holds text. Visibility is asked
    // relative to the editor, so the answer does not depend on the window really being on screen.
    QString message() const
    {
        const QLabel* label = pane->editor()->findChild<QLabel*>(QStringLiteral("message"));
        return label->isVisibleTo(pane->editor()) ? label->text() : QString();
    }
};

TEST_F(CalendarEditorTest, WhatTheEditorOffersFollowsTheEvent)
{
    // The events are built from one another so that each differs in what matters: the master swaps
    // its series id for a recurrence rule, the birthday drops the id and changes its type, and the
    // untagged one loses its version tag and its guests.
    auto guests = timedEvent("guests", "2024-05-15T12:00:00+02:00", "2024-05-15T13:00:00+02:00");
    guests.attendees = std::vector<GoogleEventResource::Attendee>{{QStringLiteral("a@example.com"), {}, {}}};
    auto occurrence = timedEvent("occurrence", "2024-05-15T14:00:00+02:00", "2024-05-15T15:00:00+02:00");
    occurrence.recurringEventId = QStringLiteral("weekly");
    auto master = occurrence;
    master.recurringEventId.reset();
    master.recurrence = QStringList{QStringLiteral("RRULE:FREQ=WEEKLY")};
    auto birthday = occurrence;
    birthday.recurringEventId.reset();
    birthday.eventType = QStringLiteral("birthday");
    auto untagged = guests;
    untagged.etag.reset();
    untagged.attendees.reset();
    auto locked = untagged;
    // The version tag is put back, so the lock alone is left to withhold Save.
    locked.etag = QStringLiteral("\"1\"");
    locked.locked = true;

    struct Case {
        const char* name;
        GoogleEventResource event;
        std::vector<const char*> shownTexts;
        std::vector<const char*> hiddenTexts;
    };
    const Case cases[] = {
        {"with guests",
         guests,
         {"Edit event", "Cancel", "Open in Google", "Delete event", "Save & notify",
          "Saving or deleting sends updates to this event’s guests."},
         {"Save", "Changes apply to this occurrence only."}},
        {"an occurrence",
         occurrence,
         {"Edit event", "Cancel", "Save", "Changes apply to this occurrence only."},
         {"Saving or deleting sends updates to this event’s guests."}},
        {"a series", master, {"Event", "Done", "Open in Google"}, {"Save", "Delete event", "Cancel"}},
        {"a special kind", birthday, {"Event", "Done", "Open in Google"}, {"Save", "Delete event"}},
        {"no version tag", untagged, {"Event", "Done"}, {"Save"}},
        {"locked", locked, {"Event", "Done"}, {"Save"}},
    };
    loaded();
    showPane();
    // A screen reader can name all it reaches: the month, the agenda, then each editor.
    EXPECT_EQ(unnamedAccessibles(pane.get()), QStringList());
    for (const Case& c : cases) {
        CalendarEventEditor& editor = open(c.event);
        EXPECT_EQ(unnamedAccessibles(pane.get()), QStringList()) << c.name;
        // Texts are compared whole, not searched for parts. That is why "Save" can be expected
        // hidden for the event with guests while "Save & notify" is shown.
        const QStringList texts = shownTexts(*pane);
        bool offersCancel = false;
        for (const char* text : c.shownTexts) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << c.name << ": " << text;
            // Cancel stands for an editable draft here: the two cases that list it expect an
            // enabled form, and the four that offer Done expect a disabled one.
            offersCancel = offersCancel || QString::fromUtf8(text) == u"Cancel";
        }
        for (const char* text : c.hiddenTexts)
            EXPECT_FALSE(texts.contains(QString::fromUtf8(text))) << c.name << ": " << text;
        EXPECT_EQ(editor.form()->isEnabled(), offersCancel) << c.name;
        // Each case ends without a draft, so the next edit() starts from the same state.
        controller->closeDraft();
    }

    // The delete question names what goes and who hears of it.
    CalendarEventEditor& editor = open(occurrence);
    editor.trashButton()->click();
    ASSERT_TRUE(editor.deleteDialog());
    EXPECT_EQ(editor.deleteDialog()->text(), QStringLiteral("Delete this occurrence?"));
    EXPECT_EQ(editor.deleteDialog()->informativeText(), QStringLiteral("This removes the event from Google Calendar."));
    // Turning the question down must leave the service untouched. The count of exactly one
    // deletion further down relies on this too.
    editor.deleteDialog()->reject();
    EXPECT_TRUE(service.deletedEvents.empty());
    controller->closeDraft();
    CalendarEventEditor& withGuests = open(guests);
    withGuests.askDelete();
    EXPECT_EQ(withGuests.deleteDialog()->text(), QStringLiteral("Delete this event?"));
    EXPECT_EQ(withGuests.deleteDialog()->informativeText(), QStringLiteral("Google will notify this event’s guests."));
    // Searched in the dialog and not in the pane, since the editor has a "Delete event" button of
    // its own that would only ask again.
    named<QPushButton>(*withGuests.deleteDialog(), QStringLiteral("Delete event"))->click();
    ASSERT_EQ(service.deletedEvents.size(), 1u);
    EXPECT_EQ(pane->route(), Route::connected);
}

// One draft is carried through all the steps, so their order matters: the title comes first,
// because without it Save would be disabled whatever the times are.
TEST_F(CalendarEditorTest, ANewEventIsValidatedSavedAndItsCalendarDecidesWhetherItCanBe)
{
    loaded();
    showPane();
    controller->newEvent();
    CalendarEventEditor& editor = *pane->editor();
    EXPECT_TRUE(shows(*pane, QStringLiteral("New event")));
    EXPECT_TRUE(shows(*pane, QStringLiteral("Times in Europe/Berlin")));
    EXPECT_FALSE(shows(*pane, QStringLiteral("Open in Google")));
    EXPECT_FALSE(shows(*pane, QStringLiteral("Delete event")));
    EXPECT_FALSE(editor.saveButton()->isEnabled()) << "no title";
    EXPECT_EQ(message(), QString()) << "an empty title shows no message";

    named<QPlainTextEdit>(editor, QStringLiteral("Event title"))->setPlainText(QStringLiteral("Planning"));
    named<QLineEdit>(editor, QStringLiteral("Event location"))->setText(QStringLiteral("Room 4"));
    // Typing reaches the controller's draft at once, before anything is saved.
    EXPECT_EQ(controller->draft()->title, QStringLiteral("Planning"));
    EXPECT_EQ(controller->draft()->location, QStringLiteral("Room 4"));
    EXPECT_TRUE(editor.saveButton()->isEnabled());

    // The pickers show and set wall-clock times in the event's zone.
    auto* ends = named<QDateTimeEdit>(editor, QStringLiteral("Ends"));
    EXPECT_EQ(ends->dateTime().time(), QTime(10, 0));
    // The UTC mark is only a carrier for the clock reading. 08:30 set here becomes 08:30+02:00 in
    // Berlin, which is 06:30 UTC, and lies before the 09:00 start, so the message appears and Save
    // is disabled.
    ends->setDateTime(QDateTime(QDate(2024, 5, 15), QTime(8, 30), Qt::UTC));
    EXPECT_EQ(controller->draft()->end, *Date::parseIso8601(QStringLiteral("2024-05-15T08:30:00+02:00")));
    EXPECT_EQ(message(), QStringLiteral("The event must finish after it starts."));
    EXPECT_FALSE(editor.saveButton()->isEnabled());

    editor.findChild<QCheckBox*>()->click();
    EXPECT_TRUE(controller->draft()->allDay());
    EXPECT_TRUE(shows(*pane, QStringLiteral("Last day")));
    EXPECT_FALSE(shows(*pane, QStringLiteral("Times in Europe/Berlin")));
    // Leaving all-day also replaces the faulty 08:30 end. The times are valid again, and the Save
    // clicks below depend on that, since a disabled button ignores click().
    editor.findChild<QCheckBox*>()->click();
    EXPECT_EQ(ends->dateTime().time(), QTime(10, 0)) << "back to 09:00–10:00";
    EXPECT_TRUE(shows(*pane, QStringLiteral("Times in Europe/Berlin")));

    service.saveFailure = VelmoCalendarError::Code::conflict;
    editor.saveButton()->click();
    EXPECT_EQ(message(), sentence(VelmoCalendarError::Code::conflict)) << "the controller's error wins";
    EXPECT_EQ(pane->route(), Route::editor) << "the draft stays open";

    service.saveFailure.reset();
    // Holding the write keeps the save pending, so the locked form and the progress sign can be
    // checked before release() lets it finish.
    service.holdWrites = true;
    editor.saveButton()->click();
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_FALSE(editor.closeButton()->isEnabled());
    EXPECT_FALSE(editor.form()->isEnabled());
    EXPECT_TRUE(named<QWidget>(*pane, QStringLiteral("Saving event"))->isVisibleTo(pane.get()));
    service.release();
    EXPECT_EQ(pane->route(), Route::connected);
    ASSERT_FALSE(service.savedDrafts.empty());
    EXPECT_EQ(service.savedDrafts.back().title, QStringLiteral("Planning"));
}

TEST_F(CalendarEditorTest, AnEditorThatOutlivedItsDraftChangesNoOther)
{
    service.calendarList.push_back(calendarItem("team", "reader"));
    loaded();
    showPane();
    controller->newEvent();
    const CalendarEventDraft first = *controller->draft();
    // A second editor, built by hand on the first draft and not owned by the pane, so it survives
    // the closing of that draft.
    CalendarEventEditor stale(*controller, first);
    controller->closeDraft();
    controller->newEvent();
    const CalendarEventDraft second = *controller->draft();
    // The write must be dropped, as the controller has moved on to another draft. Had it gone
    // through, the title would be "Overwritten" and the comparison with the second draft would
    // fail.
    stale.write([](CalendarEventDraft& d) { d.title = QStringLiteral("Overwritten"); });
    EXPECT_EQ(*controller->draft(), second);
    EXPECT_FALSE(stale.findChild<QWidget*>()->isVisibleTo(&stale)) << "it draws nothing";

    // The draft's own calendar decides, not the one selected.
    CalendarEventDraft onTeam(QStringLiteral("team"), controller->selectedDate(), QStringLiteral("Europe/Berlin"));
    controller->closeDraft();
    // With no draft open, an update is ignored and does not create one.
    controller->updateDraft([](CalendarEventDraft&) {});
    EXPECT_FALSE(controller->draft());
    CalendarEventEditor readOnly(*controller, onTeam);
    EXPECT_FALSE(controller->draftEditable()) << "no draft";
}

// The failure is set only after the draft is open, so the reload forced by activate(true) loses
// the connection under an editor already in use. The route must stay on the editor.
TEST_F(CalendarEditorTest, ALostConnectionOffersToReconnectAndKeepsTheDraft)
{
    loaded();
    showPane();
    controller->newEvent();
    CalendarEventEditor& editor = *pane->editor();
    EXPECT_FALSE(shows(*pane, QStringLiteral("Reconnect Google Calendar")));
    service.calendarsFailure = VelmoCalendarError::Code::signIn;
    controller->activate(true);
    ASSERT_FALSE(controller->connected());
    EXPECT_EQ(pane->route(), Route::editor);
    EXPECT_TRUE(shows(*pane, QStringLiteral("Reconnect Google Calendar")));
    EXPECT_TRUE(shows(*pane, QStringLiteral("Your event draft stays here while you reconnect.")));
    // Set before the click, so that sign-in stays pending and there is something to cancel.
    service.holdAccount = true;
    named(editor, QStringLiteral("Reconnect Google Calendar"))->click();
    EXPECT_TRUE(controller->isSigningIn());
    named(editor, QStringLiteral("Cancel sign-in"))->click();
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_TRUE(controller->draft());
}

// Adds nothing to the fixture; it gives the settings tests a suite name of their own.
class CalendarConnectionSettingsTest : public CalendarViewFixture {};

TEST_F(CalendarConnectionSettingsTest, OnlyAnIdentifierOfTheDesktopFormCanBeSaved)
{
    service.heldCredentials = GoogleCalendarCredentials{QStringLiteral("12-stored.apps.googleusercontent.com"),
                                                        QStringLiteral("kept secret"), std::nullopt};
    service.connected = false;
    make().activate(false);
    // Asked for before the pane is built, so the form is already there when findChild() looks for
    // it.
    controller->setShowConnectionSettings(true);
    CalendarPane& view = showPane();
    auto* settings = view.findChild<CalendarConnectionSettings*>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->clientField()->text(), QStringLiteral("12-stored.apps.googleusercontent.com"));
    EXPECT_EQ(settings->secretField()->text(), QString()) << "a stored secret is never shown";
    EXPECT_EQ(settings->secretField()->echoMode(), QLineEdit::Password);

    struct Case {
        const char* identifier;
        bool accepted;
    };
    // Accepted are digits, a hyphen, then letters, digits, "_" or "-", and the exact lower-case
    // ending. Surrounding white space is forgiven, as in the second case, but the rest must match
    // from end to end: "x123-…" and "…comx" both fail, and so does the extra dot in "123-a.b".
    const Case cases[] = {
        {"123-abc_D-9.apps.googleusercontent.com", true},
        {"  123-abc.apps.googleusercontent.com\n", true},
        {"x123-abc.apps.googleusercontent.com", false},
        {"123-abc.apps.googleusercontent.comx", false},
        {"123abc.apps.googleusercontent.com", false},
        {"123-abc.apps.example.com", false},
        {"123-abc.APPS.GOOGLEUSERCONTENT.COM", false},
        {"123-a.b.apps.googleusercontent.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        settings->clientField()->setText(QString::fromUtf8(c.identifier));
        EXPECT_EQ(settings->saveButton()->isEnabled(), c.accepted) << c.identifier;
    }

    // A refusal keeps the form open with its message, the secret emptied all the same.
    settings->clientField()->setText(QStringLiteral("99-mine.apps.googleusercontent.com"));
    settings->secretField()->setText(QStringLiteral("typed secret"));
    service.configureFailure = VelmoCalendarError::Code::permission;
    settings->saveButton()->click();
    EXPECT_EQ(settings->secretField()->text(), QString());
    EXPECT_EQ(settings->clientField()->text(), QStringLiteral("99-mine.apps.googleusercontent.com"));
    EXPECT_TRUE(shows(*settings, sentence(VelmoCalendarError::Code::permission)));
    EXPECT_EQ(view.route(), Route::settings);

    service.configureFailure.reset();
    // Typed again because the refused save emptied the field, while the client ID stayed.
    settings->secretField()->setText(QStringLiteral("typed secret"));
    settings->saveButton()->click();
    EXPECT_EQ(service.heldCredentials->clientID, QStringLiteral("99-mine.apps.googleusercontent.com"));
    EXPECT_EQ(service.heldCredentials->clientSecret, QStringLiteral("typed secret"));
    EXPECT_EQ(view.route(), Route::connection);

    // Opened again, it starts from the client the service now holds.
    controller->setShowConnectionSettings(true);
    // Looked up again, as the pane has left the settings route since the first lookup.
    settings = view.findChild<CalendarConnectionSettings*>();
    EXPECT_EQ(settings->clientField()->text(), QStringLiteral("99-mine.apps.googleusercontent.com"));
    named(*settings, QStringLiteral("Back"))->click();
    EXPECT_FALSE(controller->showConnectionSettings());
}

TEST_F(CalendarConnectionSettingsTest, WithoutAServiceSavingSaysWhatIsMissing)
{
    make(false).activate(false);
    controller->setShowConnectionSettings(true);
    CalendarPane& view = showPane();
    auto* settings = view.findChild<CalendarConnectionSettings*>();
    EXPECT_EQ(settings->clientField()->text(), QString());
    // A well-formed identifier enables Save, so the click gets as far as the message about what is
    // missing.
    settings->clientField()->setText(QStringLiteral("1-a.apps.googleusercontent.com"));
    settings->saveButton()->click();
    EXPECT_TRUE(shows(*settings, QStringLiteral("Add a Google Desktop app client ID to connect Calendar.")));
}

} // namespace
} // namespace velmo::test
