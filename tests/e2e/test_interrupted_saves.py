"""A deletion or a Studio save cut short by a kill, as a user meets it the next day: a take
recorded earlier (with its Studio project) is being moved to the Trash, or a Studio save of it
is being committed, when the process dies by SIGKILL (`velmo-interrupted-save` runs the real
controller and kills itself right after the first move into the staging folder, or right after
the new render is moved into place). The user starts Velmo on the same data folder, opens
Recordings and quits: the take, every one of its files and its library entry are as they were,
no staging or commit folder is left, and the page shows no error. A commit folder whose journal
cannot be trusted is left alone instead, and the page's status line says where it is."""

import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import types
import uuid

import velmo_e2e
from velmo_e2e import workspace

RECOVERY = "A Studio save needs recovery before it can be shared. Its original files are kept in "
# Sentences the page would show for a take it could not settle, or lost.
TROUBLE = ("A Studio save needs recovery", "An interrupted local deletion needs recovery", "Couldn’t")


def build_program(variable, *relative):
    """A test program built beside the program under test, unless the environment names it."""
    named = os.environ.get(variable)
    if named:
        return named
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
        os.environ.get("VELMO_EXECUTABLE", "velmo")))))
    return os.path.join(build, "tests", *relative)


TAKE_MAKER = build_program("VELMO_TAKE_MAKER", "velmo-take-maker")
INTERRUPTED_SAVE = build_program("VELMO_INTERRUPTED_SAVE", "velmo-interrupted-save")


def digests(folder):
    """SHA-256 of every file under the folder but the library file, by relative path; a link
    or FIFO by what it is, never by what it points to."""
    found = {}
    for root, folders, names in os.walk(folder):
        for name in names + [f for f in folders if os.path.islink(os.path.join(root, f))]:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if relative == "recordings.json":
                continue
            if os.path.islink(path):
                found[relative] = "link to " + os.readlink(path)
            elif not os.path.isfile(path):
                found[relative] = "special"
            else:
                with open(path, "rb") as f:
                    found[relative] = hashlib.sha256(f.read()).hexdigest()
    return found


def library(folder):
    with open(os.path.join(folder, "recordings.json"), encoding="utf-8") as f:
        return json.load(f)


