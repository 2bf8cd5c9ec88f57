"""Search everything (Ctrl+F): the sheet over the dashboard, typed into at once."""

import pyatspi

import velmo_e2e
from velmo_e2e import completed_task, task, titles, workspace

FIELD = "Search tasks, notes and clipboard"


class SearchSheetTest(velmo_e2e.VelmoTestCase):
    def workspace_to_search(self, **settings):
        return self.launch(workspace(tasks=[task("Write the report"), task("Call the bank")],
                                     completed=[completed_task("Book the flights")], settings=settings))

    @staticmethod
    def search(app, query, expected):
        """Ctrl+F, then the query typed straight away; waits for the result `expected`."""
        app.key("ctrl+f")
        field = app.find(FIELD, "text")
        app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what="the search field to take the keys")
        app.type(query)
        return app.find(expected, "push button", within=app.find("Search everything"))

    def test_ctrl_f_then_typing_and_return_filters_the_task_list(self):
        app = self.workspace_to_search()
        self.search(app, "bank", "Call the bank")
        app.screenshot("sheet")
        self.assertEqual(app.unnamed_controls(), [], "every control of the sheet has a name")
        app.key("Return")
        app.gone(FIELD, "text")
        app.wait_for_state(lambda s: s["workspace"].get("taskSearch") == "bank")
        self.assertEqual(app.text(app.find("Search tasks", "text")), "bank")
        app.gone("Start task: Write the report", "push button")
        app.find("Start task: Call the bank", "push button")

    def test_escape_closes_only_the_sheet_and_the_next_one_starts_empty(self):
        app = self.workspace_to_search()
        self.search(app, "flights", "Book the flights")
        app.key("Escape")
        app.gone(FIELD, "text")
        self.assertTrue(app.panel_showing(), "Escape closed the sheet, not the panel")
        app.key("ctrl+f")
        self.assertEqual(app.text(app.find(FIELD, "text")), "")
        app.find("Type to search your workspace.", "label")
        # Escape closes the empty sheet, and the next one the panel.
        app.key("Escape", "Escape")
        app.wait_for(lambda: not app.panel_showing(), what="the panel to close")
        app.reopen()
        self.assertEqual(app.all(FIELD, "text"), [])

    def test_a_completed_task_result_opens_the_history_filtered(self):
        app = self.workspace_to_search()
        app.click(self.search(app, "flights", "Book the flights"))
        app.gone(FIELD, "text")
        self.assertEqual(app.text(app.find("Search completed tasks", "text")), "flights")
        app.wait_for_state(lambda s: s["workspace"].get("historySearch") == "flights")
        self.assertEqual(titles(app.state()), ["Write the report", "Call the bank"])

    def test_the_sheet_in_the_desktop_colours(self):
        # The glass backdrop keeps the desktop's palette: the sheet is drawn in it as well.
        app = self.workspace_to_search(appBackdrop="glass")
        self.search(app, "report", "Write the report")
        app.screenshot("sheet-desktop-colours")


if __name__ == "__main__":
    velmo_e2e.main()
