"""Quitting while a take is being published, as a user and a desktop meet it. The cloud's
recordings function answers one byte a second, so the upload would run for minutes. SIGTERM (a
logout, a shutdown) ends Velmo within three seconds and leaves the take whole in the local
library, its version stamped, so that Retry upload resumes it at the next start. The Quit
command waits only with a countdown the user can read, whose "Quit Now" button a screen
reader's Press ends at once; the next start's Retry upload publishes the take, and that run's
quit leaves nothing for the sanitizer build's leak check."""

import os
import re
import signal
import subprocess
import tempfile
import time

import velmo_e2e
import test_recordings_page

UPLOADING = "Uploading to Velmo Cloud…"
SAVED = "Saved to Velmo Cloud. Link copied — it expires in 72 hours."


class RecordingsQuitTest(test_recordings_page.RecordingSteps):

    def stalled_upload(self):
        """A take recorded and stopped with Stop & share, its upload stalled by a recordings
        function that trickles its answer to "prepare"."""
        app, cloud = self.record_from_page()
        cloud.tell("recording-fault prepare trickle")
        app.click("Stop & share", "push button")
        app.find(UPLOADING, "label", timeout=self.sharing_time(app))
        app.wait_for(lambda: any(line.endswith(" /functions/v1/recordings") for line in cloud.lines),
                     what="the prepare request to reach the cloud")
        return app, cloud

    def assert_take_kept(self, app):
        """The take stays listed, unconfirmed, its version stamped, its movie whole."""
        entries = self.entries(app)
        self.assertEqual(len(entries), 1)
        take = entries[0]
        self.assertEqual(take.get("uploadVersionID", "").upper(), take["id"].upper())
        self.assertNotIn("cloudPublicationConfirmed", take)
        movie = os.path.join(app.data, "recordings", take["filename"])
        probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 movie], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(probed.returncode, 0, probed.stdout)
        self.assertGreater(float(probed.stdout.strip()), 2)
        leftovers = [name for name in os.listdir(os.path.join(app.data, "recordings")) if ".prepared-" in name]
        self.assertEqual(leftovers, [])
        return take

    def ended_within(self, app, seconds):
        """Waits for the program to end; how long it took."""
        started = time.monotonic()
        try:
            app.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail(f"velmo still ran {seconds} s later:\n{app.output()[-4000:]}")
        return time.monotonic() - started

    def test_sigterm_during_a_stalled_upload_ends_velmo_and_keeps_the_take(self):
        app, cloud = self.stalled_upload()
        # Still uploading a while later: no time-out ends a trickle soon.
        time.sleep(2)
        self.assertTrue(app.alive())
        app.find(UPLOADING, "label")
        app.process.send_signal(signal.SIGTERM)
        self.ended_within(app, 3)
        self.assertEqual(app.process.returncode, 0, app.output()[-4000:])
        self.assert_take_kept(app)

    def test_the_quit_command_counts_down_and_quit_now_ends_it(self):
        app, cloud = self.stalled_upload()
        # The tray's menu, as a user quits a tray application.
        _, (ix, iy, iw, ih) = app.tray_icon()
        app.click_at(ix + iw // 2, iy + ih // 2, button=3)
        app.click("Quit Velmo", "menu item")
        window = app.find("Quitting Velmo", timeout=velmo_e2e.TIMEOUT)
        app.find("Velmo is saving your recording and uploading it to Velmo Cloud.", "label", within=window)
        count = app.find(lambda name: bool(re.match(r"Velmo quits in \d+ seconds?\. ", name or "")), "label",
                         within=window)
        first = int(re.match(r"Velmo quits in (\d+)", count.name).group(1))
        app.wait_for(lambda: int(re.match(r"Velmo quits in (\d+)", app.text(count) or count.name).group(1)) < first,
                     what="the countdown to go down")
        self.assertTrue(app.alive())
        self.assertEqual(app.unnamed_controls(within=window), [])
        app.screenshot("quit-countdown")
        # A screen reader's Press does what a click does.
        app.act(app.find("Quit Now", "push button", within=window), "Press")
        self.ended_within(app, 3)
        self.assertEqual(app.process.returncode, 0, app.output()[-4000:])
        take = self.assert_take_kept(app)

        # The next start: Retry upload resumes the same version, and the take goes up.
        cloud.tell("recording-fault prepare none")
        name = f"{type(self).__name__}.{self._testMethodName}.again"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        # Its quit at the end is checked for leaks too: the capture and network modules it
        # opened are accounted for.
        again = velmo_e2e.VelmoApp(velmo_e2e.workspace(), env={**cloud.env, "VELMO_SYNTHETIC_CAMERA": "1"},
                                   artifacts=artifacts, isolated=False, folder=app.folder, check_leaks=True)
        self.addCleanup(self._finish, again)
        if not again.panel_showing():
            again.reopen()
        again.key("ctrl+1")
        again.click("Recordings", "push button")
        again.act(again.find("Retry upload", "push button", timeout=velmo_e2e.TIMEOUT * 2), "Press")
        again.find(SAVED, "label", timeout=velmo_e2e.TIMEOUT * 4)
        self.wait_until(again, lambda: not self.entries(again), "the take to leave recordings.json")
        self.assertTrue(os.path.isdir(os.path.join(again.data, "recordings")))
        self.assertNotIn(take["filename"], os.listdir(os.path.join(again.data, "recordings")))


if __name__ == "__main__":
    velmo_e2e.main()
