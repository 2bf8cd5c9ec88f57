"""The Completed tasks page: entries, time correction and the way back to the list."""

import velmo_e2e
from velmo_e2e import completed_task, task, titles, workspace


class HistoryPageTest(velmo_e2e.VelmoTestCase):
    def test_correcting_a_time_and_returning_a_task(self):
        done = completed_task("Book the flights", minutes=25)
        app = self.launch(workspace(tasks=[task("Write the report")], completed=[done, completed_task("Pay rent")]))
        app.click("Completed tasks", "push button")
        app.click("Book the flights", "check box")
        app.find("Time focused", "label")
        self.assertEqual(app.unnamed_controls(), [])
        app.screenshot("history")

        app.click("Edit time", "push button")
        field = app.find("Time focused", "text")
        self.assertEqual(app.text(field), "25.00")
        app.keyboard_in(field)
        app.key("ctrl+a")
        app.type("12,5\n")
        state = app.wait_for_state(
            lambda s: s["completedTasks"][0]["completions"][0]["duration"] == 750)
        self.assertEqual(state["completedTasks"][0]["title"], "Book the flights")
        app.find("12m 30s", "label")

        app.click(app.all("Return to Tasks", "push button")[0])
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Book the flights"]
                           and [t["title"] for t in s["completedTasks"]] == ["Pay rent"])
        app.gone("Book the flights", "check box")
        app.click("Return to Tasks", "push button")
        app.wait_for_state(lambda s: s["completedTasks"] == [])
        app.find("Completed tasks will appear here.", "label")


if __name__ == "__main__":
    velmo_e2e.main()
