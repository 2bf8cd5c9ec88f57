"""SIGTERM and SIGINT on a large workspace, at any moment: while it loads, as soon as the first
window shows (its completed tasks and notes still being read), and right after an edit that is
not yet saved. Velmo ends cleanly every time, the state file stays whole and holds every task
and note, and an edit that reached Velmo is saved on the way out. The history and the search
answer in full as soon as the window shows."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

import pyatspi

import velmo_e2e
from velmo_e2e import completed_task, task, titles, workspace

TASKS = 400
COMPLETED = 20000
NOTES = 120


def large_workspace():
    """About 30 MB: more tasks than the list shows, twenty thousand completed tasks and notes
    of about 250 KB each (the last with a word of its own), so that reading the file takes a
    noticeable moment and the window shows before its completed tasks and notes are read."""
    body = "A paragraph of meeting notes with a few details worth keeping. " * 2000
    notes = [{"id": str(uuid.uuid4()).upper(), "title": f"Notes {i}", "body": body,
              "createdAt": 1_700_000_000 + i, "modifiedAt": 1_700_000_000 + i} for i in range(NOTES)]
    notes[-1]["body"] += "Remember the quetzal feathers."
    tasks = [task(f"Follow up on the planning document, part {i}") for i in range(TASKS)]
    completed = [completed_task(f"Sent the invoice number {i}") for i in range(COMPLETED)]
    return workspace(tasks=tasks, completed=completed, notes=notes)


def catches(pid, sig):
    """Whether the process has a handler for `sig` (its SigCgt mask in /proc)."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return bool(int(line.split()[1], 16) >> (sig - 1) & 1)
    return False


