"""SIGTERM and SIGINT on a large workspace, at any moment: while it loads, as soon as the first
window shows, and right after an edit that is not yet saved. Velmo ends cleanly every time,
the state file stays whole and holds every task, and an edit that reached Velmo is saved on
the way out."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

import velmo_e2e
from velmo_e2e import task, titles, workspace

TASKS = 400
NOTES = 120


def large_workspace():
    """About 30 MB: more tasks than the list shows and notes of about 250 KB each, so that
    reading the file takes a noticeable moment."""
    body = "A paragraph of meeting notes with a few details worth keeping. " * 2000
    notes = [{"id": str(uuid.uuid4()).upper(), "title": f"Notes {i}", "body": body,
              "createdAt": 1_700_000_000 + i, "modifiedAt": 1_700_000_000 + i} for i in range(NOTES)]
    tasks = [task(f"Follow up on the planning document, part {i}") for i in range(TASKS)]
    return workspace(tasks=tasks, notes=notes)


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
        self.assertEqual(len(saved["notes"]), NOTES)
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
