"""End-to-end tests of the real Velmo, driven as a user or a screen reader meets it.

A test starts the built `velmo` on a fresh data folder, finds its controls through the
accessibility tree (AT-SPI) by accessible name and role, clicks them with XTEST at their
centre on the screen, types keys, and reads the texts and "state.json" back. Run every test
file inside `scripts/e2e-session.sh` (a private Xvfb, session bus, accessibility bus and
window manager) with `/usr/bin/python3`, which has pyatspi. `VELMO_EXECUTABLE` names the
program; `VELMO_E2E_ARTIFACTS` a folder for screenshots and the program's output.

    class TaskPageTest(velmo_e2e.VelmoTestCase):
        def test_add(self):
            app = self.launch(velmo_e2e.workspace(tasks=[velmo_e2e.task("A")]))
            app.click("New task", "text")
            app.type("B\\n")
            app.wait_for_state(lambda s: [t["title"] for t in s["tasks"]] == ["A", "B"])
"""

import base64
import datetime
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import uuid
import warnings

import pyatspi
from gi.repository import GLib

# pyatspi's own calls trip GObject deprecation warnings that say nothing about Velmo.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# Long enough for a sanitizer build on a busy machine; every wait polls its condition.
TIMEOUT = float(os.environ.get("VELMO_E2E_TIMEOUT", "20"))
POLL = 0.05
# The desktop's colour while a test runs (`VelmoTestCase.paint_desktop`).
DESKTOP = (0x3a, 0x5f, 0x7a)
# What LeakSanitizer may find at the program's exit and why it is no leak of Velmo's.
LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                 "scripts", "lsan-suppressions.txt")
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")


class AppExited(AssertionError):
    """The program ended while the test still needed it."""


def task(title, **fields):
    """An active task record for a seeded workspace; `fields` override the defaults."""
    record = {
        "id": str(uuid.uuid4()).upper(),
        "title": title,
        "createdAt": 1_700_000_000,
        "queuedAt": 1_700_000_000,
        "accumulatedTime": 0,
        "completions": [],
    }
    record.update(fields)
    return record


def completed_task(title, minutes=25, **fields):
    """A completed task with one completion of `minutes`."""
    record = task(title, **fields)
    record.setdefault("completions", [])
    if not record["completions"]:
        record["completions"] = [{
            "id": str(uuid.uuid4()).upper(),
            "queuedAt": 1_700_000_000,
            "startedAt": 1_700_000_100,
            "completedAt": 1_700_000_100 + minutes * 60,
            "duration": minutes * 60,
        }]
    record["accumulatedTime"] = record["completions"][-1]["duration"]
    return record


def clip(text, kind="text", source="Terminal", minutes_ago=5, pinned=False, image=None, files=(), **fields):
    """A clipboard history entry for a seeded workspace; `image` is PNG bytes kept inline (the
    store writes them to "clipboard-images" at its first save)."""
    record = {
        "id": str(uuid.uuid4()).upper(),
        "kind": kind,
        "text": text,
        "fileURLs": list(files),
        "source": source,
        "copiedAt": time.time() - minutes_ago * 60,
        "pinned": pinned,
    }
    if image is not None:
        record["imageData"] = base64.b64encode(image).decode()
    record.update(fields)
    return record


def png(width, height, colour=(0xd0, 0x60, 0x30)):
    """A small PNG of one colour, made with ImageMagick."""
    return subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#%02x%02x%02x" % colour, "png:-"],
                          check=True, stdout=subprocess.PIPE).stdout


# The members of the first page, then the long lists, in the order Velmo writes them: such a
# file is read in two parts, the lists after the first window.
FIRST_PART = ("version", "settings", "activeTaskID", "pinnedTaskID", "secondPinnedTaskID", "writingText",
              "workspace", "ideas", "tasks")


def workspace(tasks=(), completed=(), settings=None, saved=None, onboarded=True, **top):
    """A "state.json" the store reads, in the order Velmo writes it: the guide finished unless
    `onboarded` is false."""
    state = {
        "version": 6,
        "settings": {"onboardingVersion": 1 if onboarded else 0},
        "writingText": "",
        "workspace": {},
        "ideas": [],
        "tasks": list(tasks),
        "completedTasks": list(completed),
        "clips": [],
        "deletedItems": [],
        "notes": [],
    }
    state["settings"].update(settings or {})
    state["workspace"].update(saved or {})
    state.update(top)
    first = {key: state[key] for key in FIRST_PART if key in state}
    return {**first, **{key: value for key, value in state.items() if key not in first}}


def titles(state):
    """The active tasks' titles in list order."""
    return [t["title"] for t in state["tasks"]]


def _run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def pointer_to(x, y):
    """xdotool steps that take the pointer to (x, y) as a mouse does. An absolute `mousemove`
    warps the pointer, which no input device reports (a program that follows the pointer by
    its devices' raw motion never hears of it); the last pixel is therefore a relative move,
    made through XTEST like a real mouse's."""
    x, y = int(x), int(y)
    step = 1 if x > 0 else -1
    return ["mousemove", str(x - step), str(y), "mousemove_relative", "--", str(step), "0"]


