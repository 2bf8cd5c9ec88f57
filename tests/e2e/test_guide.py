"""The quick start guide as a new user meets it: a fresh data folder, real clicks and keys,
the saved workspace, and a guide that resumes where a quit left it."""

import os
import tempfile

import velmo_e2e
from velmo_e2e import active_window, titles, window_geometry, window_name

COUNTER_STEPS = ["1 of 6", "2 of 6", "3 of 6", "4 of 6", "5 of 6", "6 of 6"]


class GuideTest(velmo_e2e.VelmoTestCase):
    def fresh(self):
        """Velmo on a data folder that holds nothing yet, as after installing it."""
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        app = velmo_e2e.VelmoApp(None, artifacts=artifacts)
        self.addCleanup(self._finish, app)
        return app

    @staticmethod
    def on_step(app, counter):
        app.find(counter, "label")
        return counter

    def test_a_fresh_folder_walks_the_guide_to_a_pinned_first_task(self):
        app = self.fresh()
        app.wait_for(lambda: window_name(active_window()) == "Velmo — Quick start",
                     what="the guide to be the active window")
        self.assertEqual(window_geometry(active_window())[0][2:], (720, 650))
        self.on_step(app, "1 of 6")
        app.find("VELMO", "label")
        app.find("Set up later", "push button")
        app.gone("Back", "push button", timeout=1)
        app.find("Pinned task preview: Your next small step")
        self.assertEqual(app.unnamed_controls(), [], "every control of the welcome step has a name")
        app.screenshot("guide-1-welcome")

        app.click("Continue", "push button")
        self.on_step(app, "2 of 6")
        app.wait_for_state(lambda s: s["settings"]["onboardingStep"] == 1)
        add = app.find("Add and pin", "push button")
        self.assertFalse(app.has_state(add, velmo_e2e.pyatspi.STATE_ENABLED))
        app.click("First task", "text")
        app.type("Write the intro\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the intro"] and s["settings"]["taskPinEnabled"]
                           and s["workspace"].get("taskDraft", "") == "")
        app.find("Added to your real task list. Timing has not started.", "label")
        self.assertEqual(app.text(app.find("First task", "text")), "")
        self.assertEqual(app.unnamed_controls(), [], "every control of the task step has a name")
        app.screenshot("guide-2-tasks")

        for index, counter in enumerate(COUNTER_STEPS[2:5], start=2):
            app.click("Continue", "push button")
            self.on_step(app, counter)
            app.wait_for_state(lambda s, index=index: s["settings"]["onboardingStep"] == index)
            self.assertEqual(app.unnamed_controls(), [], f"every control of step {counter} has a name")
            app.screenshot(f"guide-{index + 1}")
        # The connections step shows the cloud account section; the isolated workspace has no
        # cloud, and the section says so.
        app.find("Account", "push button")
        app.find("Velmo Cloud is being set up. Your work stays on this computer.")

        app.click("Continue", "push button")
        self.on_step(app, "6 of 6")
        app.find("Pinned task preview: Write the intro")
        app.gone("Continue", "push button", timeout=1)
        app.screenshot("guide-6-ready")

        app.click("Open my workspace", "push button")
        app.wait_for_state(lambda s: s["settings"]["onboardingVersion"] == 1 and s["settings"]["onboardingStep"] == 0)
        app.gone("Open my workspace", "push button")
        app.panel_window()
        app.find("Start task: Write the intro", "push button")
        # Pinned beside the notch, where the strip shows it once the dashboard closes.
        self.close_panel(app)
        app.find("Hide pinned task: Write the intro", "push button", within=app.strip())

    def test_quitting_at_the_third_step_resumes_there_with_the_typed_task(self):
        app = self.fresh()
        self.on_step(app, "1 of 6")
        app.click("Continue", "push button")
        self.on_step(app, "2 of 6")
        app.click("First task", "text")
        app.type("Half a thought")
        app.wait_for_state(lambda s: s["workspace"].get("taskDraft") == "Half a thought")
        app.click("Continue", "push button")
        self.on_step(app, "3 of 6")
        app.wait_for_state(lambda s: s["settings"]["onboardingStep"] == 2)

        again = self.relaunch(app)
        again.wait_for(lambda: window_name(active_window()) == "Velmo — Quick start",
                       what="the guide to open again")
        self.on_step(again, "3 of 6")
        again.find("Let the thought out.", "label")
        again.click("Back", "push button")
        self.on_step(again, "2 of 6")
        self.assertEqual(again.text(again.find("First task", "text")), "Half a thought")

        # "Back" to the start, where "Set up later" finishes the guide at once.
        again.click("Back", "push button")
        self.on_step(again, "1 of 6")
        again.click("Set up later", "push button")
        again.wait_for_state(lambda s: s["settings"]["onboardingVersion"] == 1)
        again.panel_window()
        self.assertEqual(again.text(again.find("New task", "text")), "Half a thought")

    def test_return_moves_on_and_a_window_closed_midway_is_not_finished(self):
        app = self.launch(velmo_e2e.workspace(onboarded=False))
        app.wait_for(lambda: window_name(active_window()) == "Velmo — Quick start",
                     what="the guide to be the active window")
        self.on_step(app, "1 of 6")
        app.key("Return")
        self.on_step(app, "2 of 6")
        app.wait_for_state(lambda s: s["settings"]["onboardingStep"] == 1)
        app.key("alt+F4")
        app.gone("2 of 6", "label")
        app.wait_for_state(lambda s: s["settings"]["onboardingVersion"] == 0)
        # Launching Velmo again brings the guide back at the same step.
        app.reopen()
        self.on_step(app, "2 of 6")


if __name__ == "__main__":
    velmo_e2e.main()
