"""A take the computer cannot store, and the microphone's meter, as a user meets them on the
Recordings page. With the recordings folder on a full file system, Start recording says at once
that space is needed, to the eye and to a screen reader, and keeps saying it while the setup
card looks at its devices again. With the recordings folder read-only, the countdown runs and a
sentence says the recording file could not be made, and stays. With the camera on and no camera
on this computer, the card says so while its meter still hears the microphone's tone."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
import test_recordings_page
from test_cloud_account import FakeCloud

FREE_SPACE = "Free at least 300 MB on this computer before recording."
CANNOT_WRITE = ("Couldn’t create the recording file. Check that the recordings folder exists and can be "
                "written to.")
NO_CAMERA = "No camera is connected. Turn Camera off or connect one."


class RecordingsStorageTest(test_recordings_page.RecordingSteps):

    def home(self, spoil):
        """A new home whose recordings folder `spoil(folder)` made unusable before Velmo starts;
        gives the home's folder."""
        folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        recordings = os.path.join(folder, "Velmo", "recordings")
        os.makedirs(recordings, mode=0o700)
        spoil(recordings)
        return folder

    def mount(self, *arguments):
        """Mounts as asked (the last argument is where) and says whether the machine let it;
        unmounted when the test ends, after Velmo has."""
        try:
            subprocess.run(["mount", *arguments], check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        except (OSError, subprocess.CalledProcessError):
            return False
        where = arguments[-1]
        self.addCleanup(subprocess.run, ["umount", where], check=False)
        return True

    def start_on(self, folder, env=None):
        """Velmo on the home `folder`, signed in to the fake cloud, on the Recordings page's
        setup card."""
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        shutil.rmtree(artifacts, ignore_errors=True)
        app = velmo_e2e.VelmoApp(workspace(tasks=[task("Write the report")]), {**cloud.env, **(env or {})},
                                 artifacts=artifacts, isolated=False, folder=folder)
        # Stopped before the folder's mount goes (cleanups run last first).
        self.addCleanup(self._finish, app)
        self.sign_in(app, cloud)
        app.key("ctrl+1")
        return app

    @staticmethod
    def announced(app, since, sentence):
        return any(name == sentence for _, name in app._heard[since:])

    def stays(self, app, sentence, seconds=5):
        """The sentence stands on the card for `seconds`, looked at throughout: the card's own
        look at its devices, a moment after a refusal, must not take it away."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            app.find(sentence, "label", timeout=0)
            app.find("Start recording", "push button", timeout=0)
            time.sleep(0.2)

    def test_a_full_recordings_folder_says_space_is_needed_and_keeps_saying_it(self):
        def fill(recordings):
            # A file system of the test's own: nothing shared is filled.
            if not self.mount("-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", recordings):
                raise unittest.SkipTest("this machine refuses the test a file system of its own")
            # Whatever else keeps the file system full is no take of Velmo's.
            with open(os.path.join(recordings, ".occupied"), "wb", buffering=0) as f:
                try:
                    while True:
                        f.write(b"\0" * 65536)
                except OSError:
                    pass
        app = self.start_on(self.home(fill))
        self.set_up_screen_take(app)
        for attempt in range(2):
            heard = len(app._heard)
            app.click("Start recording", "push button")
            app.find(FREE_SPACE, "label", timeout=5)
            app.wait_for(lambda: self.announced(app, heard, FREE_SPACE), timeout=5,
                         what=f"the sentence about space announced after press {attempt + 1}")
            self.stays(app, FREE_SPACE)
        # Nothing was counted down nor written.
        self.assertEqual(app.x_windows("Camera preview"), [])
        self.assertFalse(os.path.exists(os.path.join(app.data, "recordings", "recordings.json")))
        app.screenshot("no-space")

        # A change of the user's choice is a new start: the old sentence goes with it.
        app.click("Microphone", "check box")
        app.gone(FREE_SPACE, "label")

    def test_a_read_only_recordings_folder_says_so_after_the_countdown(self):
        def read_only(recordings):
            if not self.mount("--bind", "-o", "ro", recordings, recordings):
                # Without mounts, a file in the folder's place cannot be written into either.
                os.rmdir(recordings)
                with open(recordings, "w", encoding="utf-8"):
                    pass
        app = self.start_on(self.home(read_only))
        self.set_up_screen_take(app)
        heard = len(app._heard)
        app.click("Start recording", "push button")
        # The countdown runs with the panel away; the sentence is heard when the start fails.
        app.wait_for(lambda: self.announced(app, heard, CANNOT_WRITE), timeout=3 + velmo_e2e.TIMEOUT,
                     what="the sentence about the recording file announced after the countdown")
        if not app.panel_showing():
            app.reopen()
        app.find(CANNOT_WRITE, "label")
        self.stays(app, CANNOT_WRITE)
        app.gone("RECORDING")
        recordings = os.path.join(app.data, "recordings")
        self.assertEqual(os.listdir(recordings) if os.path.isdir(recordings) else [], [])
        app.screenshot("read-only")

    def test_the_meter_hears_the_microphone_while_the_camera_is_missing(self):
        # No synthetic camera: this computer has none. The sound server's microphone plays a tone.
        app = self.start_on(self.home(lambda recordings: None))
        app.click("Recordings", "push button")
        app.click("New recording", "push button")
        camera = app.find("Camera", "check box")
        self.assertTrue(app.has_state(camera, velmo_e2e.pyatspi.STATE_CHECKED))
        meter = app.find("Microphone input level")
        app.wait_for(lambda: meter.description == "Receiving audio", timeout=velmo_e2e.TIMEOUT,
                     what="the meter to hear the tone before the start")
        app.click("Start recording", "push button")
        app.find(NO_CAMERA, "label", timeout=5)
        meter = app.find("Microphone input level")
        app.wait_for(lambda: meter.description == "Receiving audio", timeout=velmo_e2e.TIMEOUT,
                     what="the meter to hear the tone while the camera sentence stands")
        app.find(NO_CAMERA, "label", timeout=0)
        app.screenshot("no-camera-meter")


if __name__ == "__main__":
    velmo_e2e.main()
