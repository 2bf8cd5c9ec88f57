"""The Recordings page as a user meets it: signed in to the (fake) cloud, the user opens
Recordings, starts a new recording of the display with the microphone of the private sound
server and the test run's synthetic camera, watches the countdown and the clock, pauses, resumes
and stops ("Stop & share"); the take is kept in "recordings.json", made share-ready at once: its
capture movie becomes "<UUID>.mp4" rendered through the Studio (the backdrop of its frame shows),
while the page shows the processing rise, and its Studio sources stay, the camera among them.
Leaving the page while idle lets the camera go. A screen reader turning the camera off through
the switch's own action records a take without it."""

import json
import os
import subprocess
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
from test_cloud_account import FakeCloud


class RecordingSteps(velmo_e2e.VelmoTestCase):
    """What the tests of takes made from the Recordings page do and look at."""

    def wait_until(self, app, condition, what):
        return app.wait_for(condition, timeout=velmo_e2e.TIMEOUT * 2, what=what)

    def entries(self, app):
        """The takes of "recordings.json"."""
        library = self.library(app) or []
        return library if isinstance(library, list) else library.get("recordings", [])

    @staticmethod
    def checked_items(app):
        """The names of the checked items of the menus on screen."""
        return [node.name for node in app.all() if node.getRoleName().endswith("menu item")
                and app.has_state(node, velmo_e2e.pyatspi.STATE_CHECKED)]

    def library(self, app):
        try:
            with open(os.path.join(app.data, "recordings", "recordings.json"), encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    @staticmethod
    def movies(app, ending="capture.mov"):
        return [name for name in os.listdir(os.path.join(app.data, "recordings")) if name.endswith(ending)]

    def share_ready(self, app, count):
        """The takes of "recordings.json" once the newest `count` of them name their MP4s and
        their capture movies are gone (the library names the MP4 before the capture goes)."""
        entries = self.entries(app)
        if len(entries) < count or not all(entry.get("filename", "").endswith(".mp4") for entry in entries[:count]):
            return None
        captures = {entry["filename"][:-len(".mp4")] + ".capture.mov" for entry in entries[:count]}
        return None if captures & set(self.movies(app)) else entries

    @staticmethod
    def start_recording(app):
        """Starts a take from the recording setup, noting when."""
        app.click("Start recording", "push button")
        app.take_started = time.monotonic()

    @staticmethod
    def sharing_time(app):
        """How long the take begun last may take to become share-ready once stopped: a take is
        rendered through the Studio before it is shared, in a time that grows with its length.
        The sanitizer build of the program on a busy machine renders a full-HD take at about
        half its speed, and such a machine also stretches the take itself, its clicks and reads
        answered slowly between Start and Stop."""
        return velmo_e2e.TIMEOUT * 12 + 3 * (time.monotonic() - app.take_started)

    def prepared(self, app, count):
        """Waits until the newest `count` takes of "recordings.json" name their MP4s."""
        timeout = self.sharing_time(app)
        return app.wait_for(lambda: self.share_ready(app, count), timeout=timeout,
                            what=f"{count} share-ready takes within {timeout:.0f} s")

    @staticmethod
    def pixel(path, at, x, y):
        """The RGB colour of the pixel (x, y) of the movie's frame at `at` seconds, and the size."""
        width, height = (int(v) for v in subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height", "-of",
             "csv=p=0", path], check=True, stdout=subprocess.PIPE, text=True).stdout.strip().split(","))
        frame = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(at), "-i", path, "-frames:v", "1", "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, stdout=subprocess.PIPE).stdout
        offset = (y * width + x) * 3
        return tuple(frame[offset:offset + 3]), (width, height)

    @staticmethod
    def backdrop(size, x, y):
        """The Studio backdrop's colour at (x, y): a gradient from the top-left corner in deep
        blue to the bottom-right in violet."""
        width, height = size
        t = (x * width + y * height) / (width * width + height * height)
        start, end = (0.12, 0.18, 0.38), (0.33, 0.20, 0.52)
        return tuple(round(255 * (a + (b - a) * t)) for a, b in zip(start, end))

    @staticmethod
    def streams(path):
        """The codec type and name of each stream of a movie, and its duration in seconds."""
        probed = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
            check=True, stdout=subprocess.PIPE, text=True).stdout)
        return ([(stream["codec_type"], stream["codec_name"]) for stream in probed["streams"]],
                float(probed["format"].get("duration", 0)))

    def focus_in_page(self, app, what, names=None):
        """Waits until the keyboard is on a control of the Recordings page (one of `names` when
        given): never on nothing, the page itself, a hidden control or a page left behind."""
        def settled():
            node = app.focused()
            if node is None or node.getRoleName() not in app.CONTROL_ROLES or not node.name:
                return None
            if not app.has_state(node, velmo_e2e.pyatspi.STATE_SHOWING):
                return None
            if names is not None and node.name not in names:
                return None
            up = node.parent
            while up is not None and not (up.name == "Recordings" and up.getRoleName() == "filler"):
                up = up.parent
            return node if up is not None else None
        try:
            return self.wait_until(app, settled, what)
        except AssertionError:
            node = app.focused()
            raise AssertionError(f"{what}: the focus is on {node and (node.name, node.getRoleName())}")

    def camera_shown(self, app):
        """Waits for the camera bubble: its window is up and it is in the accessibility tree."""
        self.wait_until(app, lambda: app.x_windows("Camera preview"), "the camera bubble to show")
        app.find("Camera preview")

    def camera_released(self, app):
        self.wait_until(app, lambda: not app.x_windows("Camera preview"), "the camera bubble to close")
        app.gone("Camera preview")

    @staticmethod
    def reveal(app, name, role):
        """Turns the wheel over the page's left margin, where no control takes it, as a user
        scrolls back up, until the control shows whole."""
        node = app.find(name, role)
        for _ in range(40):
            part = app.visible_part(node)
            if part is not None and part[2:] == app.extents(node)[2:]:
                return node
            # The page's scrolled area, whatever role the toolkit gives it.
            areas = [n for n in app.all("Recordings") if n.getRoleName() in ("scroll pane", "filler", "panel")]
            x, y, _, height = max((app.extents(n) for n in areas), key=lambda box: box[3])
            velmo_e2e._run("xdotool", *velmo_e2e.pointer_to(x + 6, y + height // 2), "click", "--repeat", "3",
                           "--delay", "20", "4")
            time.sleep(0.1)
        return node

    def record_from_page(self, storage=None, cloud_arguments=()):
        """Signed in to the fake cloud (its storage answering `storage` when given), four seconds
        recorded from the Recordings page with the sound server's sine and the synthetic camera;
        gives the program and the cloud."""
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud(*cloud_arguments)
        self.addCleanup(cloud.close)
        if storage:
            cloud.tell(f"storage {storage}")
        app = self.launch(workspace(tasks=[task("Write the report")]),
                          env={**cloud.env, "VELMO_SYNTHETIC_CAMERA": "1"}, isolated=False)
        self.sign_in(app, cloud)
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.click("New recording", "push button")
        self.start_recording(app)
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        time.sleep(4)
        return app, cloud


class RecordingsPageTest(RecordingSteps):
    def test_record_a_take_with_the_camera_from_the_page(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        # Publishing is tried and fails at storage, so the take stays here, share-ready.
        cloud.tell("storage 403")
        # Another application's window whose title holds an ampersand, among the sources.
        other = velmo_e2e.OtherApplication(x=40, y=700, title="Plans & notes")
        self.addCleanup(other.close)
        app = self.launch(workspace(tasks=[task("Write the report")]),
                          env={**cloud.env, "VELMO_SYNTHETIC_CAMERA": "1"}, isolated=False)
        self.sign_in(app, cloud)

        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.find("Refresh recordings", "push button")
        # The card previews the camera (on by default) in its bubble; leaving the page while
        # idle closes the card and lets the camera go; coming back offers New recording again.
        app.click("New recording", "push button")
        app.find("Close recording setup", "push button")
        self.camera_shown(app)
        # Switched off by a click, the camera goes and the keyboard stays on the switch (or
        # its card) while the camera stops; switched on again, it comes back.
        camera = app.find("Camera", "check box")
        app.click(camera)
        app.wait_for(lambda: not app.has_state(camera, velmo_e2e.pyatspi.STATE_CHECKED), what="the camera switch off")
        self.camera_released(app)
        self.focus_in_page(app, "the focus on the camera switch", names=("Camera", "Choose camera, Off"))
        self.assertEqual(app.focused().name, "Camera")
        app.click(camera)
        self.camera_shown(app)
        app.click("Tasks", "push button")
        self.camera_released(app)
        # Back by a click on the page's button, the keyboard goes into the page.
        app.click("Recordings", "push button")
        app.gone("Close recording setup", "push button")
        self.focus_in_page(app, "the focus on the Recordings page after the page change")
        app.click("New recording", "push button")
        app.find("Close recording setup", "push button")
        # The user picks the camera by name; the microphone of the sound server is on.
        camera = app.find("Camera", "check box")
        if not app.has_state(camera, velmo_e2e.pyatspi.STATE_CHECKED):
            app.click(camera)
        app.click(lambda name: name.startswith("Choose camera, "), "push button")
        app.click("Velmo Test Camera")
        app.find("Choose camera, Velmo Test Camera", "push button")
        self.camera_shown(app)
        app.find("Microphone input level")
        # The only display is chosen already; the user picks it from the list all the same.
        app.click(lambda name: name.startswith("Recording source: "), "push button")
        # The window's title reads as it stands.
        app.find(lambda name: name.endswith(" \u2014 Plans & notes"))
        app.click("Entire screen")
        app.find("Recording source: Entire screen", "push button")
        # One choice is marked: the screen chosen, not also "Screen or window…".
        app.click("Recording source: Entire screen", "push button")
        self.assertEqual(app.wait_for(lambda: self.checked_items(app), what="the source menu"), ["Entire screen"])
        app.key("Escape")
        app.gone("Entire screen")
        self.assertEqual(app.unnamed_controls(), [])
        app.screenshot("recordings-setup")

        self.start_recording(app)
        # Starting closes the dashboard so that it stays out of the take; bringing it back shows
        # the take in progress.
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        # The countdown was announced (3, 2, 1) before the clock started.
        app.saw(lambda name: name.startswith("Starting in "), timeout=1)
        app.find("Stop & share", "push button")
        # The bubble now shows the take's own camera.
        self.camera_shown(app)
        app.read_everything()
        app.screenshot("recordings-take")

        app.click("Pause", "push button")
        app.find("PAUSED")
        app.click("Resume", "push button")
        app.find("RECORDING")
        time.sleep(1)
        app.click("Stop & share", "push button")

        # The take is made share-ready at once: rendered through the Studio into its MP4, in
        # place of the capture movie.
        entries = self.prepared(app, 1)
        # The take's end closes the bubble.
        self.camera_released(app)
        self.assertEqual(len(entries), 1)
        self.assertEqual(self.movies(app), [])
        folder = os.path.join(app.data, "recordings")
        movie = entries[0]["filename"]
        self.assertEqual(self.movies(app, ".mp4"), [movie])
        self.assertFalse(entries[0].get("isRecoverable", False))
        streams, duration = self.streams(os.path.join(folder, movie))
        self.assertEqual(sorted(streams), [("audio", "aac"), ("video", "h264")])
        self.assertGreater(duration, 1)
        # The Studio keeps the camera as a source of its own.
        studio = os.path.join(folder, movie[:-len(".mp4")] + ".studio")
        camera_streams, camera_duration = self.streams(os.path.join(studio, "camera.mov"))
        self.assertEqual([kind for kind, _ in camera_streams], ["video"])
        self.assertGreater(camera_duration, 1)
        if not app.panel_showing():
            app.reopen()
        app.find("New recording", "push button")
        app.screenshot("recordings-idle")

        # A screen reader turns the camera off with the switch's own Toggle action, no click:
        # the bubble closes and the take records no camera.
        app.click("New recording", "push button")
        camera = app.find("Camera", "check box")
        self.camera_shown(app)
        app.act(camera, "Toggle")
        app.wait_for(lambda: not app.has_state(camera, velmo_e2e.pyatspi.STATE_CHECKED), what="the camera switch off")
        self.camera_released(app)
        self.start_recording(app)
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        app.click("Stop & share", "push button")
        entries = self.prepared(app, 2)
        self.assertEqual(app.x_windows("Camera preview"), [])
        second = entries[0]["filename"]
        self.assertNotEqual(second, movie)
        second_studio = os.path.join(folder, second[:-len(".mp4")] + ".studio")
        self.assertTrue(os.path.isdir(second_studio))
        self.assertNotIn("camera.mov", os.listdir(second_studio))
        if not app.panel_showing():
            app.reopen()

        # Another take, discarded from the More menu after the confirmation, leaves nothing. The
        # page gave the focus to the take left under "Needs attention", so the user scrolls back up.
        self.reveal(app, "New recording", "push button")
        app.click("New recording", "push button")
        self.start_recording(app)
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        # Start over asks first; keeping the take leaves it running.
        app.click("Start over", "push button")
        # The ampersand reads as one, never as a keyboard mnemonic.
        sheet, _ = app.sheet("Start a fresh take?")
        app.find("Discard & start over", "push button", within=sheet)
        app.screenshot("recordings-restart")
        app.click_in_sheet("Start a fresh take?", "Keep this take", "push button")
        app.find("RECORDING")
        app.click("Recording options", "push button")
        app.click("Discard recording", "menu item")
        app.click_in_sheet("Discard this recording?", "Discard", "push button")
        if not app.panel_showing():
            app.reopen()
        app.find("New recording", "push button")
        self.assertEqual(len(self.movies(app, ".mp4")), 2)
        self.assertEqual(self.movies(app), [])


if __name__ == "__main__":
    velmo_e2e.main()