class QuitSignalTest(velmo_e2e.VelmoTestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = large_workspace()
        cls.titles = titles(cls.state)

    def assert_whole(self, path):
        with open(path, encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(titles(saved), self.titles, "every task is still there")
        self.assertEqual(len(saved["completedTasks"]), COMPLETED)
        self.assertEqual(saved["completedTasks"][-1]["title"], f"Sent the invoice number {COMPLETED - 1}")
        self.assertEqual(len(saved["notes"]), NOTES)
        self.assertEqual(saved["notes"][-1]["body"], self.state["notes"][-1]["body"])
        return saved

    def test_a_signal_while_the_workspace_loads_ends_velmo_and_leaves_the_file_whole(self):
        # Several moments of the start-up: reading the file, building the first window.
        for sig, delay in [(signal.SIGTERM, 0), (signal.SIGINT, 0.2), (signal.SIGTERM, 0.6), (signal.SIGTERM, 1.5)]:
            with self.subTest(signal=sig.name, after=delay):
                app_folder = self.enterContext(_Folder())
                process = app_folder.start(self.state)
                # Counted from the moment Velmo handles the signal: before its main runs, the
                # default action ends it, which leaves the files as whole but says nothing.
                deadline = time.monotonic() + velmo_e2e.TIMEOUT
                while not catches(process.pid, signal.SIGTERM):
                    self.assertLess(time.monotonic(), deadline, "Velmo never handled SIGTERM")
                    time.sleep(0.002)
                time.sleep(delay)
                process.send_signal(sig)
                try:
                    process.wait(timeout=velmo_e2e.TIMEOUT)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                    self.fail(f"velmo did not end on {sig.name}:\n{app_folder.output()}")
                self.assertEqual(process.returncode, 0, app_folder.output())
                self.assertIsNone(velmo_e2e.SANITIZER_REPORT.search(app_folder.output()), app_folder.output())
                self.assert_whole(app_folder.state_path)

    def test_a_signal_once_the_window_shows_saves_the_whole_workspace(self):
        app = self.launch(self.state)
        app.stop()
        self.assert_whole(app.state_path)

    def test_a_signal_right_after_an_edit_saves_the_edit(self):
        app = self.launch(self.state)
        editor = app.find("Edit task", "text", text=self.titles[0])
        app.click(editor)
        app.key("End")
        app.type(" today")
        # The store has the title as soon as the editor shows it; its save is still pending.
        app.wait_for(lambda: app.text(editor) == self.titles[0] + " today", what="the edited title")
        app.stop()
        with open(app.state_path, encoding="utf-8") as f:
            saved = json.load(f)
        self.assertEqual(titles(saved), [self.titles[0] + " today", *self.titles[1:]])
        self.assertEqual(len(saved["notes"]), NOTES)
        self.assertEqual(len(saved["completedTasks"]), COMPLETED)

    def test_a_kill_while_an_edit_is_written_leaves_the_file_whole_with_or_without_it(self):
        """The save of an edit is written on a thread of its own while the window goes on
        answering; SIGKILL at any moment of that write leaves the state file whole: as it was
        before the edit, or with it."""
        for delay in (0.0, 0.02, 0.08, 0.3):
            with self.subTest(after=delay):
                app = self.launch(self.state)
                editor = app.find("Edit task", "text", text=self.titles[0])
                app.click(editor)
                app.key("End")
                app.type(" now")
                app.wait_for(lambda: app.text(editor) == self.titles[0] + " now", what="the edited title")
                # The debounced save begins a quarter of a second later: its temporary file
                # shows that the write is under way.
                deadline = time.monotonic() + velmo_e2e.TIMEOUT
                while not any(name.startswith(".state.json.") for name in os.listdir(app.data)):
                    with open(app.state_path, encoding="utf-8") as f:
                        if json.load(f)["tasks"][0]["title"].endswith(" now"):
                            break  # written already
                    self.assertLess(time.monotonic(), deadline, "the edit was never written")
                    time.sleep(0.001)
                time.sleep(delay)
                app.process.kill()
                app.process.wait()
                app.returncode = app.process.returncode
                with open(app.state_path, encoding="utf-8") as f:
                    saved = json.load(f)
                self.assertIn(titles(saved), ([*self.titles], [self.titles[0] + " now", *self.titles[1:]]))
                self.assertEqual(len(saved["completedTasks"]), COMPLETED)
                self.assertEqual(len(saved["notes"]), NOTES)
                self.assertEqual(saved["notes"][-1]["body"], self.state["notes"][-1]["body"])

    def test_history_and_search_answer_in_full_at_once_and_a_signal_then_keeps_everything(self):
        app = self.launch(self.state)
        # At once, while the completed tasks and notes may still be read: asked for, they are
        # there in full.
        app.click("Completed tasks", "push button")
        app.find("Sent the invoice number 0", "check box")
        app.key("ctrl+f")
        field = app.find("Search tasks, notes and clipboard", "text")
        app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what="the search field to take the keys")
        app.type("quetzal")
        app.find(f"Notes {NOTES - 1}", "push button", within=app.find("Search everything"))
        app.stop()
        self.assert_whole(app.state_path)


class _Folder:
    """A data folder and a Velmo started on it directly, without waiting for its window."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.data, mode=0o700)
        self.state_path = os.path.join(self.data, "state.json")
        self.log = open(os.path.join(self.folder, "velmo.log"), "w+", encoding="utf-8")
        self.process = None
        return self

    def start(self, state):
        with open(self.state_path, "w", encoding="utf-8") as f:
            json.dump(state, f)
        os.chmod(self.state_path, 0o600)
        environment = dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)
        environment.update({"XDG_DATA_HOME": self.folder, "XDG_CONFIG_HOME": self.folder,
                            "XDG_CACHE_HOME": os.path.join(self.folder, "cache")})
        self.process = subprocess.Popen(
            [os.environ.get("VELMO_EXECUTABLE", "velmo"), "--data-directory", self.data], env=environment,
            stdout=self.log, stderr=subprocess.STDOUT)
        return self.process

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-6000:]

    def __exit__(self, *error):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


if __name__ == "__main__":
    velmo_e2e.main()
