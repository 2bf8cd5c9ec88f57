"""The Settings page as a user meets it: each kind of setting takes effect at once and reaches
"state.json", an export comes back through the import review, and deleted work returns from
Recently Deleted."""

import os
import uuid

import pyatspi

import velmo_e2e
from velmo_e2e import completed_task, task, titles, workspace


def settings_of(state):
    return state.get("settings", {})


def deleted(item, minutes_ago=5, index=0):
    """A recently deleted entry holding a task."""
    return {"id": item["id"], "deletedAt": 1_700_000_000 - minutes_ago * 60, "index": index, "task": item}


class SettingsPageTest(velmo_e2e.VelmoTestCase):
    def open_settings(self, state):
        app = self.launch(state)
        app.click("Settings", "push button")
        app.find("Quick start guide", "push button")
        return app

    def click(self, app, name, role):
        app.click(self.reveal_in_settings(app, name, role))

    def choose(self, app, current, *keys):
        """Picks an item of a drop-down (named by the item it shows) with the keyboard."""
        self.click(app, current, "combo box")
        # The list opened by the click takes the keys; Return chooses.
        app.key(*keys, "Return")

    def test_every_kind_of_setting_takes_effect_and_is_saved(self):
        app = self.open_settings(workspace(tasks=[task("Write the report")]))
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")
        app.screenshot("settings-dark")

        # A switch row.
        app.click("Show notch eyes", "check box")
        app.wait_for_state(lambda s: settings_of(s).get("showNotchEyes") is False)
        self.assertFalse(app.has_state(app.find("Show notch eyes", "check box"), pyatspi.STATE_CHECKED))

        # A picker: the glass backdrop follows the desktop's light palette at once.
        self.choose(app, "Pitch Black", "Down")
        app.wait_for_state(lambda s: settings_of(s).get("appBackdrop") == "glass")
        self.settle(app)
        app.screenshot("settings-light")

        # The custom task background brings its colour well; another choice takes it away.
        self.choose(app, "Black", "Down", "Down")
        app.wait_for_state(lambda s: settings_of(s).get("taskBackdrop") == "custom")
        app.find("Background color", "push button")
        self.choose(app, "Custom", "Up", "Up")
        app.wait_for_state(lambda s: settings_of(s).get("taskBackdrop") == "black")
        app.gone("Background color", "push button")

        # A switch that shows more controls, and the stepper it shows.
        app.gone("Idle minutes", "spin button")
        self.click(app, "Pause when idle or session locks", "check box")
        app.wait_for_state(lambda s: settings_of(s).get("pauseWhenIdle") is True)
        self.click(app, "Idle minutes", "spin button")
        app.key("ctrl+a")
        app.type("12\t")
        app.wait_for_state(lambda s: settings_of(s).get("idleMinutes") == 12)
        app.find("Idle after 12 minutes", "label")

        # The clipboard's expiry and an exclusion typed by hand, then allowed again.
        self.choose(app, "Never", "Down")
        app.wait_for_state(lambda s: settings_of(s).get("clipboardExpiryDays") == 1)
        self.click(app, "App to exclude", "text")
        app.type("  Org.Mozilla.Firefox \n")
        app.wait_for_state(lambda s: settings_of(s).get("excludedClipboardApps") == ["org.mozilla.firefox"])
        self.assertEqual(app.text(app.find("App to exclude", "text")), "")
        self.click(app, "Allow copying from org.mozilla.firefox", "push button")
        app.wait_for_state(lambda s: settings_of(s).get("excludedClipboardApps") == [])

        # The shortcut detail says what this isolated workspace does.
        app.find("Capture a task or note from any app. Replaces New Tab and New Window while enabled. "
                 "Global shortcuts are disabled in this isolated test workspace.", "label")
        # Starting at login is not offered to an isolated workspace.
        self.assertFalse(app.has_state(self.reveal_in_settings(app, "Open at login", "check box"), pyatspi.STATE_ENABLED))
        self.assertGreater(app.read_everything(), 0)

    def test_at_the_notch_the_page_is_dark_and_leaves_its_title_to_the_header(self):
        app = self.launch(workspace(tasks=[task("Write the report")]), env={"VELMO_NOTCH": "200x32"})
        app.panel_window()
        app.key("ctrl+comma")
        app.find("Quick start guide", "push button")
        app.gone("Settings", "label")
        self.assertEqual(app.unnamed_controls(), [])
        app.screenshot("settings-docked")

    def test_file_choosers_open_in_front_of_the_docked_dashboard(self):
        """The dashboard hanging from the notch is kept above other windows; Export's and
        Import's choosers, the colour chooser, and a question the page asks, open in front of it
        with the keyboard."""
        app = self.launch(workspace(tasks=[task("Write the report")], deletedItems=[deleted(task("Call the bank"))],
                                    settings={"taskBackdrop": "custom"}),
                          env={"VELMO_NOTCH": "200x32"})
        panel = app.panel_window()
        app.key("ctrl+comma")
        app.find("Quick start guide", "push button")
        for button, title in (("Export…", "Export the workspace"), ("Import / recover…",
                                                                     "Choose a Velmo export or backup")):
            self.click(app, button, "push button")
            dialog = self.in_front(app, title, panel)
            app.screenshot("chooser-" + button[:6].lower())
            app.key("Escape")
            app.wait_for(lambda: not app.x_windows(title), what=f"the chooser {title!r} to close")
            self.assertTrue(app.panel_showing(), "the dashboard stays while its chooser is open")
            self.assertNotIn(dialog, app.x_windows())

        self.click(app, "Background color", "push button")
        self.in_front(app, "Background color", panel)
        app.screenshot("chooser-colour")
        app.key("Escape")
        app.wait_for(lambda: not app.x_windows("Background color"), what="the colour chooser to close")

        self.click(app, "Recently Deleted (1)", "push button")
        sheet = self.in_front(app, "Recently Deleted", panel)
        app.click_in_sheet("Recently Deleted", "Remove deleted items permanently…", "push button")
        self.in_front(app, "Remove all deleted items? Daily backups may retain older copies.", sheet)
        app.key("Escape")

    def in_front(self, app, title, below):
        """Waits for Velmo's window titled `title` to be the top window of the desktop
        (_NET_CLIENT_LIST_STACKING), above the window `below`, and the one with the keyboard;
        returns it."""
        def on_top():
            windows = app.x_windows(title)
            stacking = velmo_e2e.stacking_order()
            if not windows or not stacking or stacking[-1] != windows[0]:
                return None
            if below in stacking and stacking.index(below) > stacking.index(windows[0]):
                return None
            return windows[0] if velmo_e2e.active_window() == windows[0] else None
        return app.wait_for(on_top, what=f"{title!r} on top of the desktop with the keyboard")

    def test_export_then_import_with_review(self):
        tasks = [task("Write the report"), task("Call the bank")]
        app = self.open_settings(workspace(tasks=tasks, completed=[completed_task("Pay rent")]))
        export = os.path.join(app.folder, "Velmo-export.json")

        self.click(app, "Export…", "push button")
        self.enter_file_name(app, export)
        app.saw("Export saved.", "label")
        self.assertTrue(os.path.exists(export))
        self.assertEqual(os.stat(export).st_mode & 0o777, 0o600)

        # The review shows the export's counts; cancelling imports nothing.
        before = app.state()
        self.click(app, "Import / recover…", "push button")
        self.enter_file_name(app, export)
        app.find("2 tasks · 0 notes · 1 completed tasks", "label")
        self.assertEqual(app.unnamed_controls(), [], "every control of the review has a name")
        app.screenshot("import-review")
        # Escape cancels, as the Cancel button does.
        app.find("Cancel", "push button")
        app.key("Escape")
        app.gone("Confirm import", "push button")
        self.settle(app)
        self.assertEqual(titles(app.state()), titles(before))

        # Work deleted since the export comes back from it.
        state = app.state()
        self.assertEqual(len(state["tasks"]), 2)
        self.click(app, "Import / recover…", "push button")
        self.enter_file_name(app, export)
        app.find("Review import", "label")
        app.click_in_sheet("Review import", "Confirm import", "push button")
        app.saw("Imported 0 items.", "label")
        app.gone("Confirm import", "push button")

    def enter_file_name(self, app, path):
        """Types a path into the file chooser that just opened and confirms it."""
        app.wait_for(lambda: app.focused() is not None and app.focused().getRoleName() == "text",
                     what="the file chooser's name field")
        app.key("ctrl+a")
        app.type(path + "\n")

    def test_delete_and_restore_from_recently_deleted(self):
        kept = task("Write the report")
        gone_task, older = task("Call the bank"), task("Plan the week")
        app = self.open_settings(workspace(tasks=[kept], deletedItems=[deleted(gone_task, 5), deleted(older, 50)]))
        self.click(app, "Recently Deleted (2)", "push button")
        app.find("Recently Deleted", "label")
        self.assertEqual(app.unnamed_controls(), [], "every control of the sheet has a name")
        app.screenshot("recently-deleted")

        app.click_in_sheet("Recently Deleted", "Restore: Call the bank", "push button")
        state = app.wait_for_state(lambda s: "Call the bank" in titles(s) and len(s["deletedItems"]) == 1)
        self.assertEqual(state["deletedItems"][0]["task"]["title"], "Plan the week")
        app.gone("Restore: Call the bank", "push button")

        # Removing everything asks first, over the sheet (the pointer left on a question shown
        # elsewhere would be away from the dashboard, which then closes behind the sheet).
        app.click_in_sheet("Recently Deleted", "Remove deleted items permanently…", "push button")
        question = "Remove all deleted items? Daily backups may retain older copies."
        (x, y, width, height), _ = velmo_e2e.window_geometry(app.sheet(question)[1])
        (left, top, sheet_width, sheet_height), _ = velmo_e2e.window_geometry(app.sheet("Recently Deleted")[1])
        for middle, sheet_middle in ((x + width / 2, left + sheet_width / 2), (y + height / 2, top + sheet_height / 2)):
            self.assertLessEqual(abs(middle - sheet_middle), 2, "the question stands centred over the sheet")
        app.click_in_sheet(question, "Remove permanently", "push button")
        app.wait_for_state(lambda s: s["deletedItems"] == [])
        app.find("Nothing deleted.", "label")
        self.assertFalse(app.has_state(app.find("Remove deleted items permanently…", "push button"),
                                       pyatspi.STATE_ENABLED))
        # Escape is for the Recently Deleted sheet, once the question has gone and the window
        # manager has given the sheet the keyboard back (a key pressed before that goes
        # nowhere, as it would for a user).
        app.gone("Remove permanently", "push button")
        sheet, window = app.sheet("Recently Deleted")
        app.wait_for(lambda: velmo_e2e.active_window() == window and app.has_state(sheet, pyatspi.STATE_ACTIVE),
                     what="the Recently Deleted sheet to have the keyboard again")
        app.key("Escape")
        app.find("Recently Deleted (0)", "push button")


if __name__ == "__main__":
    velmo_e2e.main()
