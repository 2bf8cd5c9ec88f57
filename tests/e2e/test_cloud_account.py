"""The cloud account section of the Settings page as a user meets it: signing in through the
browser against the fake cloud backend, this computer's work going up to the account, a change
synced on request, and signing out back to the workspace this computer had before; and a
backend that misbehaves: an answer that never ends, a sign-out never answered, another device's
copy of 20,000 tasks arriving while the user goes on."""

import json
import os
import pyatspi
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import velmo_e2e
from gi.repository import GLib
from velmo_e2e import task, titles, workspace

# The user's browser for the fake cloud backend: it logs every address it is given; for the
# website's account page it asks the fake server (which answers as if the user had signed in
# there) and follows its redirect to Velmo's loopback listener.
BROWSER_SCRIPT = """#!/usr/bin/python3
import http.client, sys, urllib.parse
address = sys.argv[-1]
with open("@LOG@", "a", encoding="utf-8") as log:
    log.write(address + "\\n")
parts = urllib.parse.urlsplit(address)
if parts.hostname == "127.0.0.1" and parts.path == "/account" and "port=" in parts.query:
    server = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    server.request("GET", parts.path + "?" + parts.query)
    back = urllib.parse.urlsplit(server.getresponse().getheader("Location"))
    loopback = http.client.HTTPConnection(back.hostname, back.port, timeout=10)
    loopback.request("GET", back.path + "?" + back.query)
    loopback.getresponse().read()
"""

EMAIL = "someone@example.com"
SIGNED_OUT = "Signed out. This computer’s standalone workspace is restored."
SYNCED = "Synced. Your changes are also saved on this computer."
TOO_LARGE = "This workspace is larger than the current 5 MB cloud limit. Your work is still saved on this computer."


