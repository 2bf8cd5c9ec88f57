"""The Studio editor as a user meets it, from the take to the shared link. Signed in to the fake
cloud, whose storage refuses uploads at first, the user records six seconds of a terminal from
the Recordings page (the private sound server's sine, the synthetic camera); the take waits
under "Needs attention". "Edit Studio" opens the editor: the live preview in its Studio frame,
the tabs and the transport, beside or above the controls as the window's width allows. A zoom
placed by a click on the picture, an area dragged over it, a strength dragged for two seconds
and the cursor hidden all land in "draft.json", which is written once the edits pause; going
back and discarding deletes it. Edited again and saved, the take's video is rendered anew: the
frames inside the added zoom change, the frames after it do not, and the review plays it. With
storage working again "Retry upload" copies the link, the cloud detail plays the new entry, and
its shared page, opened through the desktop's `xdg-open`, serves exactly the saved video."""

import ctypes
import hashlib
import json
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
import urllib.request

import velmo_e2e
from velmo_e2e import pyatspi, task, workspace
from test_cloud_account import FakeCloud
import test_recordings_player
from test_recordings_player import RATE, Monitor, loud, tone_share

# Storage's own sentence says what to do, so the page adds no second advice.
# The take has become its share-ready movie: the sentence names its state as its row does.
REFUSED = "Waiting for upload. The upload was interrupted. Choose Retry upload to continue."
SAVED = "Changes prepared. Choose Retry upload to save this version to Velmo Cloud."
CLEAN = "Preview your edits, then save and share."
UNSAVED = "Unsaved edits \u00b7 only on this computer"
ZOOM_PICKING = "Click the original frame to place the zoom focus."
AREA_PICKING = "Drag over the original frame to select an area."
ZOOM_OVERLAY = "Choose focus on original frame. Position sliders are also available below."
AREA_OVERLAY = "Select highlight area. Position and size sliders are also available below."
SECONDS = 6

# The desktop's own `xdg-open`, as Velmo's link opener finds it first on PATH: it only notes
# what it was asked to open.
XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$*" >> "@LOG@"
"""


class Terminal:
    """A large xterm full of text in the middle of the screen: the take's picture, detailed
    enough that a zoom changes all of it."""

    TITLE = "Studio terminal"

    def __init__(self):
        script = ("stty -echo; seq -f 'row %02g  The Studio zooms into this terminal: 0123456789 "
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz' 1 40; exec sleep 600")
        self.process = subprocess.Popen(
            ["xterm", "-fa", "DejaVu Sans Mono", "-fs", "13", "-geometry", "120x40+300+120", "-bg", "white",
             "-fg", "black", "-T", self.TITLE, "-e", "sh", "-c", script],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", self.TITLE], check=True,
                       stdout=subprocess.DEVNULL, timeout=velmo_e2e.TIMEOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


class FileEvents:
    """The files renamed into place or written in a folder, as Linux's inotify reports them:
    a file written atomically (a temporary file renamed over it) counts once."""

    MOVED_TO, CLOSE_WRITE, DELETE = 0x80, 0x8, 0x200

    def __init__(self, folder):
        self._libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.MOVED_TO | self.CLOSE_WRITE | self.DELETE
        if self._libc.inotify_add_watch(self.fd, folder.encode(), mask) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {folder}")
        self.events = []

    def _read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                self.events.append((mask, name))
                offset += 16 + length

    def writes(self, name):
        """How often `name` has been written so far."""
        self._read()
        return sum(1 for mask, found in self.events if found == name and mask & (self.MOVED_TO | self.CLOSE_WRITE))

    def close(self):
        os.close(self.fd)


def velmo_clock(seconds):
    """A time as Velmo's clocks show it: whole seconds, "m:ss", or "h:mm:ss" from an hour."""
    s = int(seconds) if seconds > 0 else 0
    return f"{s // 60}:{s % 60:02d}" if s < 3600 else f"{s // 3600}:{s // 60 % 60:02d}:{s % 60:02d}"


def manual(items):
    """The zooms or areas of a draft that the user made."""
    return [item for item in items if not item.get("automatic")]


def tab(app, name):
    """One of the editor's tabs, among the buttons of its "Edit" group."""
    return app.find(name, within=app.find("Edit"))


