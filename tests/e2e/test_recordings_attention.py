"""The takes still on this computer, as a user meets them on the Recordings page. Signed in, a
take whose upload storage refused is listed under "Needs attention", waiting for its upload;
"Preview" reviews and plays it; with storage working again, "Retry upload" shows the upload
running with every button of the list waiting, and the row goes once the take is in the cloud.
Signed out, a capture a crash left behind is adopted at start as a recovery copy offering the
sign-in; its options menu discards it, after the page asks, into the desktop's Trash."""

import os
import re
import shutil
import subprocess
import tempfile

import velmo_e2e
import test_recordings_page

# Storage's own sentence says what to do, so the page adds no second advice.
# The take has become its share-ready movie: the sentence names its state as its row does.
REFUSED = "Waiting for upload. The upload was interrupted. Choose Retry upload to continue."


def take_maker():
    """velmo-take-maker of the tree whose velmo runs."""
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.environ.get("VELMO_EXECUTABLE", "velmo"))))
    return os.path.join(build, "tests", "velmo-take-maker")


class RecordingsAttentionTest(test_recordings_page.RecordingSteps):

    @staticmethod
    def enabled(node):
        return velmo_e2e.VelmoApp.has_state(node, velmo_e2e.pyatspi.STATE_ENABLED)

    def check_tab_order(self, app):
        """Tab goes through the review as it is seen, top to bottom and leading to trailing,
        and Shift+Tab comes back the same way."""
        def key():
            node = app.focused()
            return node and (node.name, node.getRoleName(), app.extents(node))

        seen = []
        for _ in range(12):
            node = app.focused()
            if node is None or (node.name, node.getRoleName()) in [(n, r) for n, r, _ in seen]:
                break
            seen.append((node.name, node.getRoleName(), node))
            if node.name in ("Retry upload", "Sign in to upload"):
                break
            before = key()
            app.key("Tab")
            app.wait_for(lambda: key() and key() != before, what="Tab to move the focus")
        names = [name for name, _, _ in seen]
        self.assertEqual(names[0], "Play")
        self.assertIn("Retry upload", names, names)
        # Each next control stands lower, or on the same row further along; measured together,
        # since the page scrolls each control it reaches into view.
        places = []
        for name, role, node in seen:
            x, y, _, h = app.extents(node)
            places.append((name, role, (y + h // 2, x)))
        for (name, _, (y, x)), (next_name, _, (next_y, next_x)) in zip(places, places[1:]):
            self.assertTrue(next_y > y + 4 or (abs(next_y - y) <= 4 and next_x > x),
                            f"{next_name} comes after {name} but is not below or beside it: {places}")
        for _ in range(len(seen) - 1):
            before = key()
            app.key("shift+Tab")
            app.wait_for(lambda: key() and key() != before, what="Shift+Tab to move the focus")
        self.assertEqual(app.focused().name, "Play")
        # Above the player: the title, then Back, which Shift+Tab brings into view.
        for _ in range(4):
            if app.focused().name == "Back to recordings":
                break
            before = key()
            app.key("shift+Tab")
            app.wait_for(lambda: key() and key() != before, what="Shift+Tab to move the focus")
        self.assertEqual(app.focused().name, "Back to recordings")

    def show_recordings(self, app):
        if not app.panel_showing():
            app.reopen()
        app.key("ctrl+1")
        app.click("Recordings", "push button")

    def test_a_refused_upload_waits_plays_and_goes_up_when_retried(self):
        app, cloud = self.record_from_page(storage="403")
        app.click("Stop & share", "push button")
        app.find(REFUSED, "label", timeout=self.sharing_time(app))
        entries = self.entries(app)
        self.assertEqual(len(entries), 1)
        title = entries[0]["title"]
        self.show_recordings(app)

        # The take is listed with its clock and its state: its MP4 was prepared before the
        # upload failed, so it is no recovery copy but waits for its upload.
        app.find("Needs attention", "label")
        app.find(title, "label")
        app.find(lambda name: re.fullmatch(r"\d+:\d\d · Waiting for upload", name or ""), "label")
        app.find("Retry upload", "push button")
        app.find(f"Options for {title}")
        self.assertEqual(app.unnamed_controls(), [])
        app.screenshot("attention-waiting")

        # Retry upload refused once more changes what the page shows: the failure says when it
        # came back.
        app.act(app.find("Retry upload", "push button"), "Press")
        app.find(lambda name: (name or "").startswith(REFUSED + "\nTried again at "), "label", timeout=10)

        # Preview, pressed as a screen reader does, reviews the take in the page's player; the
        # focus goes with the page, to Play, which plays when asked.
        app.act(app.find("Preview", "push button"), "Press")
        app.find("Back to recordings", "push button")
        app.find("Recording title", "text")
        app.find("Waiting for upload", "label")
        app.gone("Needs attention", "label")
        def focus_on(name):
            node = app.focused()
            return node is not None and node.name == name

        try:
            app.wait_for(lambda: focus_on("Play"), what="Play to have the focus")
        except AssertionError:
            node = app.focused()
            raise AssertionError(f"the focus is on {node and (node.name, node.getRoleName())}, not Play")
        self.check_tab_order(app)
        app.act(app.find("Play", "push button"), "Press")
        app.find(lambda name: bool(re.fullmatch(r"0:0[1-9] / \d+:\d\d", name or "")), "label",
                 timeout=velmo_e2e.TIMEOUT * 2)
        app.screenshot("attention-review")
        app.click("Back to recordings", "push button")
        app.find("Needs attention", "label")
        # Back, the focus stays in the page: on the list's first row, which the user came from.
        app.wait_for(lambda: (app.focused() is not None and app.focused().name == "Retry upload"),
                     what="the list's first row to have the focus")

        # Storage works again but holds its answer a while: the upload runs, the take says so
        # and every button of the list waits; then the take is in the cloud and its row goes.
        cloud.tell("storage 200")
        cloud.tell("storage hold")
        # The cloud library stands above the list now, so the row can be below the fold: a
        # screen reader's Press reaches it where it is.
        app.act(app.find("Retry upload", "push button"), "Press")
        app.find(lambda name: bool(re.fullmatch(r"\d+:\d\d · Uploading to Velmo Cloud…", name or "")), "label",
                 timeout=velmo_e2e.TIMEOUT * 4)
        for name in ("Retry upload", "Preview", f"Options for {title}"):
            control = app.find(name)
            app.wait_for(lambda: not self.enabled(control), what=f"{name} to wait for the upload")
        app.screenshot("attention-uploading")
        cloud.tell("storage release")
        self.wait_until(app, lambda: not self.entries(app), "the take to leave recordings.json")
        app.gone("Needs attention", "label")
        # The published take opens in the cloud detail; back in the library it is the first
        # card, its link ready to copy.
        app.find("Open shared recording", "push button")
        app.act(app.find("Back to recordings", "push button"), "Press")
        link = app.find(f"Copy link for {title}", "push button")
        app.wait_for(lambda: self.enabled(link), what="the new card's link")
        cards = sorted((app.extents(node)[1], app.extents(node)[0], node.name)
                       for node in app.all(role="push button") if (node.name or "").startswith("Copy link for "))
        self.assertEqual(cards[0][2], f"Copy link for {title}")

    def test_a_recovery_copy_offers_the_sign_in_and_is_discarded_into_the_trash(self):
        # A take a crash cut short, in a fresh data folder, before Velmo starts.
        folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        recordings = os.path.join(folder, "data", "recordings")
        os.makedirs(recordings, mode=0o700)
        capture = "8F0A7C52-3D1B-4E6F-9A2C-5B7D1E3F4A60.capture.mov"
        made = subprocess.run([take_maker(), os.path.join(recordings, capture), "3"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=velmo_e2e.TIMEOUT * 4)
        self.assertEqual(made.returncode, -9, made.stdout)
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        shutil.rmtree(artifacts, ignore_errors=True)
        app = velmo_e2e.VelmoApp(velmo_e2e.workspace(), artifacts=artifacts, folder=folder)
        self.addCleanup(self._finish, app)

        self.show_recordings(app)
        app.find("Needs attention", "label")
        app.find("Recovered recording", "label")
        app.find(lambda name: bool(re.fullmatch(r"\d+:\d\d · Recovery copy · upload unfinished", name or "")), "label")
        app.find("Sign in to upload", "push button")
        app.find("Preview", "push button")
        self.assertEqual(app.unnamed_controls(), [])
        app.screenshot("attention-recovery-copy")

        # The options open to a screen reader's Press as to a click; cancelling the question
        # keeps the take.
        app.act(app.find("Options for Recovered recording"), "Press")
        app.find("Show in file manager", "menu item")
        app.click("Discard recovery copy…", "menu item")
        app.click_in_sheet("Discard this recovery copy?", "Cancel", "push button")
        app.find("Recovered recording", "label")
        self.assertTrue(os.path.isfile(os.path.join(recordings, capture)))

        app.click("Options for Recovered recording")
        app.click("Discard recovery copy…", "menu item")
        sheet, window = app.sheet("Discard this recovery copy?")
        app.find("These temporary files will be removed. An unfinished upload cannot be recovered afterward.",
                 within=sheet)
        # The question is part of the panel, drawn where the tree says, and the panel stays
        # while the pointer rests where the menu closed.
        self.assertIsNone(window)
        (px, py, pw, ph), _ = velmo_e2e.window_geometry(app.panel_window())
        x, y, w, h = app.extents(sheet)
        self.assertTrue(w > 0 and h > 0 and px <= x and py <= y and x + w <= px + pw and y + h <= py + ph,
                        ((x, y, w, h), (px, py, pw, ph)))
        self.settle(app, 1.5)
        self.assertTrue(app.panel_showing())
        app.screenshot("attention-discard")
        app.click_in_sheet("Discard this recovery copy?", "Move recovery files to Trash", "push button")
        app.gone("Recovered recording", "label")
        app.gone("Needs attention", "label")
        trash = os.path.join(folder, "Trash", "files")
        trashed = [os.path.join(root, file) for root, _, files in os.walk(trash) for file in files]
        self.assertTrue(any(path.endswith(capture) for path in trashed), trashed)
        self.assertFalse(os.path.exists(os.path.join(recordings, capture)))
        self.assertEqual(self.entries(app), [])


if __name__ == "__main__":
    velmo_e2e.main()
