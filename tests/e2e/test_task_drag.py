"""Reordering tasks by dragging their number, as a user does with the pointer."""

import velmo_e2e
from velmo_e2e import task, titles, workspace


class TaskDragTest(velmo_e2e.VelmoTestCase):
    def five_tasks(self):
        return self.launch(workspace(tasks=[task(t) for t in ("Alpha", "Bravo", "Charlie", "Delta", "Echo")]))

    def test_a_drop_reorders_and_saves(self):
        app = self.five_tasks()
        app.drag("Start task: Alpha", app.find("Start task: Delta", "push button").parent, role="push button")
        app.wait_for_state(lambda s: titles(s) == ["Bravo", "Charlie", "Delta", "Alpha", "Echo"])
        app.drag("Start task: Echo", app.find("Start task: Bravo", "push button").parent, role="push button")
        app.wait_for_state(lambda s: titles(s) == ["Echo", "Bravo", "Charlie", "Delta", "Alpha"])
        # The rows follow the new order on screen.
        ys = [app.extents(app.find(f"Start task: {t}", "push button"))[1]
              for t in ("Echo", "Bravo", "Charlie", "Delta", "Alpha")]
        self.assertEqual(ys, sorted(ys))

    def test_escape_cancels_a_drag_and_keeps_the_panel(self):
        for notch, editing in ((None, False), ("200x32", True), (None, True)):
            with self.subTest(notch=notch, editing=editing):
                self.escape_during_a_drag(notch, editing)

    def escape_during_a_drag(self, notch, editing):
        app = self.launch(workspace(tasks=[task(t) for t in ("Alpha", "Bravo", "Charlie", "Delta", "Echo")]),
                          env={"VELMO_NOTCH": notch} if notch else None)
        if editing:
            # The keyboard in a title editor before the drag, as after fixing a typo.
            app.click(app.find("Edit task", "text", text="Charlie"))
        app.drag("Start task: Bravo", app.find("Start task: Echo", "push button").parent, role="push button",
                 release=False)
        app.screenshot("dragging")
        app.key("Escape")
        app.release()
        state = app.wait_for_state(lambda s: True)
        self.assertEqual(titles(state), ["Alpha", "Bravo", "Charlie", "Delta", "Echo"])
        self.assertTrue(app.panel_showing(), "Escape ended the drag, not the panel")
        self.assertFalse(state.get("activeTaskID"), "the release after Escape does not start the task")
        # The next case starts its own program on a clear screen.
        app.stop()

    def test_a_release_away_from_the_list_cancels(self):
        app = self.five_tasks()
        app.drag("Start task: Alpha", (5, 1070), role="push button")
        state = app.wait_for_state(lambda s: True)
        self.assertEqual(titles(state), ["Alpha", "Bravo", "Charlie", "Delta", "Echo"])


if __name__ == "__main__":
    velmo_e2e.main()
