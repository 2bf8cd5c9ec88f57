"""A take cut short by a kill, as a user meets it: the user records the display from the
Recordings page, the program is killed (SIGKILL: a crash, the power button, the out-of-memory
killer) a few seconds into the take, and the user starts Velmo again on the same data folder.
The take is in the library with the length its movie plays, within two seconds of the kill,
and the movie plays that long. Nothing in the data folder is readable by others."""

import json
import os
import shutil
import stat
import subprocess
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
from test_cloud_account import FakeCloud



def packets(path, stream):
    """The whole packets of a stream as ffprobe reads them: (start, end, the byte after it). A
    packet cut off by the kill is not counted."""
    read = subprocess.run(
        ["ffprobe", "-v", "quiet", "-select_streams", stream, "-show_entries",
         "packet=pts_time,duration_time,pos,size", "-of", "json", path],
        check=False, stdout=subprocess.PIPE, text=True).stdout
    return [(float(p["pts_time"]), float(p["pts_time"]) + float(p.get("duration_time", 0)),
             int(p.get("pos", 0)) + int(p.get("size", 0)))
            for p in json.loads(read).get("packets", []) if "pts_time" in p]


def played(path):
    """Where the movie's pictures stop, the longest interval between its last pictures, and where
    the movie stops playing at the latest. ffprobe does not show how long the last picture
    lasts (it guesses one frame): where the file ends with a whole sample, the container's
    track length tells it, and a writer that fell behind before the kill had stored it long;
    where the kill cut a sample off, a demuxer stops there, and the last picture lasts until
    the next began (one interval like those just before it: a loaded machine spaces pictures
    wider near a kill than on average) or as far as the sound the take kept meanwhile."""
    pictures = packets(path, "v:0")
    sound = packets(path, "a")
    starts = sorted(start for start, _, _ in pictures)
    gaps = [b - a for a, b in zip(starts[-10:], starts[-9:])]
    end = max((e for _, e, _ in pictures), default=0.0)
    plays = max((e for _, e, _ in sound), default=0.0) + 0.1
    whole = max((after for _, _, after in pictures + sound), default=0) == os.path.getsize(path)
    if whole:
        plays = max(plays, velmo_e2e.video_track_end(path))
    return end, max(gaps, default=0.0), plays


class RecordingKillTest(velmo_e2e.VelmoTestCase):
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
                # The listed length reaches where the pictures stop, and no further than the
                # movie plays, with its pictures or its sound.
                end, interval, plays = played(movie)
                slack = max(0.1, 1.5 * interval)
                try:
                    self.assertGreaterEqual(duration, end - slack, entry)
                    # ffprobe gives its times to the microsecond, the entry to the tick.
                    self.assertLessEqual(duration, max(end + slack, plays) + 1e-6, (entry, end, interval, plays))
                except AssertionError:
                    # The movie goes with the artifacts: what the kill left is what to look at.
                    shutil.copy(movie, os.path.join(app.artifacts, entry["filename"]))
                    raise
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
