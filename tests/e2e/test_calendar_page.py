"""The Calendar section as a user meets it: the real program on the fake Google server, connected
from the page through a browser that plays the consent screen, the month, the day's agenda, the
event editor and the connection settings."""

import glob
import os
import subprocess

import pyatspi

import velmo_e2e
from velmo_e2e import FakeGoogle, workspace

CLIENT_ID = "111111111111-velmofake.apps.googleusercontent.com"


def event_posts(google):
    """The events created on the fake server so far."""
    return [r for r in google.requests() if r.startswith("POST /calendar/v3/calendars/") and r.endswith("/events")]


def keyring_item():
    """The Google connection Velmo keeps in the session's keyring, or ""."""
    result = subprocess.run(["secret-tool", "lookup", "service", "local.velmo.focus.google-calendar",
                             "account", "google-oauth"], capture_output=True, text=True)
    return result.stdout


class CalendarPageTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        # Each test starts from its own fake Google: no connection left by an earlier one.
        subprocess.run(["secret-tool", "clear", "service", "local.velmo.focus.google-calendar",
                        "account", "google-oauth"], check=False)

    def open_calendar(self, google, **top):
        app = self.launch(workspace(**top), env=google.env, isolated=False)
        app.click("Calendar", "push button")
        return app

    def test_connecting_from_the_page_shows_the_month_the_agenda_and_saves_a_new_event(self):
        google = FakeGoogle(starts_in=3600, connected=False, team=True)
        self.addCleanup(google.close)
        app = self.open_calendar(google)
        app.find("Your day, right here.", "label")
        app.find("Connection settings", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control of the connection view has a name")
        app.screenshot("calendar-not-connected")

        app.click("Sign in with Google", "push button")
        # The browser answered the consent page; Velmo loads the calendar and shows it. The wait
        # covers a whole round trip (a browser process started, the fake server, the code handed
        # back, the calendars loaded), so it allows what a slow, busy machine needs.
        app.find("Choose calendar", "push button", timeout=3 * velmo_e2e.TIMEOUT)
        self.assertTrue(any("redirect_uri=" in address for address in google.opened()), google.opened())
        app.find("Month calendar")
        marked = app.find(lambda name: name.endswith(", has events"), "push button")
        app.click(marked)
        row = app.find("Open event: Design review", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control of the connected calendar has a name")
        app.screenshot("calendar-connected")
        self.assertGreater(app.read_everything(), 100, "a screen reader reads the whole calendar")

        # Both calendars are offered, the one that cannot be written marked so.
        app.click("Choose calendar", "push button")
        app.find("Me")
        app.find("Team · Read only")
        app.key("Escape")

        # The credentials went to the keyring and into no file of the data folder.
        stored = keyring_item()
        self.assertIn(CLIENT_ID, stored)
        secrets = ["GOCSPX-fake"] + [token for token in stored.replace('"', " ").split() if token.startswith("1//")]
        self.assertGreater(len(secrets), 1, "the keyring holds a refresh token")
        for path in glob.glob(os.path.join(app.folder, "**"), recursive=True):
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    content = f.read()
                for secret in secrets:
                    self.assertNotIn(secret.encode(), content, f"{path} holds a credential")

        # A new event on that day, saved to Google.
        app.click("New event", "push button")
        app.find("New event", "label")
        save = app.find("Save", "push button")
        self.assertFalse(app.has_state(save, pyatspi.STATE_ENABLED), "no title, nothing to save")
        app.click("Event title", "text")
        app.type("Planning session")
        app.click("Event location", "text")
        app.type("Room 4")
        app.wait_for(lambda: app.has_state(save, pyatspi.STATE_ENABLED), what="Save to be enabled")
        self.assertEqual(app.unnamed_controls(), [], "every control of the editor has a name")
        app.screenshot("calendar-new-event")
        posts = len(event_posts(google))
        app.wheel("Notes", 10, "label")
        app.click(save)
        app.find("Open event: Planning session", "push button", timeout=15)
        self.assertEqual(len(event_posts(google)), posts + 1, google.requests())

    def test_an_event_of_a_read_only_calendar_opens_read_only(self):
        google = FakeGoogle(starts_in=3600, team=True)
        self.addCleanup(google.close)
        app = self.open_calendar(google)
        app.click("Choose calendar", "push button")
        app.click("Team · Read only")
        app.find("Choose calendar", "push button")
        app.click(app.find(lambda name: name.endswith(", has events"), "push button"))
        app.click("Open event: Company offsite", "push button")
        app.find("Event", "label")
        app.find("Done", "push button")
        app.find("Open in Google", "push button")
        app.gone("Save", "push button")
        self.assertFalse(app.has_state(app.find("Event title", "text"), pyatspi.STATE_ENABLED))
        app.screenshot("calendar-read-only-event")
        app.read_everything()
        app.click("Done", "push button")
        app.find("Open event: Company offsite", "push button")
        self.assertFalse(app.has_state(app.find("New event", "push button"), pyatspi.STATE_ENABLED),
                         "a read-only calendar takes no new events")

        # Disconnecting asks first, then forgets the grant and offers to connect again.
        app.click("Calendar account", "push button")
        app.click("Disconnect Google Calendar…")
        app.find("Disconnect Google Calendar on this computer?", "label")
        # The question is a sheet of its own: clicked once the window manager has it in place.
        app.click_in_sheet("Disconnect Google Calendar on this computer?", "Disconnect", "push button")
        app.find("Sign in with Google", "push button")
        app.wait_for(lambda: "1//" not in keyring_item(), what="the grant to leave the keyring")

    def test_the_connection_settings_take_a_client_of_the_desktop_kind(self):
        google = FakeGoogle(connected=False)
        self.addCleanup(google.close)
        app = self.open_calendar(google)
        app.click("Connection settings", "push button")
        client = app.find("Google OAuth client ID", "text")
        self.assertEqual(app.text(client), CLIENT_ID, "the form starts from the client in use")
        save = app.find("Save setup", "push button")
        app.find("Import Google JSON…", "push button")
        app.find("Google Cloud OAuth clients", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control of the settings has a name")
        app.screenshot("calendar-connection-settings")

        app.click(client)
        app.key("ctrl+a")
        app.type("222-mine.apps.example.com")
        app.wait_for(lambda: not app.has_state(save, pyatspi.STATE_ENABLED), what="Save setup to be disabled")
        app.key("ctrl+a")
        app.type("222222222222-mine.apps.googleusercontent.com")
        app.wait_for(lambda: app.has_state(save, pyatspi.STATE_ENABLED), what="Save setup to be enabled")
        app.click("Google OAuth client secret", "password text")
        app.type("GOCSPX-mine")
        app.click(save)
        app.find("Sign in with Google", "push button")
        app.wait_for(lambda: "222222222222-mine" in keyring_item(), what="the new client in the keyring")


if __name__ == "__main__":
    velmo_e2e.main()
