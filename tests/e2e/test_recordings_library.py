"""The cloud library of the Recordings page as a user meets it: signed in to the fake cloud,
whose library holds A (ready, its link live for two more hours, 3 views), B (ready, its link
expired), C (still processing, no expiry), D (ready, an expiry without a time, which reads as
none) and E (status "Ready", which is not ready). The page lists five cards under the count
"5" with their expiry and view texts; only A's and B's and D's pictures open, only A's link
copies. The chips and the search narrow the grid and "Clear filters" brings it back; a narrower
window takes fewer columns. A's picture opens the detail, which plays the served movie (colour
bars and a tone); a new title is sent trimmed; "Delete A" asks first, inside A's card, and
deletes only when told to. With 80 ready recordings only the cards in view ask for their pictures."""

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
        self.assertEqual(app.all("Back to recordings", "push button"), [])

    def columns(self, app):
        return len({app.extents(node)[0] for node in app.all(role="push button") if node.name.startswith("Delete ")})

    def test_a_narrower_window_takes_fewer_columns(self):
        app, cloud = self.open_library(self.five())
        self.wait_until(app, lambda: self.cards(app) == ["A", "B", "C", "D", "E"], "the five cards")
        wide = self.columns(app)
        panel = app.panel_window()
        (x, y, w, h), _ = velmo_e2e.window_geometry(panel)
        app.drag((x + w - 6, y + h - 6), (x + w - 306, y + h - 6))
        app.wait_for(lambda: velmo_e2e.window_geometry(panel)[0][2] < w, what="the panel to narrow")
        self.wait_until(app, lambda: self.columns(app) < wide, "fewer columns")
        app.screenshot("narrow")

    @staticmethod
    def loudness(seconds=1.5):
        """The loudest sample the private sound server's null sink plays for a while."""
        try:
            played = subprocess.run(["parec", "--raw", "--format=s16le", "--channels=1", "--rate=8000",
                                     "-d", "velmo_null.monitor"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=seconds).stdout
        except subprocess.TimeoutExpired as stopped:
            played = stopped.stdout or b""
        samples = [int.from_bytes(played[i:i + 2], "little", signed=True) for i in range(0, len(played) - 1, 2)]
        return max((abs(sample) for sample in samples), default=0)

    def test_the_detail_plays_renames_and_delete_asks_first(self):
        if not os.environ.get("PULSE_SERVER"):
            raise unittest.SkipTest("needs the private sound server of the test command")
        app, cloud = self.open_library(self.five())
        self.wait_until(app, lambda: self.cards(app) == ["A", "B", "C", "D", "E"], "the five cards")

        # While the address is on its way the detail says so; Back returns to the grid.
        cloud.tell("recording-fault play hang")
        app.click("Preview A", "push button")
        app.find("Opening recording\u2026", "label")
        app.find("0:10 \u00b7 3 views", "label")
        app.click("Back to recordings", "push button")
        app.find("Preview A", "push button")
        cloud.tell("recording-fault play none")

        # A screen reader's Press opens it as a click does, and the served movie plays.
        app.act("Preview A", "Press", "push button")
        app.find("Video")
        play = app.find("Play", "push button", timeout=velmo_e2e.TIMEOUT * 2)
        copy = app.find("Copy link", "push button")
        self.assertTrue(app.has_state(copy, velmo_e2e.pyatspi.STATE_ENABLED))
        # In the panel as it opens (960 x 640) the picture gives up height for the share buttons:
        # "Copy link" is inside the panel, where a click reaches it.
        (wx, wy, ww, wh), _ = velmo_e2e.window_geometry(app.panel_window())
        x, y, w, h = app.extents(copy)
        self.assertTrue(wx <= x and x + w <= wx + ww and wy <= y and y + h <= wy + wh,
                        f"Copy link at {(x, y, w, h)} crosses the panel {(wx, wy, ww, wh)}")
        app.click(play)
        app.find("Pause", "push button")
        self.wait_until(app, lambda: self.loudness(1.0) > 1000, "the tone on the sound server's sink")
        video = app.find("Video")
        x, y, w, h = app.extents(video)
        shot = app.screenshot("playing")
        # testsrc2's bars: many saturated colours across the picture.
        colours = {(r // 64, g // 64, b // 64) for row in app.pixels(x + w // 8, y + h // 3, w * 3 // 4, 4)
                   for (r, g, b) in row if r is not None}
        self.assertGreaterEqual(len(colours), 5, shot)

        # The title is sent trimmed; Save title waits for a change.
        field = app.find("Recording title", "text")
        self.assertFalse(app.has_state(app.find("Save title", "push button"), velmo_e2e.pyatspi.STATE_ENABLED))
        app.click(field)
        app.key("ctrl+a")
        app.type("  New  ")
        app.click("Save title", "push button")
        self.wait_until(app, lambda: [r for r in self.requests("rename")], "the rename")
        app.click("Back to recordings", "push button")
        # The list read back from the cloud holds the trimmed title.
        listed = len(self.requests("list"))
        app.click("Refresh recordings", "push button")
        self.wait_until(app, lambda: len(self.requests("list")) > listed, "the library read again")
        app.find("Preview New", "push button")

        # Delete asks first, inside the card that asked (not over its neighbour), and the
        # question's buttons are where the tree says: the clicks below aim by their extents.
        # Cancel sends nothing, Delete removes the card.
        app.click("Delete New", "push button")
        question = app.find("Delete recording?", "dialog")
        px, py, pw, _ = app.extents(app.find("Preview New", "push button"))
        dx, dy, dw, dh = app.extents(app.find("Delete New", "push button"))
        card = (min(px, dx), py, max(px + pw, dx + dw), dy + dh)
        for name in ("Cancel", "Delete"):
            x, y, w, h = app.extents(app.find(name, "push button", within=question))
            self.assertTrue(card[0] <= x and x + w <= card[2] and card[1] <= y and y + h <= card[3],
                            f"{name} at {(x, y, w, h)} lies outside the card that asked, {card}")
        self.assertTrue(app.has_state(app.focused(), velmo_e2e.pyatspi.STATE_SHOWING)
                        and app.focused().name in ("Cancel", "Delete"), "the question has the keyboard")
        app.click_in_sheet("Delete recording?", "Cancel", "push button")
        self.settle(app, 0.5)
        self.assertEqual(self.requests("delete"), [])
        app.find("Delete New", "push button")
        app.click("Delete New", "push button")
        app.click_in_sheet("Delete recording?", "Delete", "push button")
        self.wait_until(app, lambda: self.cards(app) == ["B", "C", "D", "E"], "the card to go")
        self.assertEqual(len(self.requests("delete")), 1)

    def test_only_the_cards_in_view_fetch_their_pictures(self):
        movie = self.movie()
        entries = [{"title": f"Recording {i:02d}", "status": "ready", "duration": 10, "expires_at": expiry(2),
                    "media": movie} for i in range(80)]
        entries[1:1] = [{"title": "C", "status": "processing"},
                        {"title": "E", "status": "Ready", "expires_at": expiry(2), "media": movie}]
        app, cloud = self.open_library(entries)
        app.find("Delete Recording 00", "push button")
        in_view = [node for node in app.all(role="push button")
                   if node.name.startswith("Preview Recording") and app.visible_part(node)]
        columns = self.columns(app)
        self.wait_until(app, lambda: self.requests("play"), "the first pictures asked for")
        self.settle(app, 1)
        first = len(self.requests("play"))
        # The ready cards in view, and at most the row coming into view; never C or E, never
        # the rows far below.
        self.assertLessEqual(first, len(in_view) + columns)
        self.assertLess(first, 80)
        grid = app.find("Cloud recordings", "filler")
        app.wheel(grid, 10)
        self.wait_until(app, lambda: len(self.requests("play")) > first, "more pictures while scrolling")


if __name__ == "__main__":
    velmo_e2e.main()