class VelmoApp:
    """One running Velmo on its own data folder."""

    def __init__(self, state=None, env=None, args=(), executable=None, artifacts=None, isolated=True, folder=None,
                 check_leaks=False):
        """`isolated` runs the isolated workspace (`--data-directory`); without it Velmo runs as
        a user's would, with the default data folder, the calendar connection and the keyring,
        inside private XDG folders. `folder` starts it again on an earlier run's folders.
        `check_leaks` has the sanitizer build look for leaks when the program exits."""
        self.executable = executable or os.environ.get("VELMO_EXECUTABLE", "velmo")
        self.isolated = isolated
        self.owns_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="velmo-e2e-")
        self.data = os.path.join(self.folder, "data" if isolated else "Velmo")
        os.makedirs(self.data, mode=0o700, exist_ok=True)
        if state is not None:
            with open(self.state_path, "w", encoding="utf-8") as f:
                json.dump(state, f)
            os.chmod(self.state_path, 0o600)
        self.artifacts = artifacts or os.environ.get("VELMO_E2E_ARTIFACTS") or self.folder
        os.makedirs(self.artifacts, exist_ok=True)
        self.output_path = os.path.join(self.artifacts, "velmo.log")
        environment = dict(os.environ)
        environment.pop("QT_QPA_PLATFORM", None)
        environment.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "XDG_DATA_HOME": self.folder,
                            "XDG_CONFIG_HOME": self.folder, "XDG_CACHE_HOME": os.path.join(self.folder, "cache")})
        # The sanitizer build's leak check, off for the test programs (GoogleTest's and Qt's
        # harnesses keep what they made), is on for the program's own exit where a test asks:
        # every allocation of a clean quit is accounted for. It is not on everywhere because
        # its scan of a large heap at exit (a workspace of twenty thousand tasks) takes longer
        # than a test waits for a quit on a busy machine.
        if check_leaks and "ASAN_OPTIONS" in environment:
            environment["ASAN_OPTIONS"] += ":detect_leaks=1"
            environment["LSAN_OPTIONS"] = f"suppressions={LEAK_SUPPRESSIONS}:print_suppressions=0"
        environment.update(env or {})
        self._environment = environment
        self.launch_env = dict(env or {})
        self.args = tuple(args)
        # A later run on the same folder keeps the earlier output beside its own.
        self._output = open(self.output_path, "a", encoding="utf-8")
        self.process = subprocess.Popen([self.executable, *self._folder_arguments(), *args], env=environment,
                                        stdout=self._output, stderr=subprocess.STDOUT)
        self._application = None
        self.returncode = None
        # Popups (menus, popovers) are windows of their own that the application's tree does
        # not list; like a screen reader, the helper learns of them from focus and showing
        # events and searches them too.
        self._popups = []
        # Nodes already found listed by their parents up to the application: a long list that
        # builds a screenful of rows as it scrolls sends a showing event for every control of
        # every row, and walking each one's ancestors again, a question to the program at every
        # step, held the helper up for seconds.
        self._attached = set()
        # What a screen reader heard from the start: (role, name) of every node that came on
        # screen or was renamed while on screen, so a transient message that came and went
        # between two looks at the tree still counts (`saw`). Per node: its last heard name
        # and whether it was showing.
        self._heard = []
        self._nodes_heard = {}
        pyatspi.Registry.registerEventListener(self._on_event, *self.EVENTS)
        try:
            self.wait_for(self._find_application, what="Velmo in the accessibility tree")
            self.wait_for(self.window_showing, what="a Velmo window on screen")
        except BaseException:
            self.cleanup()
            raise

    # ---- The program

    def _folder_arguments(self):
        return ["--data-directory", self.data] if self.isolated else []

    @property
    def state_path(self):
        return os.path.join(self.data, "state.json")

    def path(self, name):
        """A file of the data folder."""
        return os.path.join(self.data, name)

    def output(self):
        if not self._output.closed:
            self._output.flush()
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def mapped_libraries(self, *names):
        """Which of the named shared libraries (file name prefixes such as "libavcodec") the
        running program has loaded."""
        with open(f"/proc/{self.process.pid}/maps", encoding="utf-8") as f:
            files = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
        return sorted(name for name in names if any(file.startswith(name) for file in files))

    def resident_kib(self):
        """The program's resident memory now, in KiB (VmRSS)."""
        with open(f"/proc/{self.process.pid}/status", encoding="utf-8") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS for velmo")

    def alive(self):
        return self.process.poll() is None

    def _check_alive(self):
        if self.process.poll() is not None:
            raise AppExited(f"velmo exited with status {self.process.returncode}:\n{self.output()[-6000:]}")

    def stop(self):
        """Ends the program as the session would (SIGTERM) and insists on a clean exit."""
        if self.returncode is not None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                self.returncode = self.process.returncode
                raise AssertionError(f"velmo did not end on SIGTERM:\n{self.output()[-6000:]}")
        self.returncode = self.process.returncode
        self._output.close()
        output = self.output()
        if self.returncode != 0 or SANITIZER_REPORT.search(output):
            raise AssertionError(f"velmo ended with status {self.returncode}:\n{output[-8000:]}")

    def reopen(self):
        """Launches velmo again on the same folder, as a user would to bring its window back:
        the second launch hands over to this one and ends."""
        self._check_alive()
        again = subprocess.run([self.executable, *self._folder_arguments()], env=self._environment,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
        if again.returncode != 0:
            raise AssertionError(f"the second launch ended with {again.returncode}: {again.stdout.decode()}")
        self.wait_for(self.window_showing, what="the window to come back")

    def window_showing(self):
        """Whether any Velmo window is on screen."""
        return any(self._showing(w) for w in self.application)

    def cleanup(self):
        pyatspi.Registry.deregisterEventListener(self._on_event, *self.EVENTS)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self._output.closed:
            self._output.close()
        if self.owns_folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    # ---- Waiting

    def wait_for(self, condition, timeout=TIMEOUT, what="the condition"):
        """Polls `condition` until it returns something true, and returns that."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            self._check_alive()
            self._pump()
            try:
                result = condition()
                if result:
                    return result
            except (AssertionError, AppExited):
                raise
            except Exception as error:  # a node that vanished while it was read
                last_error = error
            if time.monotonic() > deadline:
                detail = f" (last error: {last_error})" if last_error else ""
                raise AssertionError(f"timed out waiting for {what}{detail}")
            time.sleep(POLL)

    # ---- The accessibility tree

    EVENTS = ("object:state-changed:focused", "object:state-changed:showing",
              "object:property-change:accessible-name")

    @staticmethod
    def _pump():
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def _on_event(self, event):
        try:
            if event.source.get_process_id() != self.process.pid:
                return
            self._hear(event)
            if not event.detail1 or event.type.startswith("object:property-change"):
                return
            # The window the node lives in: the first ancestor its parent does not list.
            node = event.source
            walked = []
            while node is not None and node.getRoleName() != "application":
                key = getattr(node, "path", None)
                if key is not None and key in self._attached:
                    break
                if node.getIndexInParent() < 0:
                    if not any(node == known for known in self._popups):
                        self._popups.append(node)
                    return
                if key is not None:
                    walked.append(key)
                node = node.parent
            self._attached.update(walked)
        except Exception:  # a node already gone
            pass

    def _hear(self, event):
        """Keeps what a screen reader would have announced: a node coming on screen with its
        name, or a node on screen taking a new name (a label's text changed)."""
        source = event.source
        key = (getattr(source, "path", None) or id(source),)
        heard = self._nodes_heard.setdefault(key, {"name": None, "showing": None})
        if event.type.startswith("object:property-change:accessible-name"):
            name = event.any_data if isinstance(event.any_data, str) else source.name
            heard["name"] = name
            if heard["showing"] is None:
                heard["showing"] = self._showing(source)
            if heard["showing"] and name:
                self._heard.append((source.getRoleName(), name))
        elif event.type.startswith("object:state-changed:showing"):
            heard["showing"] = bool(event.detail1)
            if event.detail1:
                name = heard["name"] if heard["name"] is not None else source.name
                if name:
                    self._heard.append((source.getRoleName(), name))

    def saw(self, name, role=None, timeout=TIMEOUT):
        """Waits until something with that name and role has been on screen at any moment since
        the program started, as a screen reader that follows the tree's events hears it: for
        transient messages, which a look at the tree can miss on a slow machine."""
        def matches(heard_role, heard_name):
            return (role is None or heard_role == role) and (name(heard_name) if callable(name) else heard_name == name)

        def heard():
            return any(matches(*entry) for entry in self._heard) or self.all(name, role)
        return self.wait_for(heard, timeout, f"{role or 'accessible'} {name!r} to have been on screen")

    def _showing_popups(self):
        for popup in list(self._popups):
            try:
                if self._showing(popup):
                    yield popup
                    continue
            except Exception:
                pass
            self._popups.remove(popup)

    def _nodes(self, within, showing):
        if within is not None:
            yield from self._walk(within, showing)
            return
        yield from self._walk(self.application, showing)
        for popup in self._showing_popups():
            yield popup
            yield from self._walk(popup, showing)

    def _find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.get_process_id() == self.process.pid:
                self._application = application
                return application
        return None

    @property
    def application(self):
        return self._application

    @staticmethod
    def _showing(node):
        return node.getState().contains(pyatspi.STATE_SHOWING)

    def _walk(self, node, showing):
        for child in node:
            if child is None:
                continue
            if showing and not self._showing(child):
                continue
            yield child
            yield from self._walk(child, showing)

    def all(self, name=None, role=None, showing=True, within=None):
        """Every accessible under `within` (default: all windows) with that name and role.
        `name` is a string or a predicate; `role` an AT-SPI role name ("push button")."""
        found = []
        for node in self._nodes(within, showing):
            if role is not None and node.getRoleName() != role:
                continue
            if name is not None:
                if callable(name):
                    if not name(node.name):
                        continue
                elif node.name != name:
                    continue
            found.append(node)
        return found

    def find(self, name=None, role=None, showing=True, within=None, timeout=TIMEOUT, text=None):
        """The first such accessible, waiting for it to appear; `text` also matches its text."""
        def lookup():
            for node in self.all(name, role, showing, within):
                if text is None or self.text(node) == text:
                    return node
            return None
        label = f"{role or 'accessible'} {name!r}" + (f" with text {text!r}" if text is not None else "")
        return self.wait_for(lookup, timeout, label)

    TAKE_CLOCK = re.compile(r"^(\d+):(\d\d)$")

    def take_clock(self):
        """The running take's clock as the Recordings page shows it, in seconds; None before it
        runs."""
        for node in self.all(role="label"):
            shown = self.TAKE_CLOCK.match(node.name or "")
            if shown:
                return int(shown.group(1)) * 60 + int(shown.group(2))
        return None

    def gone(self, name=None, role=None, within=None, timeout=TIMEOUT):
        """Waits until nothing with that name and role is on screen."""
        self.wait_for(lambda: not self.all(name, role, True, within), timeout, f"{role or ''} {name!r} to go")

    CONTROL_ROLES = ("push button", "toggle button", "check box", "radio button", "text", "entry",
                     "password text", "combo box", "spin button", "menu item", "slider", "progress bar")

    def unnamed_controls(self, within=None):
        """Controls on screen, and anything else of the tree that takes the focus (a scroll pane
        that does for its keys), that a screen reader could only call by their role. (A part the
        tree leaves out on purpose, such as the field inside a spin box, whose box has the focus
        and the name, is heard of by its showing events only: its parent does not list it.)"""
        def focusable(node):
            return self.has_state(node, pyatspi.STATE_FOCUSABLE) and node.getIndexInParent() >= 0
        return [f"{node.getRoleName()} at {self.extents(node)}" for node in self.all(within=within)
                if (node.getRoleName() in self.CONTROL_ROLES or focusable(node)) and not node.name]

    @staticmethod
    def text(node):
        try:
            return node.queryText().getText(0, -1)
        except NotImplementedError:
            return None

    @staticmethod
    def has_state(node, state):
        return node.getState().contains(state)

    def keyboard_in(self, target, role=None, timeout=TIMEOUT):
        """Waits until a control (found by name and role, or given) has the keyboard focus and
        returns it: keys typed into a field that has just appeared reach it only from then on."""
        node = self._resolve(target, role)
        return self.wait_for(lambda: node if self.has_state(node, pyatspi.STATE_FOCUSED) else None, timeout,
                             f"{node.getRoleName()} {node.name!r} to have the keyboard")

    def focused(self):
        """The accessible that has the keyboard focus, if any."""
        for node in self.all():
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        return None

    @staticmethod
    def extents(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    # ---- The user's hands (XTEST)

    def _resolve(self, target, role):
        return self.find(target, role) if isinstance(target, str) or callable(target) else target

    def visible_part(self, node):
        """The part of a control on screen: its extents cut by those of every ancestor (a
        scrolled list shows only some of its rows). None when nothing of it is visible."""
        x0, y0, w, h = self.extents(node)
        x1, y1 = x0 + w, y0 + h
        parent = node.parent
        # Up to the window: a popup's parent in the tree is its anchor, which does not clip it.
        while parent is not None and parent.getRoleName() != "application" and node.getIndexInParent() >= 0:
            px, py, pw, ph = self.extents(parent)
            if pw > 0 and ph > 0:
                x0, y0, x1, y1 = max(x0, px), max(y0, py), min(x1, px + pw), min(y1, py + ph)
            node, parent = parent, parent.parent
        return (x0, y0, x1 - x0, y1 - y0) if x1 > x0 and y1 > y0 else None

    def center(self, target, role=None):
        """The middle of the visible part of a control, waiting for it to be on screen and to
        stand still over two looks (a menu or popover that has just opened may still be moved
        into place)."""
        node = self._resolve(target, role)
        last = {}

        def settled():
            part = self.visible_part(node)
            steady = part is not None and last.get("part") == part
            last["part"] = part
            return part if steady else None
        x, y, w, h = self.wait_for(settled, what=f"{node.getRoleName()} {node.name!r} to be in view")
        return x + w // 2, y + h // 2

    # Each gesture is one xdotool command line, so its steps reach the X server in order.

    def move_to(self, x, y):
        _run("xdotool", *pointer_to(x, y))

    def click(self, target, role=None, button=1):
        """Clicks the middle of a control (found by name and role, or given)."""
        x, y = self.center(target, role)
        _run("xdotool", *pointer_to(x, y), "click", str(button))
        self._check_alive()

    def right_click(self, target, role=None):
        self.click(target, role, button=3)

    def wheel(self, target, steps, role=None):
        """Turns the mouse wheel over a control: positive steps scroll down."""
        x, y = self.center(target, role)
        _run("xdotool", *pointer_to(x, y), "click", "--repeat", str(abs(steps)), "--delay", "20",
             "5" if steps > 0 else "4")
        self._check_alive()

    def click_at(self, x, y, button=1):
        """Clicks a point of the screen (something that is no control: a window's background,
        the tray)."""
        _run("xdotool", *pointer_to(x, y), "click", str(button))
        self._check_alive()

    def drag(self, source, to, role=None, steps=12, release=True):
        """Presses on `source`, moves in small steps to `to` (each a control or a point) and lets
        go, or keeps the button down for `release()` when `release` is false."""
        x0, y0 = source if isinstance(source, tuple) else self.center(source, role)
        x1, y1 = to if isinstance(to, tuple) else self.center(to)
        gesture = ["xdotool", *pointer_to(x0, y0), "mousedown", "1"]
        for i in range(1, steps + 1):
            gesture += [*pointer_to(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps), "sleep", "0.02"]
        if release:
            gesture += ["mouseup", "1"]
        _run(*gesture)
        self._check_alive()

    def release(self, button=1):
        """Lets go of a mouse button held by `drag(…, release=False)`."""
        _run("xdotool", "mouseup", str(button))
        self._check_alive()

    def type(self, text):
        """Types text into the focused control; "\\n" presses Return."""
        for i, part in enumerate(text.split("\n")):
            if i:
                self.key("Return")
            if part:
                _run("xdotool", "type", "--delay", "15", part)
        self._check_alive()

    def key(self, *combinations):
        """Presses key combinations in turn, in xdotool's names: "ctrl+f", "Escape", "alt+Down"."""
        _run("xdotool", "key", "--delay", "30", *combinations)
        self._check_alive()

    def act(self, target, action, role=None):
        """Runs a control's accessibility action by name ("Toggle", "Press"), as a screen reader
        does for its user: no pointer and no key."""
        node = self._resolve(target, role)
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        matching = [i for i, name in enumerate(names) if name.lower() == action.lower()]
        if not matching:
            raise AssertionError(f"{node.getRoleName()} {node.name!r} offers no {action!r} action, only {names}")
        try:
            actions.doAction(matching[0])
        except GLib.GError as error:
            # The action was delivered; only its answer came later than the bus waits (a
            # sanitizer build on two busy cores, a movie playing). A screen reader does not wait
            # on that answer either: what the action did is checked by what the test does next.
            if "Did not receive a reply" not in str(error):
                raise
        self._check_alive()

    # ---- The workspace on disk

    def state(self):
        with open(self.state_path, encoding="utf-8") as f:
            return json.load(f)

    def wait_for_state(self, condition, timeout=TIMEOUT, what=None):
        """Waits until "state.json" satisfies `condition` (saves are debounced) and returns it."""
        last = {}

        def check():
            try:
                last["state"] = self.state()
            except (OSError, ValueError):
                return None
            return last["state"] if condition(last["state"]) else None
        try:
            return self.wait_for(check, timeout, what or "the saved workspace")
        except AssertionError as error:
            raise AssertionError(f"{error}; last saved: {json.dumps(last.get('state'))[:3000]}") from None

    # ---- Its windows as the window manager sees them

    def x_windows(self, title=None, mapped=True):
        """Velmo's X windows (mapped ones unless `mapped` is False), optionally by exact title."""
        # The search fails outright when a window it walks goes away under it (a menu
        # closing), and answers "nothing found" with the same status: it is asked again.
        found = []
        for _ in range(5):
            try:
                found = _output("xdotool", "search", "--all", "--pid", str(self.process.pid)).split()
                break
            except subprocess.CalledProcessError:
                continue
        windows = []
        for window in map(int, found):
            try:
                if title is not None and window_name(window) != title:
                    continue
                if mapped and not window_geometry(window)[1]:
                    continue
            except subprocess.CalledProcessError:  # gone meanwhile
                continue
            windows.append(window)
        return windows

    def sheet(self, title, timeout=TIMEOUT):
        """A sheet (a window of its own, such as a question over the dashboard) once it takes
        clicks: its node in the accessibility tree and its X window. The window manager places
        a new window after it maps, so this waits until the window is mapped and has stood
        still over a few looks."""
        last = {}

        def ready():
            windows = self.x_windows(title)
            node = next((w for w in self.application if w is not None and w.name == title and self._showing(w)),
                        None)
            if not windows and node is None:
                # A question asked inside the panel, where the control that asked it is: part of
                # the panel's window, so its extents are where it is drawn.
                node = next(iter(self.all(title, "dialog")), None)
                if node is not None:
                    return node, None
            if not windows or node is None:
                last.clear()
                return None
            geometry, mapped = window_geometry(windows[0])
            if not mapped or last.get("geometry") != geometry:
                last.update(geometry=geometry, since=time.monotonic())
                return None
            return (node, windows[0]) if time.monotonic() - last["since"] >= 0.2 else None
        return self.wait_for(ready, timeout, f"the sheet {title!r} in place")

    def click_in_sheet(self, title, name, role=None):
        """Clicks a control of a sheet where the sheet is on screen. The point comes from the
        control's place within the sheet and the window's place as the window manager reports
        it: the tree's screen positions are the program's idea of where its window is, which can
        lag behind or miss the window manager's last move, and a click aimed by them lands
        beside the sheet."""
        sheet, window = self.sheet(title)
        target = self.find(name, role, within=sheet)
        if window is None:
            self.click(target)
            return
        (wx, wy, _, _), _ = window_geometry(window)
        sx, sy, _, _ = self.extents(sheet)
        x, y, w, h = self.extents(target)
        self.click_at(wx + x - sx + w // 2, wy + y - sy + h // 2)

    def panel_windows(self):
        """The dashboard panel's X window while it is on screen: Velmo's utility window titled
        "Velmo" (its tray icon and menus carry that title too)."""
        return [window for window in self.x_windows("Velmo")
                if "_NET_WM_WINDOW_TYPE_UTILITY" in window_property(window, "_NET_WM_WINDOW_TYPE")]

    def panel_showing(self):
        """Whether the dashboard panel is on screen (the notch strip may be too, on its own)."""
        return bool(self.panel_windows())

    def _on_screen(self, windows, timeout, what):
        """The first of `windows()` once there is one."""
        return self.wait_for(lambda: next(iter(windows()), None), timeout, what)

    def _off_screen(self, windows, timeout, what):
        self.wait_for(lambda: not windows(), timeout, what)

    def panel_window(self, timeout=TIMEOUT):
        """The dashboard panel's X window, once it is on screen."""
        return self._on_screen(self.panel_windows, timeout, "the dashboard panel on screen")

    def panel_gone(self, timeout=TIMEOUT):
        """Waits until the dashboard panel is off screen."""
        self._off_screen(self.panel_windows, timeout, "the dashboard panel to close")

    def tray_icon(self, timeout=TIMEOUT):
        """Velmo's icon in the tray: its window id and (x, y, width, height)."""
        def lookup():
            mine = set(self.x_windows(mapped=False))
            return next(((window, box) for window, box in tray_icons().items() if window in mine), None)
        return self.wait_for(lookup, timeout, "Velmo's icon in the tray")

    # ---- The notch strip

    def strip_windows(self):
        """The notch strip's X window while it is on screen (it is titled "Notch")."""
        return self.x_windows("Notch")

    def strip_window(self, timeout=TIMEOUT):
        """The notch strip's X window, once it is on screen."""
        return self._on_screen(self.strip_windows, timeout, "the notch strip on screen")

    def strip_gone(self, timeout=TIMEOUT):
        """Waits until the notch strip is off screen (it stepped aside)."""
        self._off_screen(self.strip_windows, timeout, "the notch strip to step aside")

    def strip(self, timeout=TIMEOUT):
        """The notch strip's window in the accessibility tree: the top-level "Notch"."""
        def lookup():
            return next((w for w in self.application if w is not None and w.name == "Notch" and self._showing(w)),
                        None)
        return self.wait_for(lookup, timeout, "the notch strip in the accessibility tree")

    # ---- A screen reader

    def read_everything(self):
        """Reads every node of the program's tree as a screen reader or an inspector does
        (accerciser, Orca's flat review): names, roles, states, attributes, extents, texts,
        values, actions and relations of shown and hidden nodes alike. Returns the number of
        nodes read; a crash of the program fails the caller."""
        seen = 0
        stack = [self.application, *self._showing_popups()]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            seen += 1
            try:
                node.name, node.description, node.getRoleName(), node.getLocalizedRoleName()
                node.getState().getStates()
                node.getAttributes()
                node.getIndexInParent()
                node.parent
                for relation in node.getRelationSet():
                    [relation.getTarget(i) for i in range(relation.getNTargets())]
                for query, read in ((node.queryComponent, lambda c: (c.getExtents(pyatspi.DESKTOP_COORDS),
                                                                     c.getExtents(pyatspi.WINDOW_COORDS),
                                                                     c.getLayer(), c.getAlpha())),
                                    (node.queryText, lambda t: (t.getText(0, -1), t.caretOffset, t.characterCount,
                                                                t.getNSelections(),
                                                                t.getAttributeRun(0, False) if t.characterCount else None)),
                                    (node.queryValue, lambda v: (v.currentValue, v.minimumValue, v.maximumValue)),
                                    (node.queryAction, lambda a: [(a.getName(i), a.getDescription(i),
                                                                   a.getKeyBinding(i)) for i in range(a.nActions)]),
                                    (node.queryImage, lambda i: (i.imageDescription, i.getImageExtents(0))),
                                    (node.queryTable, lambda t: (t.nRows, t.nColumns)),
                                    (node.querySelection, lambda s: s.nSelectedChildren)):
                    try:
                        read(query())
                    except NotImplementedError:
                        pass
            except Exception as error:  # a node that went away while it was read
                self._unless_gone(error)
            try:
                stack.extend(child for child in node)
            except Exception as error:
                self._unless_gone(error)
            if seen % 200 == 0:
                self._check_alive()
        self._check_alive()
        return seen

    def _unless_gone(self, error):
        """Lets a read of a node that went away pass; a program that stopped answering (it
        crashed or hangs) fails the caller."""
        if "ServiceUnknown" in str(error) or "NoReply" in str(error):
            self._check_alive()
            raise error

    # ---- Evidence

    def pixels(self, x, y, width, height):
        """The colours (r, g, b) of a rectangle of the screen, row by row."""
        text = _output("import", "-window", "root", "-crop", f"{int(width)}x{int(height)}+{int(x)}+{int(y)}",
                       "-depth", "8", "txt:-")
        rows = [[None] * int(width) for _ in range(int(height))]
        for match in re.finditer(r"^(\d+),(\d+): \((\d+),(\d+),(\d+)", text, re.M):
            px, py, r, g, b = map(int, match.groups())
            rows[py][px] = (r, g, b)
        return rows

    def screenshot(self, name):
        """Saves the whole screen as `<artifacts>/<name>.png` and returns the path."""
        path = os.path.join(self.artifacts, f"{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return path


# ---- The desktop around Velmo: windows as the window manager sees them (xdotool, xprop,
# xwininfo), the tray host, another application. Window ids are X window numbers.

def video_track_end(path):
    """Where a movie's container says its pictures' track ends: the last picture lasts as its
    muxer stored it (until the take stopped, however long before that it came), which is how
    long a player shows it and the length Velmo lists. 0.0 when the file has no such track."""
    read = subprocess.run(
        ["ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries", "stream=start_time,duration",
         "-of", "json", path], check=False, stdout=subprocess.PIPE, text=True).stdout
    streams = json.loads(read or "{}").get("streams", [])
    try:
        return float(streams[0].get("start_time", 0)) + float(streams[0]["duration"])
    except (IndexError, KeyError, ValueError):
        return 0.0


def _output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout


def active_window():
    """The window the window manager calls active (_NET_ACTIVE_WINDOW), or None."""
    try:
        return int(_output("xdotool", "getactivewindow").strip())
    except (subprocess.CalledProcessError, ValueError):
        return None


def focus_window():
    """The window that has the keyboard focus."""
    return int(_output("xdotool", "getwindowfocus", "-f").strip())


def stacking_order():
    """The managed windows from bottom to top, as the window manager stacks them
    (_NET_CLIENT_LIST_STACKING)."""
    text = _output("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(window, 16) for window in re.findall(r"0x[0-9a-fA-F]+", text.split("#", 1)[-1])] if "#" in text else []


def window_name(window):
    return _output("xdotool", "getwindowname", str(window)).strip()


def window_geometry(window):
    """(x, y, width, height) on the screen, and whether the window is mapped."""
    info = _output("xwininfo", "-id", str(window))

    def value(label):
        return int(re.search(label + r":\s*(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")), \
        "IsViewable" in info


def window_property(window, name):
    """The value of an X property as xprop prints it ("" when the window has none)."""
    text = _output("xprop", "-id", str(window), name)
    return text.split("=", 1)[1].strip() if "=" in text else ""


def window_states(window):
    """The window's _NET_WM_STATE atoms, without their prefix ("ABOVE", "MAXIMIZED_VERT")."""
    return {atom.strip().removeprefix("_NET_WM_STATE_") for atom in window_property(window, "_NET_WM_STATE").split(",")
            if atom.strip()}


def frame_extents(window):
    """Left, right, top and bottom of the window manager's frame (title bar, borders)."""
    value = window_property(window, "_NET_FRAME_EXTENTS")
    return tuple(int(v) for v in value.split(",")) if value else (0, 0, 0, 0)


def request_window_state(window, *states, add=True):
    """Asks the window manager to add (or remove) _NET_WM_STATE_<state> on a window, as a task
    bar or a keyboard shortcut of the desktop would."""
    import ctypes
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"_NET_WM_STATE", 0)
        event.xclient.format = 32
        atoms = [x11.XInternAtom(display, f"_NET_WM_STATE_{state}".encode(), 0) for state in states[:2]]
        event.xclient.data[0] = 1 if add else 0
        event.xclient.data[1] = atoms[0]
        event.xclient.data[2] = atoms[1] if len(atoms) > 1 else 0
        event.xclient.data[3] = 2  # asked for by the user
        x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 19) | (1 << 20), ctypes.byref(event))
        x11.XFlush(ctypes.c_void_p(display))
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(display))


def screen_pixel(x, y):
    """The colour (r, g, b) of one pixel of the screen."""
    text = _output("import", "-window", "root", "-crop", f"1x1+{int(x)}+{int(y)}", "-depth", "8", "txt:-")
    r, g, b = re.search(r"\((\d+),(\d+),(\d+)", text).groups()
    return int(r), int(g), int(b)


def tray_host():
    """The tray host's own window (trayer's strip), or None when no tray runs."""
    for line in _output("xwininfo", "-root", "-tree").splitlines():
        if '("panel" "trayer")' in line:
            return int(line.split()[0], 16)
    return None


def tray_icons():
    """The icons embedded in the tray: window ids with (x, y, width, height)."""
    host = tray_host()
    if host is None:
        return {}
    icons = {}
    for line in _output("xwininfo", "-id", str(host), "-tree").splitlines()[1:]:
        match = re.match(r"\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
        if match and '("velmo"' in line:
            window, w, h, x, y = match.groups()
            icons[int(window, 16)] = (int(x), int(y), int(w), int(h))
    return icons


def move_tray(x, y):
    """Moves the tray host's strip, with its icons, to (x, y)."""
    _run("xdotool", "windowmove", "--sync", str(tray_host()), str(int(x)), str(int(y)))


class OtherApplication:
    """Another application's window (xmessage), for the focus to be somewhere else than Velmo."""

    def __init__(self, x=100, y=600, text="Another application", title=None):
        title = title or f"Another application {uuid.uuid4().hex[:8]}"
        self.process = subprocess.Popen(["xmessage", "-title", title, "-geometry", f"420x160+{x}+{y}", text],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + TIMEOUT
        self.window = None
        while self.window is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            if found:
                self.window = int(found[0])
            elif time.monotonic() > deadline:
                raise AssertionError("the other application's window did not appear")
            else:
                time.sleep(POLL)

    def activate(self):
        """Clicks into the window, as a user going back to it would, and waits for it to be active."""
        (x, y, w, h), _ = window_geometry(self.window)
        _run("xdotool", *pointer_to(x + w // 2, y + h // 3))
        _run("xdotool", "click", "1")
        deadline = time.monotonic() + TIMEOUT
        while active_window() != self.window:
            if time.monotonic() > deadline:
                raise AssertionError("the other application did not become active")
            time.sleep(POLL)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def _selection_owner():
    """The tests' stand-in for another application that copies (velmo-selection-owner), built
    beside the program under test."""
    named = os.environ.get("VELMO_SELECTION_OWNER")
    if named:
        return named
    executable = os.path.abspath(os.environ.get("VELMO_EXECUTABLE", "velmo"))
    build = os.path.dirname(os.path.dirname(os.path.dirname(executable)))
    return os.path.join(build, "tests", "velmo-selection-owner")


# The named selection an isolated workspace watches instead of the desktop's clipboard.
ISOLATED_SELECTION = "local.velmo.focus.qa"


class Copy:
    """Another application's copy into the isolated workspace's selection: it owns the
    selection with the given targets ({"UTF8_STRING": "text", "image/png": b"..."}) until
    another client (Velmo writing a clip back) takes it over or `close` is called."""

    def __init__(self, targets, selection=ISOLATED_SELECTION):
        self.folder = tempfile.mkdtemp(prefix="velmo-copy-")
        arguments = []
        for i, (target, value) in enumerate(targets.items()):
            path = os.path.join(self.folder, str(i))
            with open(path, "wb") as f:
                f.write(value.encode() if isinstance(value, str) else value)
            arguments.append(f"{target}=@{path}")
        self.process = subprocess.Popen([_selection_owner(), "--selection", selection, *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.process.stdout.readline().strip() != "owned":
            self.close()
            raise AssertionError("the other application could not own the selection")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def selection_targets(selection=ISOLATED_SELECTION):
    """The targets the selection's owner offers, as another application pasting would ask."""
    read = subprocess.run([_selection_owner(), "--selection", selection, "--read", "TARGETS"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, timeout=TIMEOUT)
    return set(read.stdout.split()) if read.returncode == 0 else set()


def selection_text(target="UTF8_STRING", selection=ISOLATED_SELECTION):
    read = subprocess.run([_selection_owner(), "--selection", selection, "--read", target], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    return read.stdout.decode(errors="replace") if read.returncode == 0 else None


class Compositor:
    """A compositing manager (xcompmgr) on the session's display, as most desktops run one:
    transparent parts of windows show what lies behind them. Stopped by `close`."""

    def __init__(self):
        self.process = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + TIMEOUT
        # It has taken over once it owns the screen's _NET_WM_CM_S0 selection.
        while not self._owns_selection():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("xcompmgr did not start")
            time.sleep(POLL)

    @staticmethod
    def _owns_selection():
        import ctypes
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        try:
            return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
        finally:
            x11.XCloseDisplay(display)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


# The user's browser for the fake Google server: it logs every address it is given; for the
# consent page it reads `redirect_uri` and `state` from the address, asks the fake server for
# the code it issues (its 302, as if the user had agreed) and calls Velmo's loopback with it.
BROWSER_SCRIPT = """#!/usr/bin/python3
import http.client, sys, urllib.parse
address = sys.argv[-1]
with open("@LOG@", "a", encoding="utf-8") as log:
    log.write(address + "\\n")
parts = urllib.parse.urlsplit(address)
query = dict(urllib.parse.parse_qsl(parts.query))
if "redirect_uri" in query and "state" in query and parts.hostname == "127.0.0.1":
    server = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    server.request("GET", parts.path + "?" + parts.query)
    granted = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(server.getresponse().getheader("Location")).query))
    redirect = urllib.parse.urlsplit(query["redirect_uri"])
    loopback = http.client.HTTPConnection(redirect.hostname, redirect.port, timeout=10)
    loopback.request("GET", redirect.path + "?" + urllib.parse.urlencode({"code": granted["code"],
                                                                         "state": query["state"]}))
    loopback.getresponse().read()
"""


class FakeGoogle:
    """The fake Google server (`VELMO_FAKE_GOOGLE_SERVER`, the tests' velmo_fake_google_server)
    as a program of its own: OAuth and the Calendar API on 127.0.0.1 with one primary calendar
    "me@example.com" holding the event "Design review" ("designreview", 30 minutes long) that
    starts `starts_in` seconds from now with a pop-up reminder `popup` minutes before. It
    writes the app information file that points Velmo at it (`env` holds VELMO_APP_INFO) and
    stores a Google connection in the session's keyring, so it needs the private keyring of
    `scripts/with-keyring.sh` (VELMO_TEST_KEYRING=1), which `scripts/e2e-session.sh` starts."""

    def __init__(self, starts_in=300, popup=10, connected=True, team=False):
        """Without `connected` nothing is stored: Velmo starts unconnected, and `env` also sets
        BROWSER to a script that plays the user's browser on the consent page (see
        `BROWSER_SCRIPT`). `team` adds the read-only calendar "Team" with the all-day event
        "Company offsite" on the event's day."""
        if os.environ.get("VELMO_TEST_KEYRING") != "1":
            raise unittest.SkipTest("needs the private keyring of scripts/with-keyring.sh")
        executable = os.environ.get("VELMO_FAKE_GOOGLE_SERVER", "velmo_fake_google_server")
        self.folder = tempfile.mkdtemp(prefix="velmo-google-")
        self.app_info = os.path.join(self.folder, "app-info.json")
        self.browser_log = os.path.join(self.folder, "browser.log")
        browser = os.path.join(self.folder, "browser")
        with open(browser, "w", encoding="utf-8") as f:
            f.write(BROWSER_SCRIPT.replace("@LOG@", self.browser_log))
        os.chmod(browser, 0o700)
        self.env = {"VELMO_APP_INFO": self.app_info, "BROWSER": browser}
        options = ["--store-credentials"] if connected else []
        if team:
            options.append("--team-calendar")
        self.process = subprocess.Popen([executable, "--app-info", self.app_info, *options,
                                         "--starts-in", str(starts_in), "--popup", str(popup)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        banner = self._wait(lambda: next((line for line in self._lines if line.startswith("serving on ")), None),
                            "the fake Google server to serve")
        # "serving on <address>; event at <ISO 8601 in UTC>", to the second.
        self.event_start = datetime.datetime.strptime(banner.rsplit(" ", 1)[1], "%Y-%m-%dT%H:%M:%SZ").replace(
            tzinfo=datetime.timezone.utc)
        self.event_end = self.event_start + datetime.timedelta(minutes=30)

    def _read(self):
        for line in self.process.stdout:
            self._lines.append(line.strip())

    def _wait(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            result = condition()
            if result:
                return result
            if self.process.poll() is not None:
                raise AssertionError(f"the fake Google server ended: {' / '.join(self._lines)}")
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}: {' / '.join(self._lines)}")
            time.sleep(POLL)

    def requests(self, path=None):
        """The requests served so far as "METHOD /path", optionally only those for a path."""
        return [line for line in self._lines if re.match(r"[A-Z]+ /", line)
                and (path is None or line.split(" ", 1)[1] == path)]

    def opened(self):
        """The addresses the browser was asked to open, in order."""
        try:
            with open(self.browser_log, encoding="utf-8") as f:
                return [line.strip() for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def reminder_id(self, calendar="me@example.com", event="designreview"):
        """The identity Velmo gives the event's reminders: SHA-256 of the compact JSON array of
        the calendar, the event and the start in seconds since 1970 as a shortest double."""
        start = repr(float(self.event_start.timestamp()))
        text = json.dumps([calendar, event, start], separators=(",", ":")).replace("/", "\\/")
        return hashlib.sha256(text.encode()).hexdigest()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class VelmoTestCase(unittest.TestCase):
    """Starts programs through `launch`, and at the end of every test takes a screenshot and
    stops them, failing the test on a crash, a non-zero exit or a sanitizer report."""

    def set_up_screen_take(self, app):
        """Opens the Recordings page's setup card with the camera off and the entire screen as
        the source, ready for "Start recording"."""
        app.click("Recordings", "push button")
        app.click("New recording", "push button")
        app.find("Close recording setup", "push button")
        camera = app.find("Camera", "check box")
        if app.has_state(camera, pyatspi.STATE_CHECKED):
            app.click(camera)
        app.click(lambda name: name.startswith("Recording source: "), "push button")
        app.click("Entire screen")
        app.find("Recording source: Entire screen", "push button")

    def reveal_in_settings(self, app, name, role):
        """Scrolls the Settings page with the wheel, as a user does, until the control is in view:
        over the page's left margin, where its texts are and no control takes the wheel."""
        node = app.find(name, role)
        for _ in range(60):
            if app.visible_part(node):
                return node
            x, y, _, height = app.extents(app.find("Settings", "filler"))
            _, node_y, _, _ = app.extents(node)
            _run("xdotool", *pointer_to(x + 40, y + height // 2), "click", "--repeat", "2", "--delay", "20",
                 "5" if node_y > y + height // 2 else "4")
            self.settle(app, 0.1)
        return node

    def sign_in(self, app, cloud):
        """Signs in to the fake cloud (test_cloud_account.FakeCloud) from Settings as a user does,
        with the wheel over the page's margin, and comes back to the panel if the sign-in hid it."""
        app.click("Settings", "push button")
        app.find("Quick start guide", "push button")
        app.click(self.reveal_in_settings(app, "Sign in", "push button"))
        cloud.wait_signed_in(app)
        if not app.panel_showing():
            app.reopen()

    # Whether the programs a test starts look for leaks at their exit (sanitizer build).
    check_leaks = False

    def launch(self, state=None, env=None, args=(), isolated=True):
        name = f"{type(self).__name__}.{self._testMethodName}"
        artifacts = os.path.join(os.environ.get("VELMO_E2E_ARTIFACTS", tempfile.gettempdir()), name)
        if not getattr(self, "_artifacts_cleared", None) == name:
            shutil.rmtree(artifacts, ignore_errors=True)
            self._artifacts_cleared = name
        app = VelmoApp(state if state is not None else workspace(), env, args, artifacts=artifacts,
                       isolated=isolated, check_leaks=self.check_leaks)
        self.addCleanup(self._finish, app)
        return app

    def paint_desktop(self):
        """Gives the desktop a colour no window of Velmo uses (`DESKTOP`), so that whatever
        shows through is unmistakable."""
        subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP], check=True)

    def other_application(self):
        """Another application's window, closed at the end of the test."""
        other = OtherApplication()
        self.addCleanup(other.close)
        return other

    @staticmethod
    def close_panel(app):
        app.click("Close panel", "push button")
        app.panel_gone()

    @staticmethod
    def settle(app, seconds=0.6):
        """Gives late reactions (a focus change, a hover poll, a window manager's answer) time
        to happen."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            app.wait_for(lambda: True)
            time.sleep(0.05)

    def relaunch(self, app, env=None):
        """Quits a program cleanly and starts it again on the same folders, as a user would the
        next day; the new run is stopped and checked like the first."""
        app.stop()
        again = VelmoApp(None, {**app.launch_env, **(env or {})}, app.args, artifacts=app.artifacts,
                         isolated=app.isolated, folder=app.folder)
        app.owns_folder, again.owns_folder = False, True
        self.addCleanup(self._finish, again)
        return again

    def _finish(self, app):
        try:
            if app.alive():
                app.screenshot("end")
            app.stop()
        finally:
            app.cleanup()


def main():
    unittest.main(verbosity=2, buffer=False)
