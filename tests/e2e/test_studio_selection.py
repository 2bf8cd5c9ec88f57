"""Text selected during a take, as the Studio finds it: while the entire screen is recorded, the
user drags across two lines of text in a terminal; the finished take's Studio project holds a
"selection" event whose lines cover what was selected."""

import json
import os
import subprocess
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
from test_cloud_account import FakeCloud
import test_recordings_page

LINES = ["Studio selections are found in the picture.", "The second line is selected right along too."]
COLUMNS = 50
ROWS = 6


class Terminal:
    """An xterm showing LINES at the top, in a large font, at a fixed place on the screen."""

    def __init__(self, x=120, y=560):
        script = "stty -echo; printf '%s\\n%s\\n'; exec sleep 600" % tuple(LINES)
        self.process = subprocess.Popen(
            ["xterm", "-fa", "DejaVu Sans Mono", "-fs", "16", "-geometry", f"{COLUMNS}x{ROWS}+{x}+{y}",
             "-bg", "white", "-fg", "black", "-T", "Selection terminal", "-e", "sh", "-c", script],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Once mapped, where the window manager put it.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Selection terminal"],
                                check=True, stdout=subprocess.PIPE, text=True).stdout.split()[0]
        for _ in range(100):
            info = subprocess.run(["xwininfo", "-id", window], check=True, stdout=subprocess.PIPE, text=True).stdout
            values = {key.strip(): value.strip() for key, _, value in
                      (line.partition(":") for line in info.splitlines() if ":" in line)}
            self.left, self.top = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
            self.width, self.height = int(values["Width"]), int(values["Height"])
            if self.height > ROWS * 10:
                break
            time.sleep(0.05)
        time.sleep(0.5)  # the first paint of the text

    def cell(self, column, row):
        """The screen pixel at the middle of a character cell (xterm's border is 2 pixels)."""
        cw = (self.width - 4) / COLUMNS
        ch = (self.height - 4) / ROWS
        return self.left + 2 + (column + 0.5) * cw, self.top + 2 + (row + 0.5) * ch

    def close(self):
        self.process.terminate()
        self.process.wait()


