"""The review's player as a user meets it on the smallest dashboard, with the private sound
server: a take that stayed on this computer with the computer's sound (440 Hz) and the
microphone (660 Hz) on two tracks shows its Play, playhead and time without scrolling; its
first Play is heard with both tones, a Play after Pause is heard again, and a click on the
playhead's track puts the playhead where the click was."""

import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import velmo_e2e

RATE = 48000
TAKE_SECONDS = 6


def take_maker():
    """velmo-take-maker of the tree whose velmo runs."""
    return os.environ.get("VELMO_TAKE_MAKER") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.environ.get("VELMO_EXECUTABLE", "velmo")))), "tests",
        "velmo-take-maker")


class Monitor:
    """What the sound server's default sink plays, recorded from its monitor as mono 16-bit
    samples for as long as it runs."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=20"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.data = bytearray()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.process.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def mark(self):
        """Where the recording stands now, in bytes."""
        with self.lock:
            return len(self.data)

    def samples(self, since):
        with self.lock:
            data = bytes(self.data[since:])
        data = data[:len(data) // 2 * 2]
        return struct.unpack(f"<{len(data) // 2}h", data)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def tone_share(samples, hertz):
    """How much of the signal's energy a tone of `hertz` holds: about 0.5 for each of two equal
    tones, near 0 for one that is not there. Measured (Goertzel) over stretches of 50 ms, so a
    jump of the tone's phase, where a sound server on a busy machine fell behind and a stream
    went on from another point, costs only the stretch it falls in rather than cancelling the
    tone over the whole of a longer window; 50 ms still tells apart tones 100 Hz apart."""
    window = RATE // 20
    w = 2 * math.pi * hertz / RATE
    coefficient = 2 * math.cos(w)
    power = energy = 0.0
    for start in range(0, len(samples) - window + 1, window):
        s1 = s2 = 0.0
        for x in samples[start:start + window]:
            energy += x * x
            s1, s2 = x + coefficient * s1 - s2, s1
        power += s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 2 * power / (window * energy) if energy > 0 else 0.0


def loud(samples):
    """The signal's loudness in dB of the full scale."""
    if not samples:
        return -200.0
    return 20 * math.log10(math.sqrt(sum(x * x for x in samples) / len(samples)) / 32768 + 1e-12)


class RecordingsPlayerTest(velmo_e2e.VelmoTestCase):

    def heard(self, app, monitor, what, seconds=1.5, within=6):
        """Waits until the sink has played `seconds` of sound that is not silence, within
        `within` seconds, and gives those samples."""
        start = monitor.mark()
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            time.sleep(0.25)
            samples = monitor.samples(start)
            # The first stretch loud enough, and what follows it.
            for at in range(0, len(samples) - RATE // 10, RATE // 10):
                if loud(samples[at:at + RATE // 10]) > -40:
                    wanted = samples[at:at + int(seconds * RATE)]
                    if len(wanted) >= int(seconds * RATE):
                        return wanted
                    break
        self.fail(f"{what}: no sound within {within} s (heard {loud(monitor.samples(start)):.0f} dB)")

    def test_a_two_track_take_is_heard_from_the_first_play_and_seeks_where_clicked(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        folder = tempfile.mkdtemp(prefix="velmo-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        recordings = os.path.join(folder, "data", "recordings")
        os.makedirs(recordings, mode=0o700)
        capture = "5C1E2B7A-0D4F-4A3B-8E6C-9F2A1B3C4D5E.capture.mov"
        made = subprocess.run([take_maker(), os.path.join(recordings, capture), str(TAKE_SECONDS + 0.5), "30",
                               "microphone"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=velmo_e2e.TIMEOUT * 4)
        self.assertEqual(made.returncode, -9, made.stdout)
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        shutil.rmtree(artifacts, ignore_errors=True)
        # The smallest dashboard.
        app = velmo_e2e.VelmoApp(velmo_e2e.workspace(saved={"dashboardWidth": 960, "dashboardHeight": 640}),
                                 artifacts=artifacts, folder=folder)
        self.addCleanup(self._finish, app)
        monitor = Monitor()
        self.addCleanup(monitor.close)

        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.find("Recovered recording", "label")
        app.act(app.find("Preview", "push button"), "Press")
        app.find("Back to recordings", "push button")
        video = app.find("Video")
        play = app.find("Play", "push button", within=video)
        playhead = app.find("Video playhead", "slider", within=video)
        clock = app.find(lambda name: bool(re.fullmatch(r"0:00 / 0:0\d", name or "")), "label", within=video,
                         timeout=velmo_e2e.TIMEOUT * 2)
        app.screenshot("review-960x640")

        # Play, the playhead and the time are whole on screen, without scrolling.
        for node in (play, playhead, clock):
            self.assertEqual(app.visible_part(node), app.extents(node), node.name)

        # The first Play is heard at once, with both tracks.
        app.click(play)
        first = self.heard(app, monitor, "the first Play", within=3)
        self.assertGreater(tone_share(first, 440), 0.15)
        self.assertGreater(tone_share(first, 660), 0.15)
        self.assertLess(tone_share(first, 550), 0.02)
        app.click(app.find("Pause", "push button", within=video))
        app.find("Play", "push button", within=video)

        # Paused, the sink is quiet; the next Play is heard again.
        time.sleep(0.5)
        quiet = monitor.mark()
        time.sleep(0.5)
        self.assertLess(loud(monitor.samples(quiet)), -60)
        app.click(app.find("Play", "push button", within=video))
        again = self.heard(app, monitor, "the Play after Pause", seconds=0.5, within=3)
        self.assertGreater(tone_share(again, 440), 0.15)
        self.assertGreater(tone_share(again, 660), 0.15)
        app.click(app.find("Pause", "push button", within=video))

        # A click at three quarters of the playhead's track puts it there.
        x, y, w, h = app.extents(playhead)
        length = playhead.queryValue().maximumValue
        self.assertGreater(length, 3000)
        app.click_at(x + w * 3 // 4, y + h // 2)
        app.wait_for(lambda: abs(playhead.queryValue().currentValue - 0.75 * length) < 0.1 * length,
                     what="the playhead at three quarters")
        at = playhead.queryValue().currentValue / 1000
        app.find(lambda name: (lambda m: bool(m) and abs(int(m.group(1)) * 60 + int(m.group(2)) - at) <= 1)(
            re.fullmatch(r"(\d+):(\d\d) / \d+:\d\d", name or "")), "label", within=video)
        app.screenshot("review-sought")


if __name__ == "__main__":
    velmo_e2e.main()
