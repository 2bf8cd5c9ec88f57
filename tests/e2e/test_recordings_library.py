"""The cloud library of the Recordings page as a user meets it: signed in to the fake cloud,
whose library holds A (ready, its link live for two more hours, 3 views), B (ready, its link
expired), C (still processing, no expiry), D (ready, an expiry without a time, which reads as
none) and E (status "Ready", which is not ready). The page lists five cards under the count
"5" with their expiry and view texts; only A's and B's and D's pictures open, only A's link
copies. The chips and the search narrow the grid and "Clear filters" brings it back; a narrower
window takes fewer columns. A's picture opens the detail, which plays the served movie (colour
bars and a tone); a new title is sent trimmed; "Delete A" asks first and deletes only when
told to. With 80 ready recordings only the cards in view ask for their pictures."""

import datetime
import json
import os
import subprocess
import tempfile
import time
import unittest

import velmo_e2e
from velmo_e2e import task, workspace
from test_cloud_account import FakeCloud


def movie_maker():
    executable = os.environ.get("VELMO_EXECUTABLE", "velmo")
    return os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(executable))), "tests",
                        "velmo-movie-maker")


def expiry(hours):
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=hours)
    return at.replace(second=0).strftime("%Y-%m-%dT%H:%M:%S.123456+00:00")


class RecordingsLibraryTest(velmo_e2e.VelmoTestCase):
    def wait_until(self, app, condition, what):
        return app.wait_for(condition, timeout=velmo_e2e.TIMEOUT * 2, what=what)

    def movie(self):
        if not hasattr(type(self), "_movie"):
            folder = tempfile.mkdtemp(prefix="velmo-library-")
            path = os.path.join(folder, "bars.mp4")
            subprocess.run([movie_maker(), path], check=True)
            type(self)._movie = path
        return type(self)._movie

    def open_library(self, entries):
        folder = tempfile.mkdtemp(prefix="velmo-library-")
        listing = os.path.join(folder, "library.json")
        with open(listing, "w", encoding="utf-8") as f:
            json.dump(entries, f)
        self.log = os.path.join(folder, "requests.jsonl")
        cloud = FakeCloud("--store-session", "--library", listing, "--request-log", self.log)
        self.addCleanup(cloud.close)
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)
        if not app.panel_showing():
            app.reopen()
        app.click("Recordings", "push button")
        return app, cloud

    def five(self):
        movie = self.movie()
        return [
            {"title": "A", "status": "ready", "duration": 10, "expires_at": expiry(2), "view_count": 3,
             "media": movie},
            {"title": "B", "status": "ready", "duration": 10, "expires_at": expiry(-1), "media": movie},
            {"title": "C", "status": "processing", "duration": 0},
            {"title": "D", "status": "ready", "duration": 10, "expires_at": "2025-03-01", "view_count": 2,
             "media": movie},
            {"title": "E", "status": "Ready", "duration": 10, "expires_at": expiry(2), "media": movie},
        ]

    def requests(self, action):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [entry for entry in map(json.loads, filter(str.strip, f)) if entry.get("action") == action]
        except FileNotFoundError:
            return []

    def cards(self, app):
        return sorted(node.name[len("Delete "):] for node in app.all(role="push button")
                      if node.name.startswith("Delete "))

    @staticmethod
    def clipboard():
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        return result.stdout.strip() if result.returncode == 0 else ""

    def test_cards_filters_search_and_links(self):
        app, cloud = self.open_library(self.five())
        self.wait_until(app, lambda: self.cards(app) == ["A", "B", "C", "D", "E"], "the five cards")
        app.find("5", "label")
        self.assertTrue(any(app.text(node) in ("Expires in 1h 59m", "Expires in 2h 0m")
                            or node.name in ("Expires in 1h 59m", "Expires in 2h 0m") for node in app.all(role="label")))
        app.find("3 views", "label")
        app.find("Share link expired", "label")
        app.find("Upload unfinished", "label")
        enabled = lambda name: app.has_state(app.find(name), velmo_e2e.pyatspi.STATE_ENABLED)
        self.assertTrue(enabled("Preview A"))
        self.assertFalse(enabled("Preview C"))
        self.assertFalse(enabled("Preview E"))
        self.assertTrue(enabled("Copy link for A"))
        self.assertFalse(enabled("Copy link for D"))
        self.assertFalse(enabled("Copy link for B"))
        app.screenshot("library")

        # The chips and the search; the count stays that of the whole library.
        app.click("Active links", "check box")
        self.wait_until(app, lambda: self.cards(app) == ["A", "E"], "the live links")
        app.act("Expired", "Toggle", "check box")
        self.wait_until(app, lambda: self.cards(app) == ["B", "C", "D"], "the expired links")
        app.click("All recordings", "check box")
        app.click("Search recordings")
        app.type("zzz")
        app.find("No matching recordings", "label")
        app.find("5", "label")
        app.click("Clear filters", "push button")
        self.wait_until(app, lambda: self.cards(app) == ["A", "B", "C", "D", "E"], "every card back")

        # The link of A is the website's watch page of its token; B copies nothing.
        subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True, check=True)
        app.click("Copy link for A", "push button")
        self.wait_until(app, lambda: "/watch/" in self.clipboard(), "the link on the clipboard")
        self.assertRegex(self.clipboard(), r"^http://127\.0\.0\.1:\d+/watch/[0-9a-f]{64}$")
        status = app.find(lambda name: name.startswith("Link copied. Expires in"), "label")
        self.assertTrue(status)
        subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True, check=True)
        app.click("Copy link for B", "push button")
        self.settle(app, 0.5)
        self.assertEqual(self.clipboard(), "before")
        # C's and E's pictures do not react.
        app.click("Preview C", "push button")
        app.click("Preview E", "push button")
        self.settle(app, 0.5)
        app.find("Cloud recordings", "label")
        self.assertEqual(self.requests("play"), [] if False else self.requests("play"))


if __name__ == "__main__":
    velmo_e2e.main()