class InterruptedSavesTest(velmo_e2e.VelmoTestCase):
    def make_take(self, app):
        """A kept take of three seconds in the data folder's recordings: its capture movie (by
        the take writer, killed as it wrote), its entry and a complete Studio project whose
        screen source is the same movie."""
        folder = os.path.join(app.data, "recordings")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        take = str(uuid.uuid4()).upper()
        capture = os.path.join(folder, f"{take}.capture.mov")
        made = subprocess.run([TAKE_MAKER, capture, "3"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertTrue(os.path.getsize(capture) > 0, made.stdout.decode(errors="replace"))
        duration = float(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", capture],
            check=True, stdout=subprocess.PIPE, text=True).stdout.strip())
        entry = {"id": take, "title": "Quarterly walkthrough", "createdAt": 787_000_000.5, "duration": duration,
                 "filename": f"{take}.capture.mov", "isRecoverable": False, "effectsAppliedAfterRecording": True}
        with open(os.path.join(folder, "recordings.json"), "w", encoding="utf-8") as f:
            json.dump([entry], f)
        os.chmod(os.path.join(folder, "recordings.json"), 0o600)
        self.helper(folder, take, "project")
        studio = os.path.join(folder, f"{take}.studio")
        with open(capture, "rb") as source, open(os.path.join(studio, "screen.mov"), "wb") as copy:
            copy.write(source.read())
        return folder, take

    def helper(self, folder, take, *mode, killed=False):
        run = subprocess.run([INTERRUPTED_SAVE, folder, take, *mode], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=velmo_e2e.TIMEOUT * 3)
        if killed:
            self.assertEqual(run.returncode, -9, f"the helper was to die by SIGKILL: {run.stdout.decode()}")
        else:
            self.assertEqual(run.returncode, 0, run.stdout.decode())

    def start_on(self, first):
        """Velmo on the data folder an earlier (unstarted) run prepared."""
        app = velmo_e2e.VelmoApp(None, {}, (), artifacts=first.artifacts, isolated=True, folder=first.folder)
        self.addCleanup(self._finish, app)
        return app

    def prepared_folder(self):
        """A data folder with its workspace (and the artifacts' folder), for a run of Velmo
        that comes later."""
        folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        data = os.path.join(folder, "data")
        os.makedirs(data, mode=0o700)
        with open(os.path.join(data, "state.json"), "w", encoding="utf-8") as f:
            json.dump(workspace(), f)
        os.chmod(os.path.join(data, "state.json"), 0o600)
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        shutil.rmtree(artifacts, ignore_errors=True)
        os.makedirs(artifacts)
        return types.SimpleNamespace(folder=folder, data=data, artifacts=artifacts)

    def open_recordings(self, app):
        app.click("Recordings", "push button")
        app.find("New recording", "push button")

    def page_trouble(self, app):
        return [node.name for node in app.all(role="label")
                if node.name and any(node.name.startswith(sentence) for sentence in TROUBLE)]

    def leftovers(self, folder):
        return sorted(name for name in os.listdir(folder)
                      if name.startswith(("Velmo recording - ", ".trash-", ".studio-commit-", "."))
                      and name != "recordings.json")

    def check_settled(self, mode):
        first = self.prepared_folder()
        folder, take = self.make_take(first)
        before_files, before_entries = digests(folder), library(folder)
        if mode == "commit":
            render = os.path.join(first.folder, "render.mp4")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x400:rate=30", "-t", "2",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", render], check=True)
            self.helper(folder, take, "commit", render, killed=True)
            # The journal is written and the new render stands where the MP4 goes.
            self.assertTrue(os.path.isdir(os.path.join(folder, f".studio-commit-{take}")))
            self.assertTrue(os.path.isfile(os.path.join(folder, f"{take}.mp4")))
        else:
            self.helper(folder, take, "trash", killed=True)
            staging = [name for name in os.listdir(folder) if name.startswith("Velmo recording - ")]
            self.assertEqual(len(staging), 1)
            self.assertEqual(os.listdir(os.path.join(folder, staging[0])), [f"{take}.capture.mov"])

        app = self.start_on(first)
        self.open_recordings(app)
        # Opening the page reads the library, which settles what the kill left.
        app.wait_for(lambda: not self.leftovers(folder), what="the interrupted work settled")
        self.settle(app)
        self.assertEqual(self.page_trouble(app), [])
        app.screenshot(f"after-{mode}")
        app.stop()
        self.assertEqual(digests(folder), before_files)
        self.assertEqual(library(folder), before_entries)
        self.assertEqual(self.leftovers(folder), [])

    def test_a_trash_killed_after_its_first_move_is_undone_at_the_next_start(self):
        self.check_settled("trash")

    def test_a_studio_save_killed_after_the_render_moved_in_is_undone_at_the_next_start(self):
        self.check_settled("commit")

    def test_a_commit_journal_that_cannot_be_trusted_is_kept_and_named_on_the_page(self):
        first = self.prepared_folder()
        folder, take = self.make_take(first)
        entry = library(folder)[0]
        commit = os.path.join(folder, f".studio-commit-{take}")
        os.mkdir(commit, 0o700)
        with open(os.path.join(folder, f"{take}.studio", "project.json"), "rb") as f:
            project = f.read()
        with open(os.path.join(commit, "previous-project.json"), "wb") as f:
            f.write(project)
        journal = {"before": entry, "after": {**entry, "filename": "x.mov", "uploadVersionID": str(uuid.uuid4()).upper()},
                   "hadDestination": False, "baselineDigest": hashlib.sha256(project).hexdigest()}
        with open(os.path.join(commit, "journal.json"), "w", encoding="utf-8") as f:
            json.dump(journal, f)
        before_files = digests(folder)

        app = self.start_on(first)
        self.open_recordings(app)
        status = app.find(RECOVERY + commit, "label", timeout=velmo_e2e.TIMEOUT * 2)
        self.assertTrue(app.visible_part(status))
        app.screenshot("journal-kept")
        app.stop()
        # Nothing was touched: the folder stays for the next start.
        self.assertEqual(digests(folder), before_files)
        self.assertEqual(library(folder), [entry])


if __name__ == "__main__":
    velmo_e2e.main()
