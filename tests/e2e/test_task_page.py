"""The Tasks page as a user meets it: the real program, clicks and keys, the saved workspace."""

import json

import pyatspi

import velmo_e2e
from velmo_e2e import task, titles, workspace


def row(app, title):
    """The row of a task: the parent of its numbered handle."""
    return app.find(f"Start task: {title}", "push button").parent


def title_editor(app, title):
    return app.find("Edit task", "text", text=title)


def by_title(state, title):
    return next(t for t in state["tasks"] if t["title"] == title)


class TaskPageTest(velmo_e2e.VelmoTestCase):
    def three_tasks(self, **settings):
        self.tasks = [task("Write the report"), task("Call the bank"), task("Plan the week")]
        return self.launch(workspace(tasks=self.tasks, settings=settings))

    def test_adding_tasks_keeps_the_field_for_the_next_one(self):
        app = self.launch(workspace(tasks=[task("Write the report")]))
        app.click("New task", "text")
        app.type("Call the bank\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank"])
        app.type("Plan the week\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank", "Plan the week"])
        app.find("Start task: Plan the week", "push button")
        self.assertEqual(app.text(app.find("New task", "text")), "")
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")

    def test_typing_into_a_title_stores_every_keystroke_and_keeps_the_caret(self):
        app = self.three_tasks()
        app.click(title_editor(app, "Call the bank"))
        app.key("End")
        app.type(" today")
        app.wait_for_state(lambda s: titles(s)[1] == "Call the bank today")
        editor = title_editor(app, "Call the bank today")
        self.assertTrue(app.has_state(editor, pyatspi.STATE_FOCUSED), "the editor keeps the keyboard")
        app.type(" please\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank today please", "Plan the week"])
        self.assertFalse(app.has_state(title_editor(app, "Call the bank today please"), pyatspi.STATE_FOCUSED))

    def test_an_emptied_title_deletes_on_return_and_undo_brings_it_back(self):
        app = self.three_tasks()
        app.click(title_editor(app, "Call the bank"))
        app.key("ctrl+a", "BackSpace", "Return")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Plan the week"])
        app.saw("Task deleted", "label")
        app.click("Undo", "push button")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank", "Plan the week"])
        app.find("Start task: Call the bank", "push button")

    def test_escape_in_an_emptied_title_restores_it_and_keeps_the_panel(self):
        app = self.three_tasks()
        app.click(title_editor(app, "Plan the week"))
        app.key("ctrl+a", "BackSpace", "Escape")
        title_editor(app, "Plan the week")
        self.assertTrue(app.panel_showing(), "Escape belonged to the title, not to the panel")
        self.assertEqual(titles(app.state()), ["Write the report", "Call the bank", "Plan the week"])
        # Nothing is focused any more: the next Escape closes the panel.
        app.key("Escape")
        app.wait_for(lambda: not app.panel_showing(), what="the panel to close")
        self.assertEqual(titles(app.wait_for_state(lambda s: True)), ["Write the report", "Call the bank",
                                                                       "Plan the week"])

    def test_save_and_start_stores_the_estimate_and_starts_the_pinned_task(self):
        # With no pin chosen, the first task is the pinned one.
        app = self.three_tasks()
        first = self.tasks[0]["id"]
        app.click(app.find("Add time estimate", within=row(app, "Write the report")))
        # The minutes field takes the keyboard as the popover opens.
        app.keyboard_in("Estimated time", "text")
        app.find("Save and start", "push button")
        self.assertEqual(app.unnamed_controls(), [], "every control of the popover has a name")
        app.type("45\n")
        state = app.wait_for_state(lambda s: by_title(s, "Write the report").get("estimateMinutes") == 45
                                   and s.get("activeTaskID") == first
                                   and "firstStartedAt" in by_title(s, "Write the report"))
        self.assertEqual(state.get("pinnedTaskID", first), first)
        app.gone("Estimated time", "text")

    def test_an_invalid_estimate_shows_its_error_in_full_and_saves_nothing(self):
        app = self.three_tasks()
        app.click(app.find("Add time estimate", within=row(app, "Plan the week")))
        app.keyboard_in("Estimated time", "text")
        app.type("1.5\n")
        error = app.find("Enter 1–10080 whole minutes, or leave empty.", "label")
        x, y, w, h = app.extents(error)
        self.assertGreaterEqual(h, 2 * 12, "both lines of the error are shown")
        app.screenshot("estimate-error")
        app.key("Escape")
        app.gone("Estimated time", "text")
        self.assertTrue(app.panel_showing(), "Escape closed the popover, not the panel")
        self.assertNotIn("estimateMinutes", by_title(app.state(), "Plan the week"))

    def test_click_to_start_starts_and_pins_the_task(self):
        app = self.three_tasks()
        second = self.tasks[1]["id"]
        app.click("Start task: Call the bank", "push button")
        app.wait_for_state(lambda s: s.get("activeTaskID") == second and s.get("pinnedTaskID") == second)
        app.wait_for(lambda: not app.panel_showing(), what="the panel to go away")

    def test_the_row_menu_moves_and_deletes(self):
        app = self.three_tasks()
        app.right_click("Start task: Plan the week", "push button")
        app.click("Move up", "menu item")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Plan the week", "Call the bank"])
        app.right_click("Start task: Plan the week", "push button")
        app.click("Move up", "menu item")
        app.wait_for_state(lambda s: titles(s) == ["Plan the week", "Write the report", "Call the bank"])
        app.right_click("Start task: Call the bank", "push button")
        self.assertFalse(app.has_state(app.find("Move down", "menu item"), pyatspi.STATE_ENABLED),
                         "the last task cannot move down")
        app.click("Delete", "menu item")
        app.wait_for_state(lambda s: titles(s) == ["Plan the week", "Write the report"])
        app.saw("Task deleted", "label")

    def test_keyboard_moves_keep_the_focus_on_the_moved_row(self):
        app = self.three_tasks()
        app.click(title_editor(app, "Plan the week"))
        app.key("shift+Tab")
        handle = app.find("Start task: Plan the week", "push button")
        app.wait_for(lambda: app.has_state(handle, pyatspi.STATE_FOCUSED), what="the handle to take the focus")
        app.key("alt+Up")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Plan the week", "Call the bank"])
        app.key("alt+Up")
        app.wait_for_state(lambda s: titles(s) == ["Plan the week", "Write the report", "Call the bank"])
        self.assertTrue(app.has_state(app.find("Start task: Plan the week", "push button"), pyatspi.STATE_FOCUSED))
        app.key("alt+Down", "alt+Down")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank", "Plan the week"])
        app.key("ctrl+Return")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank"]
                           and [t["title"] for t in s["completedTasks"]] == ["Plan the week"])


    def test_a_long_list_shows_its_rows_in_screen_order_and_builds_them_as_it_scrolls(self):
        app = self.launch(workspace(tasks=[task(f"Task {i}") for i in range(1, 401)]))
        app.find("Start task: Task 1", "push button")
        self.assertEqual(app.all("Start task: Task 400", "push button", showing=False), [],
                         "rows far below the view are not built")

        def handles():
            return app.all(lambda name: name.startswith("Start task: "), "push button", showing=False)

        def in_screen_order():
            found = handles()
            ys = [app.extents(node)[1] for node in found]
            return ys == sorted(ys)

        # Deleting a row and bringing it back by Undo puts it back in its place in the tree too.
        app.click(title_editor(app, "Task 3"))
        app.key("ctrl+a", "BackSpace", "Return")
        app.wait_for_state(lambda s: "Task 3" not in titles(s))
        app.click("Undo", "push button")
        app.wait_for_state(lambda s: titles(s)[2] == "Task 3")
        app.find("Start task: Task 3", "push button")
        self.assertTrue(in_screen_order(), "the accessibility tree follows the rows on screen")

        # Tab walks down the list past the rows built at first; the rows below are built as the
        # list scrolls to them.
        app.click(title_editor(app, "Task 1"))
        reached = 0
        for _ in range(16):
            app.key(*["Tab"] * 23)
            focused = app.focused()
            name = focused.name if focused is not None else ""
            if name.startswith("Start task: Task "):
                reached = int(name.rsplit(" ", 1)[1])
                if reached >= 45:
                    break
        self.assertGreaterEqual(reached, 45, "Tab walks on down the list")
        self.assertTrue(in_screen_order())

    def test_the_end_of_sixty_thousand_tasks_is_reached_by_keys_and_scroll_bar_and_an_edit_there_is_kept(self):
        tasks = [task(f"Task {i}") for i in range(1, 60_001)]
        app = self.launch(workspace(tasks=tasks))
        last = "Start task: Task 60000"
        app.find("Start task: Task 1", "push button")

        def in_view(name):
            return any(app.visible_part(node) for node in app.all(name, "push button"))

        # From the search field Ctrl+End goes to the end of the list; Ctrl+Home back to its start.
        app.click("Search tasks", "text")
        app.key("ctrl+End")
        app.wait_for(lambda: in_view(last), what="the last task in view")
        app.key("ctrl+Home")
        app.wait_for(lambda: in_view("Start task: Task 1"), what="the first task in view again")

        # From a row's handle, End alone does it; Home goes back.
        app.key("Tab")
        app.wait_for(lambda: getattr(app.focused(), "name", None) == "Start task: Task 1", what="the first handle")
        app.key("End")
        app.wait_for(lambda: in_view(last), what="the last task in view again")
        app.key("Home")
        app.wait_for(lambda: in_view("Start task: Task 1"), what="the first task in view once more")

        # The list's scroll bar stands for the whole list: its slider, dragged to the foot of the
        # bar, brings the last task into view.
        bar = app.find(role="scroll bar")
        self.assertGreater(bar.queryValue().maximumValue, 60_000 * 20, "the scroll bar measures the whole list")
        x, y, w, h = app.extents(bar)
        app.drag((x + w // 2, y + 6), (x + w // 2, y + h - 2))
        app.wait_for(lambda: in_view(last), what="the last task in view after the drag")

        app.click(title_editor(app, "Task 60000"))
        app.key("End")
        app.type(" done")
        app.wait_for(lambda: app.text(title_editor(app, "Task 60000 done")) == "Task 60000 done",
                     what="the edited title")
        app.stop()
        with open(app.state_path, encoding="utf-8") as f:
            saved = json.load(f)
        expected = [t["title"] for t in tasks]
        expected[-1] += " done"
        self.assertEqual(titles(saved), expected, "every task is kept, with the edit")

    def test_a_running_timer_leaves_the_title_editor_and_the_popover_alone(self):
        app = self.three_tasks()
        second = self.tasks[1]["id"]
        app.click("Start task: Call the bank", "push button")
        app.wait_for_state(lambda s: s.get("activeTaskID") == second)
        app.reopen()

        def banked():
            return by_title(app.state(), "Call the bank")["accumulatedTime"]

        # An edit open across the timer's checkpoint save keeps its caret and its text.
        app.click(title_editor(app, "Write the report"))
        app.key("End")
        app.type(" draft")
        before = banked()
        app.wait_for(lambda: banked() > before, what="a checkpoint save of the running task")
        app.type(" two\n")
        app.wait_for_state(lambda s: titles(s)[0] == "Write the report draft two")

        # The estimate popover stays open across a checkpoint.
        app.click(app.find("Add time estimate", within=row(app, "Plan the week")))
        app.find("Estimated time", "text")
        before = banked()
        app.wait_for(lambda: banked() > before, what="another checkpoint save")
        app.type("30\n")
        app.wait_for_state(lambda s: by_title(s, "Plan the week").get("estimateMinutes") == 30)

        # Completing another task while the timer runs.
        target = row(app, "Write the report draft two")
        app.move_to(*app.center(target))
        app.click("Complete task: Write the report draft two", "push button")
        state = app.wait_for_state(lambda s: titles(s) == ["Call the bank", "Plan the week"])
        self.assertEqual(state.get("activeTaskID"), second, "the running task goes on")


if __name__ == "__main__":
    velmo_e2e.main()