def frame(path, at, out):
    """The movie's picture at `at` seconds as a PNG."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-ss", str(at), "-i", path, "-frames:v", "1", out], check=True)
    return out


def psnr(first, second):
    """The peak signal-to-noise ratio of two pictures of one size, in dB (inf when equal)."""
    result = subprocess.run(["ffmpeg", "-v", "info", "-i", first, "-i", second, "-lavfi", "psnr", "-f", "null", "-"],
                            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"average:(inf|[0-9.]+)", result.stderr)
    if not found:
        raise AssertionError(f"ffmpeg gave no PSNR: {result.stderr[-2000:]}")
    return float(found.group(1))


def probe(path):
    return json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                                     check=True, stdout=subprocess.PIPE, text=True).stdout)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def clipboard():
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


class Tone:
    """A tone the computer plays on the sound server's default sink until closed."""

    def __init__(self, hertz):
        self.process = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=20"], stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Near the loudness of the sound server's sine (the microphone here), so each tone holds
        # a fair share of a take's mix, while their sum stays below full scale.
        second = struct.pack(f"<{RATE}h", *(int(12000 * math.sin(2 * math.pi * hertz * i / RATE))
                                            for i in range(RATE)))
        self.writer = threading.Thread(target=self._write, args=(second,), daemon=True)
        self.writer.start()
        # Started is not yet heard: pacat has to connect, and the server fills a new stream's
        # buffer before the sink plays it, seconds on a busy machine. A take begun before the
        # sink carries the tone would rightly record silence, so the tone is ready only then.
        monitor = Monitor()
        try:
            deadline = time.monotonic() + velmo_e2e.TIMEOUT
            while True:
                time.sleep(0.1)
                recent = monitor.samples(max(0, monitor.mark() - RATE // 5 * 2))
                if len(recent) >= RATE // 10 and loud(recent) > -40 and tone_share(recent, hertz) > 0.2:
                    break
                if time.monotonic() > deadline:
                    self.close()
                    raise AssertionError(f"the {hertz} Hz tone never reached the sink")
        finally:
            monitor.close()

    def _write(self, second):
        try:
            while True:
                self.process.stdin.write(second)
                self.process.stdin.flush()
        except (BrokenPipeError, ValueError, OSError):
            pass

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class StudioEditorTest(velmo_e2e.VelmoTestCase):
    def long_wait(self, app, condition, what, factor=2):
        return app.wait_for(condition, timeout=velmo_e2e.TIMEOUT * factor, what=what)

    @staticmethod
    def enabled(app, node):
        return app.has_state(node, pyatspi.STATE_ENABLED)

    @staticmethod
    def entries(app):
        try:
            with open(os.path.join(app.data, "recordings", "recordings.json"), encoding="utf-8") as f:
                library = json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return []
        return library if isinstance(library, list) else library.get("recordings", [])

    @staticmethod
    def studio_folder(app, entry):
        return os.path.join(app.data, "recordings", os.path.splitext(entry["filename"])[0] + ".studio")

    def draft(self, app, entry):
        """The take's "draft.json", or None while there is none."""
        try:
            with open(os.path.join(self.studio_folder(app, entry), "draft.json"), encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def wait_for_draft(self, app, entry, condition, what):
        last = {}

        def check():
            last["draft"] = self.draft(app, entry)
            return last["draft"] if last["draft"] is not None and condition(last["draft"]) else None
        try:
            return app.wait_for(check, what=what)
        except AssertionError as error:
            raise AssertionError(f"{error}; last draft: {json.dumps(last.get('draft'))[:3000]}") from None

    @staticmethod
    def reveal(app, target, role=None):
        """Scrolls the page with the wheel, as a user does, until the whole control is in view,
        and gives it: over the left margin of the view that cuts it off, where no control takes
        the wheel."""
        node = app.find(target, role) if isinstance(target, str) or callable(target) else target

        def whole(box, inside):
            x, y, w, h = box
            px, py, pw, ph = inside
            return px <= x and py <= y and x + w <= px + pw and y + h <= py + ph
        for _ in range(80):
            box = app.extents(node)
            viewport = node.parent
            while viewport is not None and viewport.getRoleName() != "application" \
                    and whole(box, app.extents(viewport)):
                viewport = viewport.parent
            if viewport is None or viewport.getRoleName() == "application":
                return node
            x, y, _, height = app.extents(viewport)
            velmo_e2e._run("xdotool", *velmo_e2e.pointer_to(x + 6, y + height // 2), "click", "--repeat", "2",
                           "--delay", "20", "5" if box[1] > y + height // 2 else "4")
            StudioEditorTest.settle(app, 0.1)
        raise AssertionError(f"{node.getRoleName()} {node.name!r} did not scroll into view")

    def click(self, app, target, role=None):
        """A real click on a control once it is scrolled into view."""
        app.click(self.reveal(app, target, role))

    @staticmethod
    def panel_frame(app):
        (x, y, w, h), _ = velmo_e2e.window_geometry(app.panel_window())
        return x, y, w, h

    def resize_panel(self, app, left, top, right, bottom):
        """Drags the panel's top-left and bottom-right corners, as a user resizes it, to those
        edges of the screen; waits for each to take."""
        x, y, w, h = self.panel_frame(app)
        if (x + w, y + h) != (right, bottom):
            app.drag((x + w - 6, y + h - 6), (right - 6, bottom - 6), steps=16)
            app.wait_for(lambda: self.panel_frame(app) != (x, y, w, h), what="the panel's corner to move")
        x, y, w, h = self.panel_frame(app)
        if (x, y) != (left, top):
            app.drag((x + 6, y + 6), (left + 6, top + 6), steps=16)
            app.wait_for(lambda: self.panel_frame(app) != (x, y, w, h), what="the panel's corner to move")
        last = {}

        def steady():
            frame = self.panel_frame(app)
            still = last.get("frame") == frame
            last["frame"] = frame
            return frame if still else None
        return app.wait_for(steady, what="the panel to stand still")

    # ---- The take

    def record(self, app, cloud):
        """Six seconds of the terminal recorded from the page with the computer's sound (a
        1 kHz tone the computer plays meanwhile) and the microphone (the sound server's 440 Hz
        sine), stopped with "Stop & share"; the upload is refused, so the take waits, its MP4
        prepared. Gives its entry."""
        terminal = Terminal()
        self.addCleanup(terminal.close)
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.click("New recording", "push button")
        app.click(lambda name: name.startswith("Recording source: "), "push button")
        app.click("Entire screen")
        app.find("Recording source: Entire screen", "push button")
        app.click("Recording options", "push button")
        system_audio = app.find("System audio", "check box")
        if not app.has_state(system_audio, pyatspi.STATE_CHECKED):
            app.click(system_audio)
            app.wait_for(lambda: app.has_state(system_audio, pyatspi.STATE_CHECKED), what="System audio on")
        app.key("Escape")
        app.gone("System audio", "check box")
        tone = Tone(1000)
        self.addCleanup(tone.close)
        app.click("Start recording", "push button")
        app.panel_gone()
        app.reopen()
        app.find("RECORDING", timeout=velmo_e2e.TIMEOUT * 2)
        app.wait_for(lambda: (app.take_clock() or 0) >= SECONDS, timeout=SECONDS + velmo_e2e.TIMEOUT * 2,
                     what=f"the clock to reach {SECONDS} s")
        app.screenshot("recording")
        app.click("Stop & share", "push button")
        tone.close()
        app.find(REFUSED, "label", timeout=velmo_e2e.TIMEOUT * 12)
        terminal.close()
        entries = self.long_wait(app, lambda: [e for e in self.entries(app) if e.get("filename", "").endswith(".mp4")],
                                 "the take's share-ready MP4", factor=6)
        self.assertEqual(len(entries), 1)
        return entries[0]

    def show_attention(self, app, entry):
        if not app.panel_showing():
            app.reopen()
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.find("Needs attention", "label")
        app.find(entry["title"], "label")
        app.find(lambda name: bool(re.fullmatch(r"\d+:\d\d \u00b7 Waiting for upload", name or "")), "label")
        app.find("Retry upload", "push button")

    # ---- The editor

    @staticmethod
    def project(app, entry):
        with open(os.path.join(StudioEditorTest.studio_folder(app, entry), "project.json"), encoding="utf-8") as f:
            return json.load(f)

    @staticmethod
    def backdrop_like(colour):
        """The Studio backdrop's deep blue to violet, not the black desktop of the source."""
        r, g, b = colour
        return b >= 70 and b > r + 20 and b > g + 20

    def preview_top(self, app):
        """The colour of the preview's picture a little below its top edge, in the middle."""
        x, y, w, h = app.extents(app.find("Studio preview"))
        return velmo_e2e.screen_pixel(x + w // 2, y + max(4, h // 50))

    def arrangement(self, app):
        """Where the controls stand beside the preview: "wide" when the tabs are right of the
        picture and level with it, "narrow" when they are below it."""
        px, py, pw, ph = app.extents(app.find("Studio preview"))
        tx, ty, _, _ = app.extents(tab(app, "Zoom"))
        if tx >= px + pw and ty < py + ph:
            return "wide"
        if ty >= py + ph:
            return "narrow"
        return None

    def open_editor(self, app, entry):
        """"Edit Studio" opens the editor on the take: its title and subtitle, the tabs, the
        transport at 0:00 of the take's length, and the live preview in its Studio frame."""
        self.click(app, "Edit Studio", "push button")
        app.find("Studio", "label")
        app.find(CLEAN, "label")
        app.find("Back to recording", "push button")
        # The page changed under the focus: it goes to the editor's first control, not back to
        # the window's first button.
        app.wait_for(lambda: app.focused() is not None and app.focused().name == "Back to recording",
                     what="the editor's first control to have the focus")
        for name in ("Zoom", "Highlights", "Appearance"):
            tab(app, name)
        app.find("Play Studio preview", "push button")
        # The transport's times, as a screen reader reads them.
        editor = app.find("Studio editor")
        app.find("0:00", "label", within=editor)
        app.find(velmo_clock(self.project(app, entry)["duration"]), "label", within=editor)
        save = app.find("Save changes", "push button")
        self.assertFalse(self.enabled(app, save))
        self.reveal(app, "Studio preview")
        self.long_wait(app, lambda: self.backdrop_like(self.preview_top(app)), "the Studio backdrop in the preview",
                       factor=4)
        app.screenshot("editor")
        # The preview plays the take's sound, both of its tracks mixed: the microphone's 440 Hz
        # and the computer's 1 kHz.
        monitor = Monitor()
        self.addCleanup(monitor.close)
        app.click("Play Studio preview", "push button")
        heard = test_recordings_player.RecordingsPlayerTest.heard(self, app, monitor, "the Studio preview's Play",
                                                                  seconds=1, within=6)
        self.assertGreater(tone_share(heard, 440), 0.1)
        self.assertGreater(tone_share(heard, 1000), 0.1)
        app.click("Pause Studio preview", "push button")
        app.find("Play Studio preview", "push button")
        # Back to the start, as a screen reader sets the playhead, for the edits that follow.
        playhead = app.find("Video playhead", "slider", within=editor)
        playhead.queryValue().currentValue = 0
        app.find("0:00", "label", within=editor)

    def check_arrangements(self, app):
        """Wide, the controls stand right of the preview; narrowed, below it."""
        home = self.panel_frame(app)
        self.resize_panel(app, 0, home[1], 1920, home[1] + home[3])
        self.assertGreaterEqual(self.panel_frame(app)[2], 1800)
        app.wait_for(lambda: self.arrangement(app) == "wide", what="the controls right of the preview")
        app.screenshot("editor-wide")
        frame = self.panel_frame(app)
        self.resize_panel(app, frame[0], frame[1], frame[0] + 700, frame[1] + frame[3])
        app.wait_for(lambda: self.arrangement(app) == "narrow", what="the controls under the preview")
        app.screenshot("editor-narrow")
        self.resize_panel(app, home[0], home[1], home[0] + home[2], home[1] + home[3])

    def overlay(self, app, zoom):
        return app.find(ZOOM_OVERLAY if zoom else AREA_OVERLAY, timeout=velmo_e2e.TIMEOUT * 4)

    def place_zoom(self, app, entry):
        """"Add zoom" adds a block at the playhead and asks for the focus over a still of the
        source; a click at the picture's centre places it there."""
        self.click(app, "Add zoom", "push button")
        app.find("Zoom from 0:00 to 0:03", "push button")
        app.find(ZOOM_PICKING, "label")
        overlay = self.overlay(app, True)
        # The editor scrolls what the user needs next into the panel: the still, its
        # instruction and "Save changes", wherever "Add zoom" had the page scrolled to.
        (wx, wy, ww, wh), _ = velmo_e2e.window_geometry(app.panel_window())

        def inside_panel():
            for node in (app.find(ZOOM_PICKING, "label"), overlay, app.find("Save changes", "push button")):
                x, y, w, h = app.extents(node)
                if not (wx <= x and x + w <= wx + ww and wy <= y and y + h <= wy + wh):
                    return None
            return True
        app.wait_for(inside_panel, what="the still, its instruction and Save changes inside the panel")
        self.long_wait(app, lambda: not self.backdrop_like(self.preview_top(app)), "the still without the backdrop")
        app.screenshot("zoom-picking")
        x, y, w, h = app.extents(overlay)
        app.click_at(x + w // 2, y + h // 2)
        draft = self.wait_for_draft(app, entry, lambda d: len(manual(d["zooms"])) == 1
                                    and abs(manual(d["zooms"])[0]["x"] - 0.5) < 0.02, "the zoom in draft.json")
        zoom = manual(draft["zooms"])[0]
        self.assertAlmostEqual(zoom["y"], 0.5, delta=0.02)
        self.assertEqual(zoom["scale"], 1.65)
        self.assertEqual((zoom["start"], zoom["end"]), (0, 3))
        app.gone(ZOOM_PICKING, "label")
        app.find(UNSAVED, "label")

    def edit(self, app, entry):
        """The edits of one session: a zoom, an area, the strength dragged, the cursor hidden;
        each lands in draft.json."""
        self.place_zoom(app, entry)

        # An area dragged over the middle half of the picture.
        app.act(tab(app, "Highlights"), "Toggle")
        self.click(app, "Add area", "push button")
        app.find(AREA_PICKING, "label")
        overlay = self.overlay(app, False)
        x, y, w, h = app.extents(overlay)
        app.drag((x + w // 4, y + h // 4), (x + 3 * w // 4, y + 3 * h // 4), steps=16)
        draft = self.wait_for_draft(app, entry, lambda d: len(d["highlights"]) == 1
                                    and abs(d["highlights"][0]["width"] - 0.5) < 0.02, "the area in draft.json")
        area = draft["highlights"][0]
        for key in ("x", "y", "width", "height"):
            self.assertAlmostEqual(area[key], 0.25 if key in ("x", "y") else 0.5, delta=0.02, msg=key)
        self.assertEqual(area["kind"], "spotlight")
        app.find("Highlights from 0:00 to 0:03", "push button")
        app.gone(AREA_PICKING, "label")
        app.screenshot("area")

        # "Zoom strength" dragged to its end over two seconds: one write of the draft once the
        # hand stops (two if the machine stalls the drag for longer than the draft's delay).
        app.click(app.find("Zoom from 0:00 to 0:03", "push button"))
        strength = self.reveal(app, "Zoom strength", "slider")
        events = FileEvents(self.studio_folder(app, entry))
        self.addCleanup(events.close)
        x, y, w, h = app.extents(strength)
        value = strength.queryValue()
        fraction = (value.currentValue - value.minimumValue) / (value.maximumValue - value.minimumValue)
        handle = 16
        start = (x + handle // 2 + (w - handle) * fraction, y + h // 2)
        end = (x + w + 30, y + h // 2)
        gesture = ["xdotool", *velmo_e2e.pointer_to(*start), "mousedown", "1"]
        for i in range(1, 21):
            gesture += [*velmo_e2e.pointer_to(start[0] + (end[0] - start[0]) * i / 20, start[1]), "sleep", "0.1"]
        gesture += ["mouseup", "1"]
        velmo_e2e._run(*gesture)
        app.find("2.20\u00d7", "label")
        self.wait_for_draft(app, entry, lambda d: manual(d["zooms"])[0]["scale"] == 2.2, "the strength in draft.json")
        self.settle(app, 1.0)
        self.assertIn(events.writes("draft.json"), (1, 2))

        # The cursor hidden through the switch's own action, as a screen reader does it.
        app.click(tab(app, "Appearance"))
        app.act(self.reveal(app, "Show cursor", "check box"), "Toggle")
        self.wait_for_draft(app, entry, lambda d: d["style"]["cursorEnabled"] is False, "the hidden cursor in draft.json")
        app.wait_for(lambda: not self.enabled(app, app.find("Smooth cursor movement", "check box")),
                     what="Smooth cursor movement to grey out")
        self.assertFalse(self.enabled(app, app.find("Cursor size", "slider")))
        self.assertTrue(self.enabled(app, app.find("Highlight clicks", "check box")))
        app.screenshot("cursor-hidden")

    def discard(self, app, entry):
        """Back with edits asks first: Cancel keeps everything, "Discard edits" deletes the draft
        and shows the review."""
        self.click(app, "Back to recording", "push button")
        app.sheet("Discard unsaved edits?")
        app.click_in_sheet("Discard unsaved edits?", "Cancel", "push button")
        app.find("Unsaved edits · only on this computer", "label")
        self.assertIsNotNone(self.draft(app, entry))
        self.click(app, "Back to recording", "push button")
        sheet, _ = app.sheet("Discard unsaved edits?")
        app.find("The last saved video and original recording stay unchanged.", within=sheet)
        app.screenshot("discard")
        app.click_in_sheet("Discard unsaved edits?", "Discard edits", "push button")
        app.find("Back to recordings", "push button")
        app.find("Recording title", "text", text=entry["title"])
        app.wait_for(lambda: self.draft(app, entry) is None
                     and not os.path.exists(os.path.join(self.studio_folder(app, entry), "draft.json")),
                     what="draft.json to go")

    def save(self, app, entry):
        """A zoom at the start, saved: the header counts the render up, then the page says the
        changes are prepared, and the review plays the new video."""
        self.click(app, "Edit Studio", "push button")
        app.find(CLEAN, "label")
        self.place_zoom(app, entry)
        self.click(app, "Save changes", "push button")
        seen = []

        def rendered():
            for node in app.all(role="label"):
                shown = re.fullmatch(r"Saving (\d+)%", node.name or "")
                if shown and (not seen or seen[-1] != int(shown.group(1))):
                    seen.append(int(shown.group(1)))
                    if len(seen) == 2:
                        app.screenshot("saving")
            # The editor gives way to the take's review once the save is committed.
            return not app.all("Studio editor") and app.all("Back to recordings", "push button")
        app.wait_for(rendered, timeout=velmo_e2e.TIMEOUT * 12, what="the save to end in the review")
        with self.subTest("the page says the changes are prepared"):
            app.saw(SAVED, "label", timeout=velmo_e2e.TIMEOUT / 2)
        app.screenshot("saved")
        self.assertTrue(seen and seen == sorted(seen) and seen[-1] > seen[0], seen)
        self.assertFalse(os.path.exists(os.path.join(self.studio_folder(app, entry), "draft.json")))

        # The review plays the new video.
        app.find("Back to recordings", "push button")
        video = app.find("Video")
        self.click(app, app.find("Play", "push button", within=video))
        self.long_wait(app, lambda: app.all(lambda name: bool(re.fullmatch(r"0:0[1-9] / \d+:\d\d", name or "")),
                                            "label"), "the new video to play")
        app.screenshot("review-playing")
        app.click(app.find("Pause", "push button", within=video))

    # ---- The shared link

    def publish(self, app, cloud, entry, saved, xdg_log):
        """Storage works again: "Retry upload" sends the saved video, copies the link and opens
        the cloud detail, which plays; its shared page serves the very bytes of `saved`."""
        cloud.tell("storage 200")
        subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True, check=True)
        self.click(app, "Retry upload", "push button")
        self.long_wait(app, lambda: "/watch/" in clipboard(), "the link on the clipboard", factor=6)
        link = clipboard()
        self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/watch/[0-9a-f]{64}$")
        self.long_wait(app, lambda: not self.entries(app), "the take to leave recordings.json")

        # The cloud detail of the new entry opens and plays.
        app.find("Open shared recording", "push button", timeout=velmo_e2e.TIMEOUT * 2)
        app.find("Recording title", "text", text=entry["title"])
        play = app.find("Play", "push button", within=app.find("Video"), timeout=velmo_e2e.TIMEOUT * 2)
        self.click(app, play)
        app.find("Pause", "push button", within=app.find("Video"))
        self.long_wait(app, lambda: app.all(lambda name: bool(re.fullmatch(r"0:0[1-9] / \d+:\d\d", name or "")),
                                            "label"), "the cloud video to play")
        app.screenshot("cloud-detail")

        # The shared page in the desktop's browser.
        app.act(app.find("Open shared recording", "push button"), "Press")

        def opened():
            try:
                with open(xdg_log, encoding="utf-8") as f:
                    return [line.strip() for line in f if line.strip()]
            except FileNotFoundError:
                return []
        self.assertEqual(app.wait_for(opened, what="xdg-open to be asked"), [link])
        page = urllib.request.urlopen(link, timeout=10).read().decode()
        video = re.search(r'src="([^"]+)"', page).group(1)
        served = os.path.join(tempfile.mkdtemp(prefix="velmo-studio-"), "served.mp4")
        self.addCleanup(shutil.rmtree, os.path.dirname(served), True)
        with open(served, "wb") as f:
            f.write(urllib.request.urlopen(video, timeout=30).read())
        probed = probe(served)
        streams = sorted((s["codec_type"], s["codec_name"]) for s in probed["streams"])
        self.assertEqual(streams, [("audio", "aac"), ("video", "h264")])
        picture = next(s for s in probed["streams"] if s["codec_type"] == "video")
        self.assertLessEqual(picture["width"], 1920)
        self.assertLessEqual(picture["height"], 1080)
        self.assertEqual(sha256(served), sha256(saved))

    # ---- The test

    def test_edit_save_and_share_a_take(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        cloud = FakeCloud("--store-session")
        self.addCleanup(cloud.close)
        cloud.tell("storage 403")
        scratch = tempfile.mkdtemp(prefix="velmo-studio-")
        self.addCleanup(shutil.rmtree, scratch, True)
        bin_folder = os.path.join(scratch, "bin")
        os.makedirs(bin_folder)
        xdg_log = os.path.join(scratch, "xdg-open.log")
        with open(os.path.join(bin_folder, "xdg-open"), "w", encoding="utf-8") as f:
            f.write(XDG_OPEN.replace("@LOG@", xdg_log))
        os.chmod(os.path.join(bin_folder, "xdg-open"), 0o700)
        app = self.launch(workspace(tasks=[task("Write the report")]),
                          env={**cloud.env, "VELMO_SYNTHETIC_CAMERA": "1",
                               "PATH": bin_folder + os.pathsep + os.environ.get("PATH", "")},
                          isolated=False)
        if not app.panel_showing():
            app.reopen()

        entry = self.record(app, cloud)
        self.show_attention(app, entry)
        app.screenshot("needs-attention")
        movie = os.path.join(app.data, "recordings", entry["filename"])
        before = os.path.join(scratch, "before.mp4")
        shutil.copyfile(movie, before)

        self.open_editor(app, entry)
        self.check_arrangements(app)
        self.edit(app, entry)
        self.discard(app, entry)
        self.save(app, entry)

        # The frame in the middle of the added zoom differs clearly from the video before;
        # the frame long after it still matches.
        entry = self.entries(app)[0]
        movie = os.path.join(app.data, "recordings", entry["filename"])
        saved = os.path.join(scratch, "saved.mp4")
        shutil.copyfile(movie, saved)
        inside = psnr(frame(before, 1.5, os.path.join(app.artifacts, "before-1.5s.png")),
                      frame(saved, 1.5, os.path.join(app.artifacts, "saved-1.5s.png")))
        after = psnr(frame(before, 5.5, os.path.join(app.artifacts, "before-5.5s.png")),
                     frame(saved, 5.5, os.path.join(app.artifacts, "saved-5.5s.png")))
        self.assertLess(inside, 25)
        self.assertGreater(after, 30)

        self.publish(app, cloud, entry, saved, xdg_log)


if __name__ == "__main__":
    velmo_e2e.main()
