"""A take cut short by a kill, as a user meets it: the user records the display from the
Recordings page, the program is killed (SIGKILL: a crash, the power button, the out-of-memory
killer) a few seconds into the take, and the user starts Velmo again on the same data folder.
The take is in the library with the length its movie plays, within two seconds of the kill,
and the movie plays that long. Nothing in the data folder is readable by others."""

import json
import os
import stat
import subprocess
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
from test_cloud_account import FakeCloud



def video_end(path):
    """Where a player stops showing the movie's pictures, and the movie's mean frame interval:
    the end of its last whole video packet (ffprobe reads the packets; a packet cut off by the
    kill is not counted)."""
    packets = subprocess.run(
        ["ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time,size",
         "-of", "json", path], check=False, stdout=subprocess.PIPE, text=True).stdout
    read = [p for p in json.loads(packets).get("packets", []) if "pts_time" in p]
    ends = [float(p["pts_time"]) + float(p.get("duration_time", 0)) for p in read]
    starts = sorted(float(p["pts_time"]) for p in read)
    interval = (starts[-1] - starts[0]) / (len(starts) - 1) if len(starts) > 1 else 0.0
    return max(ends, default=0.0), interval


class RecordingKillTest(velmo_e2e.VelmoTestCase):
    def sign_in(self, app, cloud):
        app.click("Settings", "push button")
        app.find("Quick start guide", "push button")
        app.click(self.reveal_in_settings(app, "Sign in", "push button"))
        app.wait_for(lambda: cloud.row_titles() is not None, timeout=velmo_e2e.TIMEOUT * 2,
                     what="the account to be signed in")
        if not app.panel_showing():
            app.reopen()

    @staticmethod
    def library(app):
        try:
            with open(os.path.join(app.data, "recordings", "recordings.json"), encoding="utf-8") as f:
                entries = json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None
        return entries if isinstance(entries, list) else entries.get("recordings", [])

    def record_and_kill(self, app, seconds):
        """Starts a take of the display from the page and kills the program once the take's
        clock shows `seconds`; returns the clock's last reading and the take's longest length."""
        self.set_up_screen_take(app)
        clicked = time.monotonic()
        app.click("Start recording", "push button")
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        shown = app.wait_for(lambda: (lambda s: s if s is not None and s >= seconds else None)(app.take_clock()),
                             timeout=seconds + velmo_e2e.TIMEOUT, what=f"the clock to reach {seconds} s")
        app.process.kill()
        app.process.wait()
        app.returncode = app.process.returncode
        # No take is longer than the time since the start was asked for, less the countdown.
        return shown, time.monotonic() - clicked - 3

    def test_a_take_killed_while_recording_is_kept_with_the_length_it_plays(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        # Publishing is tried and fails at storage, so the take stays here.
        cloud.tell("storage 403")
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)
        self.sign_in(app, cloud)
        app.key("ctrl+1")

        kills = []
        for seconds in (5, 12):
            shown, longest = self.record_and_kill(app, seconds)
            kills.append((shown, longest))
            app = self.relaunch_after_kill(app)
            # Opening Recordings reads the library, which settles the takes the kill cut short.
            app.click("Recordings", "push button")
            app.find("New recording", "push button")
            entries = app.wait_for(
                lambda: (lambda e: e if e and len(e) == len(kills) and all(r["duration"] > 0 for r in e) else None)(
                    self.library(app)),
                timeout=velmo_e2e.TIMEOUT * 2, what="the killed takes settled in recordings.json")
            for entry, (shown, longest) in zip(reversed(entries), kills):
                duration = entry["duration"]
                self.assertGreaterEqual(duration, shown - 2, entry)
                self.assertLessEqual(duration, longest + 0.5, entry)
                movie = os.path.join(app.data, "recordings", entry["filename"])
                # The last picture lasts one frame interval in the library's reckoning, where the
                # cut-off file may give it none: a loaded machine's slow rate makes that long.
                end, interval = video_end(movie)
                self.assertAlmostEqual(end, duration, delta=max(0.1, 1.5 * interval), msg=entry)
        app.screenshot("after-kills")

        # Whatever the kills left, nobody else may read it.
        readable = []
        for folder, _, names in os.walk(app.data):
            for name in names:
                path = os.path.join(folder, name)
                if os.lstat(path).st_mode & (stat.S_IRWXG | stat.S_IRWXO):
                    readable.append(os.path.relpath(path, app.data))
        self.assertEqual(readable, [])

    def relaunch_after_kill(self, app):
        again = velmo_e2e.VelmoApp(None, {**app.launch_env}, app.args, artifacts=app.artifacts,
                                   isolated=app.isolated, folder=app.folder)
        app.owns_folder, again.owns_folder = False, True
        self.addCleanup(self._finish, again)
        return again


if __name__ == "__main__":
    velmo_e2e.main()
