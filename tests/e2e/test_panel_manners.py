"""How the dashboard behaves and looks as a whole, whatever the page: the notch strip never
covers a control of the open panel, a click on the notch housing never reaches the panel below
it, text changed by a screen reader counts as typed, pages give the keyboard where the user
left it, the event editor keeps its actions in view, and menus, dialogs, scroll bars and the
toolbar keep one dark look."""

import uuid

import pyatspi

import velmo_e2e
from velmo_e2e import FakeGoogle, task, window_geometry, workspace

SCREEN_WIDTH = 1920
TRAY_STRIP = 24
# The 96 x 28 housing that stands in for a notch, just below the tray strip.
HOUSING = (SCREEN_WIDTH // 2 - 48, TRAY_STRIP, 96, 28)


def note(title, body=""):
    return {"id": str(uuid.uuid4()).upper(), "title": title, "body": body,
            "createdAt": 700_000_000, "modifiedAt": 700_000_000}


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class PanelMannersTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        self.paint_desktop()

    def toolbar_buttons(self, app):
        names = ["Clipboard", "Tasks", "Notes", "Calendar", "Recordings", "Completed tasks", "Settings",
                 "Close panel"]
        return {name: app.find(name, "push button") for name in names}

    def test_the_open_panel_leaves_the_notch_strip_free_and_a_click_on_the_housing_stays_there(self):
        google = FakeGoogle(starts_in=300, popup=10)
        self.addCleanup(google.close)
        first = task("Write the report")
        app = self.launch(workspace(tasks=[first], pinnedTaskID=first["id"],
                                    settings={"hoverDismissDelay": 0.5}), env=google.env, isolated=False)
        reminder = app.find(lambda name: name.startswith("Dismiss calendar reminder: "), "push button", timeout=15)
        strip = app.extents(reminder)
        # Every toolbar button lies clear of the strip and answers a click at its centre.
        app.panel_window()
        for name, button in self.toolbar_buttons(app).items():
            self.assertFalse(overlaps(app.visible_part(button), strip), f"{name} lies under the strip")
        app.screenshot("panel-below-the-strip")
        # Each button, clicked at its centre, does its own action and leaves the reminder be.
        reminder_named = lambda name: name.startswith("Dismiss calendar reminder: ")
        section = lambda value: lambda: app.wait_for_state(lambda s: s["workspace"]["section"] == value)
        shown = lambda name, role: lambda: app.find(name, role, timeout=20)
        actions = [
            ("Notes", section("notes")),
            ("Calendar", section("calendar")),
            ("Recordings", section("recordings")),
            ("Tasks", section("tasks")),
            ("Clipboard", shown("Search clipboard", "text")),
            ("Back to Tasks", shown("Search tasks", "text")),
            ("Completed tasks", shown("Search completed tasks", "text")),
            ("Settings", shown("Quick start guide", "push button")),
        ]
        for name, done in actions:
            app.click(name, "push button")
            done()
            app.find(reminder_named, "push button")
        app.click("Close panel", "push button")
        app.panel_gone()
        app.find(reminder_named, "push button", within=app.strip())

        # Resting on the housing opens Tasks below it; the click that follows shows or hides
        # the pins and never lands on a control of that panel.
        other = self.other_application()
        other.activate()
        cx, cy, cw, ch = HOUSING
        app.move_to(cx + cw // 2, cy + ch // 2)
        panel = app.panel_window()
        (px, py, pw, ph), _ = window_geometry(panel)
        self.assertGreaterEqual(py, cy + ch, "the panel opens below the housing")
        app.click_at(cx + cw // 2, cy + ch // 2)
        app.wait_for_state(lambda s: s["settings"]["taskPinEnabled"] is False)
        self.settle(app)
        self.assertFalse(app.panel_showing(), "the click closed the panel the hover opened")
        self.assertEqual(velmo_e2e.focus_window(), other.window, "the other application keeps the keyboard")

    def test_the_docked_panel_keeps_its_section_tabs_clear_of_a_reminder_at_the_notch(self):
        google = FakeGoogle(starts_in=300, popup=10)
        self.addCleanup(google.close)
        app = self.launch(workspace(tasks=[task("Write the report")]), env={**google.env, "VELMO_NOTCH": "200x32"},
                          isolated=False)
        reminder = app.find(lambda name: name.startswith("Dismiss calendar reminder: "), "push button", timeout=15)
        app.panel_window()
        strip = app.extents(reminder)
        for name in ("Show Tasks", "Show Notes", "Show Calendar", "Show Recordings"):
            tab = app.find(name, "push button")
            self.assertFalse(overlaps(app.visible_part(tab), strip), f"{name} lies under the strip")
        app.screenshot("docked-with-reminder")
        app.click("Show Calendar", "push button")
        app.wait_for_state(lambda s: s["workspace"]["section"] == "calendar")

    def test_pins_hidden_by_the_eyes_stay_hidden_after_a_restart_and_the_notch_brings_back_the_same_task(self):
        # What the eyes leave behind, as read at the next start: the pin display off, the last
        # shown task remembered in the primary slot. The strip shows no task.
        first, second = task("Write the report"), task("Call the bank")
        app = self.launch(workspace(tasks=[first, second], pinnedTaskID=first["id"],
                                    settings={"taskPinEnabled": False}))
        self.close_panel(app)
        strip = app.strip()
        self.assertEqual(app.all(lambda name: name.startswith("Hide pinned task"), "push button", within=strip), [])
        # The notch shows the remembered task again, and the rows agree.
        app.click(app.find("Notch", "push button", within=strip))
        state = app.wait_for_state(lambda s: s["settings"]["taskPinEnabled"] is True)
        self.assertEqual(state["pinnedTaskID"], first["id"])
        app.find("Hide pinned task: Write the report", "push button", within=app.strip())

    def test_text_changed_through_the_accessibility_interface_filters_the_notes(self):
        notes = [note("Groceries", "milk"), note("Trip plan", "train")]
        app = self.launch(workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=notes))
        search = app.find("Search notes", "text")
        editable = search.queryEditableText()
        editable.insertText(0, "trip", 4)
        app.wait_for_state(lambda s: s["workspace"]["noteSearch"] == "trip")
        app.gone("Open note: Groceries", "push button")
        app.find("Open note: Trip plan", "push button")
        editable.deleteText(0, 4)
        editable.insertText(0, "groc", 4)
        app.wait_for_state(lambda s: s["workspace"]["noteSearch"] == "groc")
        app.find("Open note: Groceries", "push button")
        app.gone("Open note: Trip plan", "push button")

    def test_a_huge_title_scrolls_inside_an_editor_of_bounded_height(self):
        written = note("Short", "The body")
        app = self.launch(workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[written],
                                    selectedNoteID=written["id"]))
        title = app.find("Note title", "text", text="Short")
        app.click(title)
        huge = ("A very long title that goes on " * 7000)[:200_000]
        title.queryEditableText().insertText(0, huge, len(huge))
        app.wait_for_state(lambda s: len(s["notes"][0]["title"]) > 200_000, what="the pasted title saved")
        self.settle(app)
        x, y, w, h = app.extents(title)
        self.assertLessEqual(h, 140, "the title editor is never taller than its bound")
        body = app.find("Note body", "text")
        self.assertGreaterEqual(app.extents(body)[1], y + h, "the body stays below the title")
        app.screenshot("huge-title")

        # The body's menu is drawn as dark as the task row's.
        app.right_click(body)
        heading = app.find("Heading", "menu item")
        x, y, w, h = app.extents(heading)
        self.assertLess(luminance(app.pixels(x + w - 4, y + h // 2, 1, 1)[0][0]), 60, "the menu is dark")
        app.screenshot("note-body-menu")
        app.key("Escape")

    def test_a_page_opened_again_gives_the_keyboard_to_the_note_body_last_used(self):
        body = "Remember the milk"
        written = note("Groceries", body)
        app = self.launch(workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[written],
                                    selectedNoteID=written["id"]), isolated=False)
        field = app.find("Note body", "text", text=body)
        app.click(field)
        app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what="the body to take the keyboard")
        for run in ("later open", "first open after a relaunch"):
            if run != "later open":
                app = self.relaunch(app)
                app.find("Note body", "text", text=app.state()["notes"][0]["body"])
            if app.panel_showing():
                self.close_panel(app)
            app.key("ctrl+alt+t")
            app.panel_window()
            field = app.find("Note body", "text")
            app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what=f"the note body to take the keyboard ({run})")
            app.type(" and eggs")
            app.wait_for_state(lambda s: s["notes"][0]["body"].endswith("and eggs"), what=f"typing to reach the body ({run})")

    def test_the_toolbar_keeps_its_buttons_in_place_when_undo_appears(self):
        app = self.launch(workspace(tasks=[task("Write the report"), task("Call the bank")]))
        buttons = self.toolbar_buttons(app)
        before = {name: app.extents(button) for name, button in buttons.items()}
        # Deleting a task makes Undo appear: nothing else moves.
        app.right_click("Start task: Call the bank", "push button")
        app.click("Delete", "menu item")
        app.find("Undo", "push button")
        after = {name: app.extents(app.find(name, "push button")) for name in buttons}
        self.assertEqual(before, after)

    def test_the_event_editor_keeps_its_actions_in_view_and_its_title_has_the_keyboard(self):
        google = FakeGoogle(starts_in=3600)
        self.addCleanup(google.close)
        app = self.launch(workspace(saved={"section": "calendar", "lastPage": "tasks"}), env=google.env,
                          isolated=False)
        app.find("Choose calendar", "push button", timeout=20)
        # The account menu is dark like the others, and its button stays dark under it.
        account = app.find("Calendar account", "push button")
        app.click(account)
        item = app.find("Disconnect Google Calendar…", "menu item")
        x, y, w, h = app.extents(item)
        self.assertLess(luminance(app.pixels(x + w - 4, y + h // 2, 1, 1)[0][0]), 60, "the menu is dark")
        x, y, w, h = app.extents(account)
        self.assertLess(luminance(app.pixels(x + 2, y + h // 2, 1, 1)[0][0]), 60, "the open menu's button")
        app.key("Escape")
        app.gone("Disconnect Google Calendar…", "menu item")
        app.click("New event", "push button")
        title = app.find("Event title", "text")
        app.wait_for(lambda: app.has_state(title, pyatspi.STATE_FOCUSED), what="the title to take the keyboard")
        (px, py, pw, ph), _ = window_geometry(app.panel_window())
        save = app.find("Save", "push button")
        x, y, w, h = app.extents(save)
        self.assertLessEqual(y + h, py + ph, "Save is in view")
        app.screenshot("new-event")
        app.click("Cancel", "push button")

        marked = app.find(lambda name: name.endswith(", has events"), "push button")
        app.click(marked)
        app.click("Open event: Design review", "push button")
        title = app.find("Event title", "text", text="Design review")
        app.wait_for(lambda: app.has_state(title, pyatspi.STATE_FOCUSED), what="the edited title to have the keyboard")
        for name in ("Save", "Delete event", "Open in Google"):
            x, y, w, h = app.extents(app.find(name, "push button"))
            self.assertLessEqual(y + h, py + ph, f"{name} is in view")
        # Deleting asks in a sheet over the dashboard, without a title bar, in its dark palette.
        app.click("Delete event", "push button")
        # Looked at once the window manager has placed it and the program drawn it.
        _, window = app.sheet("Delete this event?")
        self.assertEqual(velmo_e2e.frame_extents(window), (0, 0, 0, 0), "no window manager frame")
        (sx, sy, sw, sh), _ = window_geometry(window)
        app.wait_for(lambda: luminance(app.pixels(sx + 4, sy + sh // 2, 1, 1)[0][0]) < 60,
                     what="the sheet drawn dark")
        app.screenshot("delete-sheet")
        # The sheet's own Cancel, not the editor's.
        app.click_in_sheet("Delete this event?", "Cancel", "push button")
        app.wait_for(lambda: not app.x_windows("Delete this event?"), what="the sheet to close")


if __name__ == "__main__":
    velmo_e2e.main()