class FakeCloud:
    """The fake cloud backend as a program of its own (build/tests/velmo_fake_cloud_server),
    signed out at first: the account page signs in as EMAIL. Its workspace rows are kept in a
    file that `rows()` reads."""

    def __init__(self, *extra):
        if os.environ.get("VELMO_TEST_KEYRING") != "1":
            raise unittest.SkipTest("needs the private keyring of scripts/with-keyring.sh")
        executable = os.environ.get("VELMO_FAKE_CLOUD_SERVER") or os.path.join(
            os.path.dirname(os.path.dirname(os.path.dirname(os.environ.get("VELMO_EXECUTABLE", "velmo")))),
            "tests", "velmo_fake_cloud_server")
        self.folder = tempfile.mkdtemp(prefix="velmo-cloud-")
        self.app_info = os.path.join(self.folder, "app-info.json")
        self.rows_file = os.path.join(self.folder, "rows.json")
        self.browser_log = os.path.join(self.folder, "browser.log")
        browser = os.path.join(self.folder, "browser")
        with open(browser, "w", encoding="utf-8") as f:
            f.write(BROWSER_SCRIPT.replace("@LOG@", self.browser_log))
        os.chmod(browser, 0o700)
        self.env = {"VELMO_APP_INFO": self.app_info, "BROWSER": browser}
        self.process = subprocess.Popen([executable, "--app-info", self.app_info, "--rows", self.rows_file,
                                         "--email", EMAIL, *extra],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + velmo_e2e.TIMEOUT
        while not any(line.startswith("serving on ") for line in self.lines):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the fake cloud server did not start: {self.lines}")
            time.sleep(velmo_e2e.POLL)

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def tell(self, command):
        """Changes what the fake does next (see velmo_fake_cloud_server) and waits until it has."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + velmo_e2e.TIMEOUT
        while f"done {command}" not in self.lines:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the fake cloud server did not take {command!r}: {self.lines[-5:]}")
            time.sleep(velmo_e2e.POLL)

    def requests(self, path):
        return [line for line in self.lines if line.split(" ", 1)[-1] == path]

    def rows(self):
        """The account's workspace rows by user id: {"revision": n, "payload": {...}}."""
        try:
            with open(self.rows_file, encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return {}

    def row_titles(self):
        rows = list(self.rows().values())
        return [t["title"] for t in rows[0]["payload"]["tasks"]] if rows else None

    def wait_signed_in(self, app, timeout=velmo_e2e.TIMEOUT * 4):
        """Waits until the signed-in Velmo has sent this computer's workspace up; a wait that
        times out tells what the browser was given and what the server was asked. The wait
        covers programs of the desktop, not Velmo's: xdg-open asks the X server and the session
        bus what desktop it is on and which browser to start, each through a program of its own
        (23 s end to end was seen on two busy processors), then the browser starts and makes its
        round trip, before Velmo redeems the code and sends the workspace up."""
        try:
            app.wait_for(lambda: self.row_titles() is not None, timeout=timeout, what="the account to be signed in")
        except AssertionError as error:
            try:
                with open(self.browser_log, encoding="utf-8") as f:
                    browser = f.read().strip() or "nothing"
            except FileNotFoundError:
                browser = ("nothing (the browser never started)" if os.path.isdir(self.folder)
                           else f"nothing: the fake's folder {self.folder} is gone")
            # What the screen showed when the wait ended: a click that missed its button reads
            # differently from a browser that never came.
            app.screenshot("sign-in-timed-out")
            panel = "showing" if app.panel_showing() else "hidden"
            raise AssertionError(f"{error}; the browser was given: {browser}; the server was asked: "
                                 f"{self.lines[-8:]}; the panel is {panel}") from None

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        # A session left in the test keyring would sign the next test's Velmo in at start.
        subprocess.run(["secret-tool", "clear", "service", "local.velmo.focus.cloud", "account", "session"],
                       check=False)


class CloudAccountTest(velmo_e2e.VelmoTestCase):
    def click(self, app, name, role="push button"):
        app.click(self.reveal_in_settings(app, name, role))

    def sync_now(self, app):
        """Clicks "Sync now" once it can be clicked: Velmo also checks the cloud by itself every
        30 s, and while such a check runs the button is disabled."""
        button = self.reveal_in_settings(app, "Sync now", "push button")
        self.wait_until(app, lambda: app.has_state(button, pyatspi.STATE_ENABLED), "Sync now to be usable")
        app.click(button)

    def signed_in(self, cloud, tasks):
        """Velmo on a workspace with these tasks, signed in through the browser and synced, its
        Settings page showing the account."""
        app = self.launch(workspace(tasks=[task(t) for t in tasks]), env=cloud.env, isolated=False)
        self.open_settings(app)
        self.click(app, "Sign in")
        self.wait_until(app, lambda: cloud.row_titles() == tasks, "this computer's work in the cloud")
        if not app.panel_showing():
            app.reopen()
        self.open_settings(app)
        self.reveal_in_settings(app, "Sync now", "push button")
        app.find(SYNCED)
        return app

    def open_settings(self, app):
        app.click("Settings", "push button")
        app.find("Quick start guide", "push button")

    def wait_until(self, app, condition, what):
        return app.wait_for(condition, timeout=velmo_e2e.TIMEOUT * 2, what=what)

    def test_sign_in_sync_and_sign_out_from_the_settings_page(self):
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)
        # Recording's libraries (FFmpeg, PulseAudio, Qt Multimedia, through the capture module) wait until
        # recording is first needed: a sign-in makes the recordings, and they load then.
        recording = ("libvelmo_capture", "libavcodec", "libavformat", "libavdevice", "libavutil", "libswscale",
                     "libswresample", "libpulse", "libQt6Multimedia")
        self.assertEqual(app.mapped_libraries(*recording), [])
        self.open_settings(app)
        self.reveal_in_settings(app, "Sign in", "push button")
        app.screenshot("cloud-signed-out")

        # Signing in opens the account page in the browser; the browser script signs in there,
        # and Velmo adds this computer's work to the new account by itself.
        self.click(app, "Sign in")
        self.wait_until(app, lambda: cloud.row_titles() == ["Write the report"], "this computer's work in the cloud")
        self.assertTrue(any("/account?" in line for line in open(cloud.browser_log, encoding="utf-8")))
        folder = os.path.join(app.data, "cloud")
        before = os.path.join(folder, "before-cloud.json")
        self.wait_until(app, lambda: os.path.exists(before), "the copy of this computer's own workspace")
        self.assertTrue(any(name.startswith("before-connect-") for name in os.listdir(folder)))
        self.wait_until(app, lambda: app.mapped_libraries(*recording) == sorted(recording), "recording's libraries")

        # The section shows the account, synced.
        if not app.panel_showing():
            app.reopen()
        self.open_settings(app)
        self.reveal_in_settings(app, "Sync now", "push button")
        app.find(EMAIL)
        app.find("Synced. Your changes are also saved on this computer.")
        app.screenshot("cloud-signed-in")

        # A new task goes up when the user asks for a sync.
        app.key("ctrl+1")
        app.click("New task", "text")
        app.type("Call the bank\n")
        app.wait_for_state(lambda s: titles(s) == ["Write the report", "Call the bank"])
        self.open_settings(app)
        self.sync_now(app)
        self.wait_until(app, lambda: cloud.row_titles() == ["Write the report", "Call the bank"],
                        "the new task in the cloud")

        # Signing out asks first, then brings back the workspace from before the sign-in.
        self.click(app, "Sign out")
        app.sheet("Velmo Cloud")
        app.screenshot("cloud-sign-out-question")
        app.click_in_sheet("Velmo Cloud", "Continue", "push button")
        self.reveal_in_settings(app, "Sign in", "push button")
        app.find(SIGNED_OUT)
        app.wait_for_state(lambda s: titles(s) == ["Write the report"])
        self.wait_until(app, lambda: cloud.requests("/auth/v1/logout"), "the sign-out at the backend")
        self.assertTrue(any(name.startswith("signed-out-account-") for name in os.listdir(folder)))
        with open(os.path.join(folder, "sync-state.json"), encoding="utf-8") as f:
            self.assertNotIn("accountID", json.load(f))
        # The account keeps its work.
        self.assertEqual(cloud.row_titles(), ["Write the report", "Call the bank"])
        self.assertEqual(app.unnamed_controls(), [], "every control on the page has a name")
        app.screenshot("cloud-signed-out-again")


    def test_a_never_ending_answer_to_sync_now_ends_with_the_size_sentence_and_little_memory(self):
        """Velmo hangs up at its 6 MiB limit and says so, and takes in little more. (The release
        program grows by about that much; the allowance below leaves room for the sanitizers.)"""
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        app = self.signed_in(cloud, ["Write the report"])
        cloud.tell("endless-fetch")
        before = app.resident_kib()
        self.sync_now(app)
        # Every fetch from now on meets an endless answer, so that the sentence stays: Velmo's own
        # check every 30 s would otherwise sync and say so in its place, seconds after the click's
        # fetch on a busy machine. The click's fetch meets it or, should Velmo's own check have
        # begun just before the click landed (which the disabled button then ignores), the next
        # check's, at most 34 s later.
        app.find(TOO_LARGE, timeout=velmo_e2e.TIMEOUT * 2 + 34)
        self.assertLess(app.resident_kib() - before, 64 * 1024)
        app.wait_for_state(lambda s: titles(s) == ["Write the report"])

    def test_signing_out_while_the_backend_never_answers_leaves_sign_in_usable_at_once(self):
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        app = self.signed_in(cloud, ["Write the report"])
        cloud.tell("silent-logout")
        self.click(app, "Sign out")
        app.click_in_sheet("Velmo Cloud", "Continue", "push button")
        app.find(SIGNED_OUT)
        # The sign-out is done here; the backend's silence holds nothing (its request would
        # wait 30 s for an answer).
        sign_in = self.reveal_in_settings(app, "Sign in", "push button")
        self.assertTrue(app.has_state(sign_in, pyatspi.STATE_ENABLED), "Sign in is usable once signed out")
        self.wait_until(app, lambda: cloud.requests("/auth/v1/logout"), "the sign-out at the backend")
        app.click(sign_in)
        self.wait_until(app, lambda: len(cloud.requests("/functions/v1/device-signin")) == 2, "the second sign-in")

    def test_a_copy_of_twenty_thousand_tasks_arrives_while_the_interface_answers(self):
        """Another device's copy of 20,000 tasks is installed while a screen reader keeps
        asking the interface something every 50 ms, and the interface answers once it is in.
        How long the longest answer took is written to the test's output (the interface is meant
        to answer within 100 ms; that figure is measured, not asserted here: a question the
        accessibility bus gave up on counts as the time it waited, since a sanitizer build on a
        busy machine can be slower than the bus's patience)."""
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        app = self.signed_in(cloud, ["Write the report"])
        cloud.tell("tasks 20000")
        sync_now = self.reveal_in_settings(app, "Sync now", "push button")
        self.sync_now(app)
        answers = []
        deadline = time.monotonic() + velmo_e2e.TIMEOUT * 6
        arrived = False
        while not arrived:
            self.assertLess(time.monotonic(), deadline, "the cloud copy did not arrive")
            asked = time.monotonic()
            try:
                app.extents(sync_now)
            except GLib.GError as error:
                if "Did not receive a reply" not in str(error):
                    raise
            answers.append(time.monotonic() - asked)
            if len(answers) % 20 == 0:
                arrived = len(app.state()["tasks"]) == 20000
            time.sleep(max(0.0, 0.05 - (time.monotonic() - asked)))
        app.find(SYNCED)
        print(f"{len(answers)} questions while the copy arrived; the longest answer took "
              f"{max(answers) * 1000:.0f} ms, the median {sorted(answers)[len(answers) // 2] * 1000:.0f} ms")


if __name__ == "__main__":
    velmo_e2e.main()
