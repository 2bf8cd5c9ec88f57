"""The Tasks page as a user meets it: the real program, clicks and keys, the saved workspace."""

import velmo_e2e
from velmo_e2e import task, titles, workspace


class TaskPageTest(velmo_e2e.VelmoTestCase):
    def test_adding_tasks_keeps_the_field_for_the_next_one(self):
        app = self.launch(workspace(tasks=[task("Write the report")]))
        app.click("New task", "text")
        app.type("Call the bank\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank"])
        app.type("Plan the week\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank", "Plan the week"])
        app.find("Edit task", "text", text="Plan the week")
        self.assertEqual(app.text(app.find("New task", "text")), "")


if __name__ == "__main__":
    velmo_e2e.main()
