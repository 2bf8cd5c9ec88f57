"""The Clipboard page as a user meets it: the real program capturing a copy made by another
application, then searching, pinning, adding to tasks, deleting, clearing with undo and copying
back (a click, and Ctrl+digit), with clicks and keys through the accessibility tree."""

import pyatspi

import velmo_e2e
from velmo_e2e import clip, png, task, workspace

LINK = "https://example.com/docs/velmo"
NOTES = "Meeting notes for Thursday: agenda, budget review and the hiring plan"
FILES = "report.pdf, photo.jpg"


def row(app, text):
    """The row of a clip: the parent of its copy button."""
    return app.find(f"Copy {text}", "push button").parent


def texts(state):
    return [c["text"] for c in state["clips"]]


def by_text(state, text):
    return next(c for c in state["clips"] if c["text"] == text)


class ClipboardPageTest(velmo_e2e.VelmoTestCase):
    def test_the_page_from_capture_to_an_empty_history(self):
        app = self.launch(workspace(tasks=[task("Write the report")], clips=[
            clip(NOTES, source="Text Editor", minutes_ago=2),
            clip(LINK, kind="link", source="Firefox", minutes_ago=30, pinned=True),
            clip("Image", kind="image", source="GIMP", image=png(120, 80), minutes_ago=180),
            clip(FILES, kind="files", source="Files", minutes_ago=60 * 30,
                 files=["file:///home/user/report.pdf", "file:///home/user/photo.jpg"]),
            clip("git status", source="Terminal", minutes_ago=60 * 24 * 9),
        ]))
        app.click("Clipboard", "push button")
        search = app.find("Search clipboard", "text")
        app.wait_for(lambda: app.has_state(search, pyatspi.STATE_FOCUSED), what="the search to take the keyboard")
        app.find("Pinned", "label")
        app.find("Recent", "label")
        for text in (NOTES, LINK, "Image", FILES, "git status"):
            app.find(f"Copy {text}", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")
        app.screenshot("clips")

        # Another application copies: the copy becomes the newest clip, at the top of Recent.
        copy = velmo_e2e.Copy({"UTF8_STRING": "Fresh copy from elsewhere", "TEXT": "Fresh copy from elsewhere"})
        self.addCleanup(copy.close)
        app.wait_for_state(lambda s: texts(s)[0] == "Fresh copy from elsewhere")
        fresh = app.find("Copy Fresh copy from elsewhere", "push button")
        notes = app.find(f"Copy {NOTES}", "push button")
        self.assertLess(app.extents(fresh)[1], app.extents(notes)[1], "the new copy is listed first")

        # Search by the application's name, then for something nothing matches.
        app.type("firefox")
        app.gone(f"Copy {NOTES}", "push button")
        app.find(f"Copy {LINK}", "push button")
        app.type("zzz")
        app.find("No matching items.", "label")
        app.wait_for_state(lambda s: s["workspace"].get("clipboardSearch") == "firefoxzzz")
        app.screenshot("no-match")
        app.click("Clear search", "push button")
        app.find(f"Copy {NOTES}", "push button")
        app.wait_for_state(lambda s: s["workspace"].get("clipboardSearch") == "")

        # Pin from the row's action, which shows under the pointer, once the row is scrolled to.
        app.wheel(f"Copy {NOTES}", 5, "push button")
        app.click(app.find("Pin", "push button", within=row(app, "git status")))
        app.wait_for_state(lambda s: by_text(s, "git status")["pinned"])
        app.find("Unpin", "push button", within=row(app, "git status"))

        # Add to Tasks: the button turns into a lasting checkmark, the task is on the Tasks page.
        add = app.find("Add to Tasks", "push button", within=row(app, NOTES))
        app.click(add)
        app.saw("Added to Tasks", "label")
        app.wait_for_state(lambda s: [t["title"] for t in s["tasks"]] == ["Write the report", NOTES])
        app.wait_for(lambda: not app.has_state(add, pyatspi.STATE_ENABLED), what="the used action to be disabled")
        app.click("Back to Tasks", "push button")
        app.find(f"Start task: {NOTES}", "push button")
        app.click("Clipboard", "push button")
        # The dashboard's message line gives its room back to the page when it goes, which moves
        # a list scrolled to its end: the right click waits for it rather than land a row higher.
        app.gone("Added to Tasks", "label")

        # The context menu of a files clip: no adding, and Delete removes it at once.
        app.right_click(f"Copy {FILES}", "push button")
        app.find("Copy again", "menu item")
        app.find("Pin", "menu item")
        self.assertEqual(app.all("Add to Tasks", "menu item"), [], "files cannot become a task")
        app.click("Delete", "menu item")
        app.gone(f"Copy {FILES}", "push button")
        app.wait_for_state(lambda s: FILES not in texts(s))
        # A busy machine can still be closing the menu, which would swallow the next click.
        app.gone("Delete", "menu item")

        # Clear keeps the pinned clips; Undo brings the others back.
        app.click("Clear recent history · keep pinned", "push button")
        app.wait_for_state(lambda s: sorted(texts(s)) == sorted([LINK, "git status"]))
        app.gone(f"Copy {NOTES}", "push button")
        app.find("Cleared", "label")
        app.click("Undo", "push button")
        app.wait_for_state(lambda s: len(s["clips"]) == 5)
        app.find(f"Copy {NOTES}", "push button")
        app.gone("Undo", "push button")

        # Copying back closes the panel and offers the clip to whoever pastes; the history keeps
        # its order.
        order = texts(app.state())
        app.click("Copy Fresh copy from elsewhere", "push button")
        app.panel_gone()
        app.wait_for(lambda: "UTF8_STRING" in velmo_e2e.selection_targets(), what="Velmo to offer the clip")
        self.assertEqual(velmo_e2e.selection_text(), "Fresh copy from elsewhere")
        self.settle(app, 1.5)
        self.assertEqual(texts(app.state()), order, "a clip copied back is not recorded again")

        # Ctrl+2 on the page copies the second clip it lists, the second pinned one, even with
        # the keyboard in the search, where Ctrl+2 would otherwise open the Notes.
        app.reopen()
        app.click("Clipboard", "push button")
        search = app.find("Search clipboard", "text")
        app.wait_for(lambda: app.has_state(search, pyatspi.STATE_FOCUSED), what="the search to take the keyboard")
        app.key("ctrl+2")
        app.panel_gone()
        app.wait_for(lambda: velmo_e2e.selection_text() == "git status", what="Velmo to offer the second clip")

        # With only unpinned clips cleared and the pins taken off, the page is empty.
        app.reopen()
        app.click("Clipboard", "push button")
        for text in (LINK, "git status"):
            app.right_click(f"Copy {text}", "push button")
            app.click("Unpin", "menu item")
            app.wait_for_state(lambda s, text=text: not by_text(s, text)["pinned"])
        app.click("Clear recent history · keep pinned", "push button")
        app.wait_for_state(lambda s: s["clips"] == [])
        app.find("Nothing copied yet.", "label")
        app.find("Your next copy appears here.", "label")
        self.assertFalse(app.has_state(app.find("Clear recent history · keep pinned", "push button"),
                                       pyatspi.STATE_ENABLED))
        app.screenshot("empty")
        self.assertGreater(app.read_everything(), 0)

    def test_the_keyboard_reaches_every_row_and_its_actions(self):
        app = self.launch(workspace(clips=[clip("first", minutes_ago=1), clip("second", minutes_ago=2)]))
        app.click("Clipboard", "push button")
        search = app.find("Search clipboard", "text")
        app.wait_for(lambda: app.has_state(search, pyatspi.STATE_FOCUSED), what="the search to take the keyboard")
        expected = ["Copy first", "Pin", "Add to Tasks", "Add to Notes", "Copy second", "Pin", "Add to Tasks",
                    "Add to Notes", "Clear recent history · keep pinned"]
        for name in expected:
            app.key("Tab")
            app.wait_for(lambda name=name: (app.focused() is not None and app.focused().name == name),
                         what=f"{name!r} to take the keyboard")
        app.key("shift+Tab")
        app.wait_for(lambda: app.focused() is not None and app.focused().name == "Add to Notes",
                     what="the second row's last action to take the keyboard")
        # The Menu key opens the row's context menu; Escape closes only the menu.
        app.key("Menu")
        app.find("Copy again", "menu item")
        app.key("Escape")
        app.gone("Copy again", "menu item")
        self.assertTrue(app.panel_showing(), "Escape closed the menu, not the panel")
        # Return on an action uses it: "Add to Notes" of the second row.
        app.wait_for(lambda: app.focused() is not None and app.focused().name == "Add to Notes",
                     what="the keyboard to come back from the menu")
        app.key("Return")
        app.wait_for_state(lambda s: [n["body"] for n in s["notes"]] == ["second"])
        app.saw("Added to Notes", "label")
        # Delete on a row's copy button removes the clip.
        for _ in range(3):
            app.key("shift+Tab")
        app.wait_for(lambda: app.focused() is not None and app.focused().name == "Copy second",
                     what="the second row to take the keyboard")
        app.key("Delete")
        app.wait_for_state(lambda s: texts(s) == ["first"])
        app.screenshot("keyboard")


    def test_a_long_history_fills_the_page_and_a_closed_menu_leaves_the_keyboard_on_its_row(self):
        names = [f"clip {i:03}" for i in range(300)]
        app = self.launch(workspace(clips=[clip(name, minutes_ago=i + 1) for i, name in enumerate(names)]))
        app.click("Clipboard", "push button")
        search = app.find("Search clipboard", "text")
        app.wait_for(lambda: app.has_state(search, pyatspi.STATE_FOCUSED), what="the search to take the keyboard")

        # The list takes the page's height: the rows in view reach down to the footer.
        def in_view():
            rows = [b for b in app.all(lambda n: n.startswith("Copy clip "), "push button")
                    if app.visible_part(b) is not None]
            return sorted(rows, key=lambda b: app.extents(b)[1])
        rows = in_view()
        first = app.visible_part(rows[0])
        last = app.visible_part(rows[-1])
        footer = app.extents(app.find("Clear recent history · keep pinned", "push button"))
        self.assertGreaterEqual(len(rows), 9, "the page shows the clips its height has room for")
        self.assertLess(footer[1] - (last[1] + last[3]), 40, "the list ends just above the footer")
        self.assertLess(first[1] - (app.extents(search)[1] + app.extents(search)[3]), 20,
                        "the list starts under the search")

        # Only the rows near the view are built, and a screen reader meets them in screen order.
        built = app.all(lambda n: n.startswith("Copy clip "), "push button", showing=False)
        self.assertLess(len(built), 60, "a long history builds only the rows near the view")
        tops = [app.extents(b)[1] for b in built]
        self.assertEqual(tops, sorted(tops), "the accessibility tree lists the rows as the screen shows them")

        # A right click then Escape: the keyboard stays on that row, and Tab goes on through it
        # to the next row.
        app.right_click("Copy clip 002", "push button")
        app.find("Copy again", "menu item")
        app.key("Escape")
        app.gone("Copy again", "menu item")
        app.wait_for(lambda: app.focused() is not None and app.focused().name == "Copy clip 002",
                     what="the row whose menu closed to keep the keyboard")
        for name in ("Pin", "Add to Tasks", "Add to Notes", "Copy clip 003"):
            app.key("Tab")
            app.wait_for(lambda name=name: app.focused() is not None and app.focused().name == name,
                         what=f"{name!r} to take the keyboard")

        # Scrolled to the end, the last clips are built and shown; Tab still walks the rows.
        app.wheel("Copy clip 003", 400, "push button")
        app.find("Copy clip 299", "push button")
        app.wait_for(lambda: app.visible_part(app.find("Copy clip 299", "push button")) is not None,
                     what="the last clip to be in view")
        app.click(app.find("Pin", "push button", within=row(app, "clip 298")))
        app.wait_for_state(lambda s: by_text(s, "clip 298")["pinned"])
        app.screenshot("long-history")

if __name__ == "__main__":
    velmo_e2e.main()
