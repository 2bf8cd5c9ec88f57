"""The Notes section as a user meets it: writing and formatting a note in the real window, the
list with its search, new notes, delete with undo, and each note's place kept across a restart."""

import base64
import uuid

import pyatspi

import velmo_e2e
from velmo_e2e import workspace


def note(title, body="", modified=700_000_000):
    return {"id": str(uuid.uuid4()).upper(), "title": title, "body": body,
            "createdAt": 700_000_000, "modifiedAt": modified}


def notes_workspace(notes, selected=None, **saved):
    """A workspace that opens on the Notes section."""
    return workspace(saved={"section": "notes", "lastPage": "tasks", **saved}, notes=list(notes),
                     **({"selectedNoteID": selected} if selected else {}))


def note_titles(state):
    return [n["title"] for n in state["notes"]]


def selection(node):
    text = node.queryText()
    if text.getNSelections() == 0:
        return (text.caretOffset, text.caretOffset)
    return tuple(text.getSelection(0))


class NotesPageTest(velmo_e2e.VelmoTestCase):
    def test_a_note_is_written_formatted_and_reopened_where_it_was_left(self):
        long_body = "\n".join(f"Line {i} of the long note" for i in range(1, 81))
        long_note = note("Long", long_body)
        app = self.launch(notes_workspace([long_note], selected=long_note["id"]))

        # A new note: the title takes the keyboard, Return moves on to the body.
        app.click("New note", "push button")
        title = app.find("Note title", "text")
        app.wait_for(lambda: app.has_state(title, pyatspi.STATE_FOCUSED), what="the title to take the keyboard")
        app.type("Weekly plan\n")
        body = app.find("Note body", "text")
        app.wait_for(lambda: app.has_state(body, pyatspi.STATE_FOCUSED), what="the body to take the keyboard")
        # A heading from the editor's menu, bold from its shortcut, then a checklist line.
        app.type("Goals")
        app.key("shift+Home", "Menu")
        # Keys pressed while a menu still holds the keyboard go to the menu: each menu is gone
        # and the body has the keyboard back before the next keys.
        app.click("Heading", "menu item")
        app.gone("Heading", "menu item")
        app.keyboard_in(body)
        app.key("End", "Return", "Menu")
        app.click("Body", "menu item")
        app.gone("Body", "menu item")
        app.keyboard_in(body)
        app.type("ship the ")
        app.key("ctrl+b")
        app.type("release")
        app.key("ctrl+b", "Return", "ctrl+shift+l")
        app.type("Call Sam")
        state = app.wait_for_state(
            lambda s: s["notes"][0]["body"] == "Goals\nship the release\n\u2610 Call Sam",
            what="the formatted body in the state file")
        written = state["notes"][0]
        self.assertEqual(written["title"], "Weekly plan")
        rtf = base64.b64decode(written["richBody"]).decode("latin-1")
        self.assertTrue(rtf.startswith("{\\rtf1"), rtf[:40])
        self.assertRegex(rtf, r"\\fs40 Goals\\par", "the heading is larger")
        self.assertRegex(rtf, r"\\b(\\fs30)? release", "the bold word")
        self.assertIn("\\u9744  Call Sam", rtf)
        app.screenshot("formatted-note")

        # The long note: scrolled down, a few words selected.
        app.click("Open note: Long", "push button")
        body = app.find("Note body", "text", text=long_body)
        app.wait_for(lambda: app.has_state(body, pyatspi.STATE_FOCUSED), what="the long note's body")
        app.wheel(body, 6)
        x, y, w, h = app.extents(body)
        app.click_at(x + 20, y + h // 2)
        app.key("shift+End")
        selected = app.wait_for(lambda: (s := selection(body)) and s[0] != s[1] and s, what="a selection")
        start_box = body.queryText().getCharacterExtents(selected[0], pyatspi.DESKTOP_COORDS)
        self.assertGreater(selected[0], 200, "the wheel scrolled the body before the click")

        app = self.relaunch(app)
        state = app.state()
        self.assertEqual(state["selectedNoteID"], long_note["id"])
        body = app.find("Note body", "text", text=long_body)
        app.wait_for(lambda: app.has_state(body, pyatspi.STATE_FOCUSED), what="the body to have the keyboard again")
        app.wait_for(lambda: selection(body) == selected, what="the same selection")
        app.wait_for(lambda: tuple(body.queryText().getCharacterExtents(selected[0], pyatspi.DESKTOP_COORDS))
                     == tuple(start_box), what="the same scroll position")
        app.screenshot("reopened-note")

    def test_search_new_note_and_delete_with_undo(self):
        notes = [note("Alpha", "first", 700_000_300), note("Beta", "second", 700_000_200),
                 note("Gamma", "third", 700_000_100)]
        app = self.launch(notes_workspace(notes, selected=notes[0]["id"]))
        app.find("Open note: Gamma", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")

        # Blanks find every note; a search without matches says so.
        app.click("Search notes", "text")
        app.type("   ")
        app.wait_for_state(lambda s: s["workspace"].get("noteSearch") == "   ")
        for title in ("Alpha", "Beta", "Gamma"):
            app.find(f"Open note: {title}", "push button")
        app.type("zz")
        app.find("No matching notes", "label")

        # New note during a search: the search empties and the new note's title has the keyboard.
        app.click("New note", "push button")
        title = app.find("Note title", "text")
        app.wait_for(lambda: app.has_state(title, pyatspi.STATE_FOCUSED), what="the new note's title")
        self.assertEqual(app.text(app.find("Search notes", "text")), "")
        app.type("Delta")
        app.wait_for_state(lambda s: note_titles(s) == ["Delta", "Alpha", "Beta", "Gamma"])
        app.find("Open note: Delta", "push button")
        app.screenshot("list-and-new-note")

        # Delete offers Undo, which puts the note back where it was.
        app.click("Open note: Beta", "push button")
        app.click("Delete note", "push button")
        app.wait_for_state(lambda s: note_titles(s) == ["Delta", "Alpha", "Gamma"])
        app.saw("Note deleted", "label")
        app.click("Undo", "push button")
        state = app.wait_for_state(lambda s: note_titles(s) == ["Delta", "Alpha", "Beta", "Gamma"])
        self.assertEqual(state["selectedNoteID"], notes[1]["id"])

        # "Make tasks" in the isolated workspace only says why it does nothing.
        app.click("Turn note into tasks with AI", "push button")
        app.find("AI connections are disabled in this isolated test workspace.", "label")
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")


if __name__ == "__main__":
    velmo_e2e.main()
