"""Publishing a take as a user meets it: signed in to the fake cloud, the user records four
seconds from the Recordings page (the private sound server's sine, the synthetic camera) and
chooses "Stop & share". The page says "Uploading to Velmo Cloud…", then that the link was copied;
the clipboard holds the website's watch link, whose page plays the stored video (H.264 and AAC);
the take's local files are gone. With storage refusing the upload the take stays, files and
all, with the sentence that says why; a discarded take leaves nothing."""

import json
import os
import re
import subprocess
import tempfile
import urllib.request

import velmo_e2e
import test_recordings_page

SAVED = "Saved to Velmo Cloud. Link copied — it expires in 72 hours."
# Storage's own sentence says what to do, so the page adds no second advice.
# The take has become its share-ready movie: the sentence names its state as its row does.
REFUSED = "Waiting for upload. The upload was interrupted. Choose Retry upload to continue."


class RecordingsPublishTest(test_recordings_page.RecordingSteps):

    def start_take(self, storage=None):
        log = os.path.join(tempfile.mkdtemp(prefix="velmo-publish-"), "requests.jsonl")
        app, cloud = self.record_from_page(storage, ("--request-log", log))
        return app, cloud, log

    @staticmethod
    def logged(log):
        try:
            with open(log, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    @staticmethod
    def files(app):
        folder = os.path.join(app.data, "recordings")
        return sorted(name for name in os.listdir(folder) if name != "recordings.json")

    def test_stop_and_share_copies_the_watch_link_and_clears_the_take(self):
        app, cloud, log = self.start_take()
        app.click("Stop & share", "push button")
        saved = app.find(SAVED, "label", timeout=self.sharing_time(app))
        # The take over, the keyboard is on a control of the page, not on the page itself, and
        # the sentence is scrolled into the panel, where the user reads it.
        self.focus_in_page(app, "the focus on the page after the take")
        (wx, wy, ww, wh), _ = velmo_e2e.window_geometry(app.panel_window())

        def sentence_in_panel():
            x, y, w, h = app.extents(saved)
            return wy <= y and y + h <= wy + wh
        app.wait_for(sentence_in_panel, what="the sentence inside the panel")
        # prepare, then the upload to storage without the key or the token, then complete.
        # (The page also lists the library and plays the new entry meanwhile.)
        steps = [(entry["method"], entry.get("action")) for entry in self.logged(log)
                 if entry.get("action") in ("prepare", "complete") or entry["method"] == "PUT"]
        self.assertEqual(steps, [("POST", "prepare"), ("PUT", None), ("POST", "complete")])
        put = next(entry for entry in self.logged(log) if entry["method"] == "PUT")
        self.assertEqual((put["contentType"], put["cacheControl"], put["authorization"], put["apikey"]),
                         ("video/mp4", "max-age=0", False, False))
        link = subprocess.run(["xclip", "-o", "-selection", "clipboard"], check=True, stdout=subprocess.PIPE,
                              text=True).stdout.strip()
        self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/watch/[0-9a-f]{64}$")
        page = urllib.request.urlopen(link, timeout=10).read().decode()
        video = re.search(r'src="([^"]+)"', page).group(1)
        with tempfile.NamedTemporaryFile(suffix=".mp4") as movie:
            movie.write(urllib.request.urlopen(video, timeout=30).read())
            movie.flush()
            probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name",
                                     "-of", "json", movie.name], check=True, stdout=subprocess.PIPE,
                                    text=True).stdout
        streams = sorted((s["codec_type"], s["codec_name"]) for s in json.loads(probed)["streams"])
        self.assertEqual(streams, [("audio", "aac"), ("video", "h264")])
        self.wait_until(app, lambda: not self.entries(app), "the take to leave recordings.json")
        self.assertEqual([name for name in self.files(app) if not name.startswith(".cloud-preview-")], [])

    def test_a_refused_upload_keeps_the_take_and_says_why(self):
        app, cloud, log = self.start_take(storage=403)
        app.click("Stop & share", "push button")
        app.find(REFUSED, "label", timeout=self.sharing_time(app))
        entries = self.entries(app)
        self.assertEqual(len(entries), 1)
        self.assertTrue(os.path.isfile(os.path.join(app.data, "recordings", entries[0]["filename"])))
        self.assertNotIn("cloudPublicationConfirmed", entries[0])

    def test_a_discarded_take_leaves_nothing(self):
        app, cloud, log = self.start_take()
        app.click("Recording options")
        app.click("Discard recording", "menu item")
        app.click_in_sheet("Discard this recording?", "Discard", "push button")
        app.find("Recording discarded.", "label", timeout=velmo_e2e.TIMEOUT * 4)
        self.assertEqual(self.entries(app), [])
        self.assertEqual([name for name in self.files(app) if not name.startswith(".")], [])
        self.assertEqual([entry for entry in self.logged(log) if entry.get("action") in ("prepare", "complete")
                          or entry["method"] == "PUT"], [])


if __name__ == "__main__":
    velmo_e2e.main()
