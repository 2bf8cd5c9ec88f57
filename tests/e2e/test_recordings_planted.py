"""Homes a user may have, planted before Velmo starts: two real takes, "Take X" and "Take Y"
(recovery copies with share fields, X with a complete Studio project whose screen source is its
own movie), and a canary movie outside the data folder. What must hold on each:

- an entry Velmo cannot use ("../<id>" as its id) beside Y hides only itself: Y is listed, the
  page names the take that needs attention with its folder, and a take added afterwards (a
  capture found at the next start) is written into the library beside Y and the bad entry,
  which stays on disk as it was;
- X's Studio screen source a link to the canary: Edit Studio names X and its folder and reads
  nothing through the link; no MP4 is made, nothing of X changes and the canary is untouched;
- the same source a FIFO: Edit Studio answers within 20 s, and SIGTERM ends Velmo within 3 s;
- two entries with one id: each is listed once or set aside, and trashing the listed one sends
  only its own files to the Trash;
- a Trash that refuses (the Trash folder a plain file, or its "files" a plain file): started in
  an empty working folder, the page shows, the deletion is refused with a sentence saying so,
  the take stays listed with its title and share fields, and nothing lands in the working
  folder."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import types
import uuid

import velmo_e2e
from velmo_e2e import workspace
from test_interrupted_saves import INTERRUPTED_SAVE, TAKE_MAKER, digests, library

SET_ASIDE = " needs attention: Velmo couldn’t use its entry in the recording library"
REFUSED_FILE = " needs attention: one of its files isn’t a file Velmo made"
TRASH_REFUSED = "The Trash refused “Take X”, so it was not deleted."


class PlantedHomesTest(velmo_e2e.VelmoTestCase):

    @classmethod
    def setUpClass(cls):
        # One real capture of three seconds, copied for every take: the take writer killed as
        # it wrote, as a crash leaves one.
        cls.template_folder = tempfile.mkdtemp(prefix="velmo-planted-")
        cls.template = os.path.join(cls.template_folder, "take.capture.mov")
        made = subprocess.run([TAKE_MAKER, cls.template, "3"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=velmo_e2e.TIMEOUT * 4)
        assert os.path.getsize(cls.template) > 0, made.stdout.decode(errors="replace")
        cls.duration = float(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", cls.template],
            check=True, stdout=subprocess.PIPE, text=True).stdout.strip())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.template_folder, ignore_errors=True)

    # ---- Planting

    def home(self, titles=("Take X", "Take Y"), studio=("Take X",)):
        """A data folder with its workspace and the takes, each a recovery copy with share
        fields, the ones named in `studio` with a complete Studio project whose screen source
        is a copy of the take's movie; a canary movie beside the data folder."""
        folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        data = os.path.join(folder, "data")
        recordings = os.path.join(data, "recordings")
        os.makedirs(recordings, mode=0o700)
        with open(os.path.join(data, "state.json"), "w", encoding="utf-8") as f:
            json.dump(workspace(), f)
        os.chmod(os.path.join(data, "state.json"), 0o600)
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        shutil.rmtree(artifacts, ignore_errors=True)
        os.makedirs(artifacts)
        canary = os.path.join(folder, "canary.mov")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x200:rate=30", "-t", "2",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", canary], check=True)
        takes = {}
        for index, title in enumerate(titles):
            take = str(uuid.uuid4()).upper()
            shutil.copyfile(self.template, os.path.join(recordings, f"{take}.capture.mov"))
            takes[title] = {"id": take, "title": title, "createdAt": 787_000_000.5 + index,
                            "duration": self.duration, "filename": f"{take}.capture.mov", "isRecoverable": True,
                            "uploadVersionID": take, "sharedRecordingID": take,
                            "localShareURL": f"https://velmo.example/watch/{index}",
                            "localShareExpiry": "2030-01-01T00:00:00Z", "effectsAppliedAfterRecording": True}
        self.write_library(recordings, list(takes.values()))
        for title in studio:
            take = takes[title]["id"]
            run = subprocess.run([INTERRUPTED_SAVE, recordings, take, "project"], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=velmo_e2e.TIMEOUT * 3)
            self.assertEqual(run.returncode, 0, run.stdout.decode(errors="replace"))
            shutil.copyfile(self.template, os.path.join(recordings, f"{take}.studio", "screen.mov"))
        return types.SimpleNamespace(folder=folder, data=data, recordings=recordings, artifacts=artifacts,
                                     canary=canary, takes=takes)

    @staticmethod
    def write_library(recordings, entries):
        path = os.path.join(recordings, "recordings.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(entries, f)
        os.chmod(path, 0o600)

    def start(self, home, cwd=None):
        """Velmo on the planted home, started in `cwd` when given (its working folder)."""
        before = os.getcwd()
        if cwd:
            os.chdir(cwd)
        try:
            app = velmo_e2e.VelmoApp(None, {}, (), artifacts=home.artifacts, isolated=True, folder=home.folder)
        finally:
            os.chdir(before)
        app.owns_folder = False
        self.addCleanup(self._finish, app)
        return app

    def open_recordings(self, app, timeout=velmo_e2e.TIMEOUT):
        if not app.panel_showing():
            app.reopen()
        app.click("Recordings", "push button")
        app.find("New recording", "push button", timeout=timeout)

    @staticmethod
    def status(app, start):
        """The page's sentence that starts so, with the folder line it carries."""
        node = app.find(lambda name: (name or "").startswith(start), "label", timeout=velmo_e2e.TIMEOUT)
        return node.name

    def check_sentence(self, shown, folder):
        """A sentence without a path, then on a line of its own the folder with the files."""
        sentence, _, line = shown.partition("\n")
        self.assertNotIn("/", sentence, shown)
        self.assertEqual(line, folder, shown)

    def discard(self, app):
        """Confirms the question the options' "Discard recovery copy…" asks inside the panel, by
        a click on "Move recovery files to Trash" where its extents say it is; the panel stays."""
        app.click_in_sheet("Discard this recovery copy?", "Move recovery files to Trash", "push button")
        self.settle(app)
        self.assertTrue(app.panel_showing())

    def rows(self, app, title):
        return [node for node in app.all(title, "label")]

    # ---- The library's entries

    def test_a_bad_entry_hides_only_itself_and_a_later_take_keeps_it(self):
        home = self.home()
        x, y = home.takes["Take X"], home.takes["Take Y"]
        bad = {**x, "id": "../" + x["id"]}
        self.write_library(home.recordings, [bad, y])
        files = digests(home.recordings)

        app = self.start(home)
        self.open_recordings(app)
        app.find("Take Y", "label")
        self.check_sentence(self.status(app, "“Take X”" + SET_ASIDE), home.recordings)
        self.assertEqual(self.rows(app, "Take X"), [])
        app.screenshot("bad-entry")

        # A take added since (a capture the next start finds): the library is written with it,
        # Y and the bad entry as it was.
        app.stop()
        added = str(uuid.uuid4()).upper()
        shutil.copyfile(self.template, os.path.join(home.recordings, f"{added}.capture.mov"))
        again = self.start(home)
        self.open_recordings(again)
        again.find("Recovered recording", "label")
        again.find("Take Y", "label")
        self.status(again, "“Take X”" + SET_ASIDE)
        written = library(home.recordings)
        self.assertEqual([entry["id"] for entry in written].count(added), 1, written)
        self.assertIn(y, written)
        self.assertIn(bad, written)
        again.stop()
        # Nothing of X or Y moved.
        for name, digest in files.items():
            self.assertEqual(digests(home.recordings).get(name), digest, name)

    def test_an_id_listed_twice_lists_each_take_once_and_trashes_only_the_chosen_files(self):
        home = self.home(titles=("Take X", "Take Y", "Take Z"), studio=("Take X", "Take Y"))
        x, y, z = (home.takes[title] for title in ("Take X", "Take Y", "Take Z"))
        twin = {**y, "id": x["id"]}
        self.write_library(home.recordings, [x, twin, z])
        y_files = {name: digest for name, digest in digests(home.recordings).items() if name.startswith(y["id"])}
        self.assertTrue(y_files)

        app = self.start(home)
        self.open_recordings(app)
        app.find("Take Z", "label")
        self.assertEqual(len(self.rows(app, "Take X")), 1)
        self.assertEqual(len(self.rows(app, "Take Z")), 1)
        self.assertEqual(self.rows(app, "Take Y"), [])
        self.status(app, "“Take Y”" + SET_ASIDE)

        # Trashing X takes X's files only; Y's stay where they were, and its entry is kept.
        app.click("Options for Take X")
        app.click("Discard recovery copy…", "menu item")
        self.discard(app)
        app.gone("Take X", "label")
        self.assertEqual(len(self.rows(app, "Take Z")), 1)
        trashed = [os.path.relpath(os.path.join(root, name), os.path.join(home.folder, "Trash", "files"))
                   for root, _, names in os.walk(os.path.join(home.folder, "Trash", "files")) for name in names]
        self.assertTrue(any(path.endswith(f"{x['id']}.capture.mov") for path in trashed), trashed)
        self.assertFalse(any(y["id"] in path or z["id"] in path for path in trashed), trashed)
        now = digests(home.recordings)
        for name, digest in y_files.items():
            self.assertEqual(now.get(name), digest, name)
        app.stop()
        self.assertEqual(library(home.recordings), [z, twin])

    # ---- The Studio's sources

    def edit_studio_refused(self, home, plant):
        x = home.takes["Take X"]
        studio = os.path.join(home.recordings, f"{x['id']}.studio")
        plant(os.path.join(studio, "screen.mov"))
        files = digests(home.recordings)
        with open(home.canary, "rb") as f:
            canary = f.read()

        app = self.start(home)
        self.open_recordings(app)
        app.find("Take X", "label")
        started = time.monotonic()
        app.click("Edit Studio", "push button")
        shown = self.status(app, "Couldn’t open Studio. “Take X”" + REFUSED_FILE)
        self.assertLess(time.monotonic() - started, 20, "Edit Studio took too long to answer")
        self.check_sentence(shown, studio)
        self.assertEqual(app.all("Studio editor"), [])
        app.find("Take X", "label")
        app.screenshot("studio-refused")
        # Nothing was made or changed: no MP4, X's files and entry as they were, the canary
        # untouched.
        self.assertEqual(digests(home.recordings), files)
        self.assertFalse(os.path.exists(os.path.join(home.recordings, f"{x['id']}.mp4")))
        self.assertIn(x, library(home.recordings))
        with open(home.canary, "rb") as f:
            self.assertEqual(f.read(), canary)
        return app

    def test_a_linked_studio_source_is_never_read_into_the_take(self):
        home = self.home()

        def link(path):
            os.remove(path)
            os.symlink(home.canary, path)

        app = self.edit_studio_refused(home, link)
        app.stop()

    def test_a_fifo_studio_source_answers_and_sigterm_still_ends_velmo(self):
        home = self.home()

        def fifo(path):
            os.remove(path)
            os.mkfifo(path, 0o600)

        app = self.edit_studio_refused(home, fifo)
        app.process.send_signal(signal.SIGTERM)
        started = time.monotonic()
        try:
            app.process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.fail(f"velmo still ran 3 s after SIGTERM:\n{app.output()[-4000:]}")
        self.assertLess(time.monotonic() - started, 3)
        app.stop()

    # ---- A Trash that refuses

    def test_a_trash_that_refuses_keeps_the_take_whole_and_writes_nothing_in_the_working_folder(self):
        for case, plant in (("the Trash a plain file", lambda trash: open(trash, "w").close()),
                            ("the Trash's files a plain file",
                             lambda trash: (os.makedirs(trash), open(os.path.join(trash, "files"), "w").close()))):
            with self.subTest(case):
                home = self.home(studio=())
                x = home.takes["Take X"]
                plant(os.path.join(home.folder, "Trash"))
                working = tempfile.mkdtemp(prefix="velmo-cwd-")
                self.addCleanup(shutil.rmtree, working, ignore_errors=True)
                files = digests(home.recordings)

                app = self.start(home, cwd=working)
                self.open_recordings(app, timeout=60)
                app.find("Take X", "label")
                app.click("Options for Take X")
                app.click("Discard recovery copy…", "menu item")
                self.discard(app)
                shown = self.status(app, TRASH_REFUSED)
                self.check_sentence(shown, home.recordings)
                app.find("Take X", "label")
                app.screenshot("trash-refused")
                self.assertEqual(os.listdir(working), [])
                self.assertIn(x, library(home.recordings))
                self.assertEqual(digests(home.recordings), files)
                app.stop()
                self.assertEqual(os.listdir(working), [])
                self.assertIn(x, library(home.recordings))


if __name__ == "__main__":
    velmo_e2e.main()