class StudioSelectionTest(velmo_e2e.VelmoTestCase):
    sign_in = test_recordings_page.RecordingSteps.sign_in

    def wait_until(self, app, condition, what):
        return app.wait_for(condition, timeout=velmo_e2e.TIMEOUT * 2, what=what)

    @staticmethod
    def studio_folder(app):
        folder = os.path.join(app.data, "recordings")
        if not os.path.isdir(folder):
            return None
        names = [name for name in os.listdir(folder) if name.endswith(".studio")]
        return os.path.join(folder, names[0]) if names else None

    def screen_source(self, app, *entries):
        """What ffprobe tells of the take's Studio screen source, which holds the same pictures
        as its capture movie (the share-ready MP4 replaces that movie once the take is kept)."""
        return json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v:0", *entries, "-of", "json",
             os.path.join(self.studio_folder(app), "screen.mov")],
            check=True, stdout=subprocess.PIPE, text=True).stdout)

    def pace(self, app):
        """The pictures the take's writer composed, and the take's length in seconds."""
        probed = self.screen_source(app, "-count_packets", "-show_entries", "stream=nb_read_packets:format=duration")
        return int(probed["streams"][0]["nb_read_packets"]), float(probed["format"]["duration"])

    def longest_stall(self, app, begin, end):
        """The longest wait between two pictures of the take from `begin` to `end` s."""
        probed = self.screen_source(app, "-show_entries", "packet=pts_time")
        times = sorted(float(p["pts_time"]) for p in probed["packets"] if "pts_time" in p)
        inside = [t for t in times if begin <= t <= end]
        edges = [begin] + inside + [end]
        return max(b - a for a, b in zip(edges, edges[1:]))

    def painted(self, app, terminal, begin, end):
        """When (in the take's seconds) the take first shows the two selected lines highlighted
        between `begin` and `end` s; None when it never does. xterm paints a selection in
        reverse video: about a seventh of the lines is dark before it, most of them once it is
        painted."""
        probed = self.screen_source(app, "-show_entries", "stream=width,height")
        width, height = probed["streams"][0]["width"], probed["streams"][0]["height"]
        sx, sy = width / 1920, height / 1080
        left, top = terminal.left + 2, terminal.top + 2
        line = (terminal.height - 4) / ROWS
        column = (terminal.width - 4) / COLUMNS
        w, h = int(column * len(LINES[1]) * sx) // 2 * 2, int(2 * line * sy) // 2 * 2
        x, y = int(left * sx), int(top * sy)
        probed = subprocess.run(
            ["ffmpeg", "-v", "info", "-ss", f"{max(begin, 0):.3f}", "-t", f"{end - begin:.3f}",
             "-i", os.path.join(self.studio_folder(app), "screen.mov"),
             "-vf", f"crop={w}:{h}:{x}:{y},format=gray,showinfo", "-fps_mode", "passthrough",
             "-f", "rawvideo", "-"],
            check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        times = [float(part.split(":")[1]) for part in probed.stderr.decode().split()
                 if part.startswith("pts_time:")]
        size = w * h
        pictures = [probed.stdout[i:i + size] for i in range(0, len(probed.stdout) - size + 1, size)]
        # The times ffmpeg shows start at the seek point.
        for when, picture in zip(times, pictures):
            if sum(1 for v in picture if v < 96) / size >= 0.5:
                return max(begin, 0) + when
        return None

    @staticmethod
    def highlighted(terminal):
        """Whether the screen shows the two lines highlighted now, as painted() tells it of the
        take's pictures."""
        line = (terminal.height - 4) / ROWS
        column = (terminal.width - 4) / COLUMNS
        w, h = int(column * len(LINES[1])), int(2 * line)
        shot = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{terminal.left + 2}+{terminal.top + 2}",
                               "-depth", "8", "gray:-"], check=False, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        pixels = shot.stdout[:w * h]
        return len(pixels) == w * h and sum(1 for v in pixels if v < 96) / (w * h) >= 0.5

    def test_a_drag_across_two_lines_of_a_terminal_is_journalled_as_a_selection(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        # Publishing is tried and fails at storage, so the take stays here.
        cloud.tell("storage 403")
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)
        self.sign_in(app, cloud)
        terminal = Terminal()
        self.addCleanup(terminal.close)

        app.key("ctrl+1")
        self.set_up_screen_take(app)
        app.click("Start recording", "push button")
        app.panel_gone()

        # The take's clock runs once its journal has its first event; a second more gives the
        # detector pictures from before the press.
        def running():
            folder = self.studio_folder(app)
            journal = folder and os.path.join(folder, "events.jsonl")
            return journal and os.path.exists(journal) and os.path.getsize(journal) > 0
        self.wait_until(app, running, "the take's clock to run")
        time.sleep(1.2)

        start = terminal.cell(0, 0)
        end = terminal.cell(len(LINES[1]) - 1, 1)
        pressed = time.monotonic()
        velmo_e2e._run("xdotool", *velmo_e2e.pointer_to(*start), "mousedown", "1")
        for i in range(1, 13):
            x = start[0] + (end[0] - start[0]) * i / 12
            y = start[1] + (end[1] - start[1]) * i / 12
            velmo_e2e._run("xdotool", "mousemove_relative", "--", "0", "0", "mousemove", str(int(x)), str(int(y)))
            time.sleep(0.03)
        # A moment on the last letter before letting go, as a hand does: the terminal paints
        # the selection while it is dragged, and the hand lets go once it shows (a terminal
        # short of processor time paints it late).
        velmo_e2e._run("xdotool", *velmo_e2e.pointer_to(*end))
        shown = time.monotonic() + velmo_e2e.TIMEOUT
        while not self.highlighted(terminal) and time.monotonic() < shown:
            time.sleep(0.05)
        time.sleep(0.3)
        velmo_e2e._run("xdotool", "mouseup", "1")
        gesture = time.monotonic() - pressed
        time.sleep(1.5)
        app.screenshot("selected")

        app.reopen()
        app.click("Stop & share", "push button")

        def completed():
            folder = self.studio_folder(app)
            try:
                with open(os.path.join(folder, "project.json"), encoding="utf-8") as f:
                    project = json.load(f)
            except (TypeError, FileNotFoundError, json.JSONDecodeError):
                return None
            return project if project.get("isComplete") else None
        project = self.wait_until(app, completed, "the take's Studio project to be complete")
        # The click on "Stop & share" was on Velmo's own panel, which the picture leaves out:
        # the take journals no click at its end, so nothing zooms into empty desktop.
        last = [event for event in project["events"]
                if event.get("kind") == "click" and event.get("time", 0) > project["duration"] - 0.5]
        self.assertEqual(last, [], "a click journalled in the take's last half second")
        with open(os.path.join(app.artifacts, "project.json"), "w", encoding="utf-8") as f:
            json.dump(project, f, indent=1)
        self.wait_until(app, lambda: os.path.exists(os.path.join(app.data, "recordings", "recordings.json")),
                        "the take in recordings.json")

        def share_ready():
            # A kept take is made share-ready at once, and quitting waits for that.
            with open(os.path.join(app.data, "recordings", "recordings.json"), encoding="utf-8") as f:
                entries = json.load(f)
            return entries and all(entry.get("filename", "").endswith(".mp4") for entry in entries)
        app.wait_for(share_ready, timeout=velmo_e2e.TIMEOUT * 12, what="the take's share-ready MP4")
        if not app.panel_showing():
            app.reopen()
        app.find("New recording", "push button")

        screen_width, screen_height = 1920, 1080
        found = [event for event in project["events"]
                 if event.get("kind") == "selection" and event.get("regions")]
        frames, seconds = self.pace(app)
        clicks = [event["time"] for event in project["events"] if event.get("kind") == "click"]
        # The detector compares pictures 0.12 s apart from just before the press and just after
        # the release, so the take must have kept composing around the gesture: what it did is
        # told when the selection was missed.
        stall = painted = None
        if not found and clicks:
            stall = self.longest_stall(app, clicks[0] - 0.5, clicks[0] + gesture + 0.8)
            released = clicks[0] + gesture
            shown = self.painted(app, terminal, released - 0.2, released + 0.8)
            painted = None if shown is None else shown - released
        self.assertEqual(len(found), 1, f"{frames} pictures in {seconds:.1f} s, the longest wait between two "
                         f"around the gesture {stall} s; the highlight shown "
                         f"{painted} s after the release; the clicks: "
                         + str([event for event in project["events"] if event.get("kind") == "click"]))
        regions = found[0]["regions"]

        def covered(point):
            # Normalised with y upward, like the regions, and half a line of slack around them.
            x, y = point[0] / screen_width, 1 - point[1] / screen_height
            slack = (terminal.height / ROWS) / screen_height / 2
            return any(left - 0.01 <= x <= left + width + 0.01 and bottom - slack <= y <= bottom + height + slack
                       for (left, bottom), (width, height) in regions)
        self.assertTrue(covered(start), regions)
        self.assertTrue(covered(end), regions)
        # The lines are those of the terminal, nothing taller.
        lowest = min(bottom for (_, bottom), _ in regions)
        highest = max(bottom + height for (_, bottom), (_, height) in regions)
        self.assertLess((highest - lowest) * screen_height, 3 * terminal.height / ROWS)
        self.assertGreater(found[0]["backgroundLuminance"], 0.8)


if __name__ == "__main__":
    velmo_e2e.main()
