"""Stop & share as a user meets it: a take recorded from the Recordings page (signed in to the
fake cloud, whose storage refuses the upload so the take stays here) is made share-ready while
the take panel's bar rises: "<UUID>.mp4" with H.264 and AAC, rendered through the Studio (the
backdrop of its frame shows above the screen), its Studio project kept and its capture movie
gone. A file of its own, so that it runs beside the Recordings page's other take."""

import os
import subprocess
import time

import velmo_e2e
import test_recordings_page


class RecordingsShareTest(test_recordings_page.RecordingSteps):

    def test_stop_and_share_leaves_the_share_ready_mp4(self):
        # Publishing is tried and fails at storage, so the take stays here, share-ready.
        app, cloud = self.record_from_page(storage="403")
        app.click("Stop & share", "push button")
        # The take panel shows the conversion as it goes ("Processing N%" on its bar), rising.
        bar = app.find("Saving progress", "progress bar", timeout=velmo_e2e.TIMEOUT * 2)
        seen = []
        deadline = time.monotonic() + velmo_e2e.TIMEOUT * 12
        while time.monotonic() < deadline and not self.share_ready(app, 1):
            try:
                seen.append(bar.queryValue().currentValue)
            except Exception:  # the bar went with the take's end
                break
            time.sleep(0.05)
        # The bar counts in whole steps; under load the accessibility client has read a
        # reply's bits as a denormal double (8e-323) once, which no step of the bar is.
        shown = [value for value in seen if value >= 1]
        self.assertTrue(shown and max(shown) > min(shown) and shown == sorted(shown), seen)
        entries = self.prepared(app, 1)
        folder = os.path.join(app.data, "recordings")
        name = entries[0]["filename"]
        self.assertRegex(name, r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.mp4$")
        self.assertEqual(self.movies(app), [])
        path = os.path.join(folder, name)
        streams, duration = self.streams(path)
        self.assertEqual(sorted(streams), [("audio", "aac"), ("video", "h264")])
        # The take lasts as long as its pictures play: to the end of their track, where its last
        # picture stops being shown (a capture starved near the stop can show its last picture
        # for several frames, up to the stop). The share file's pictures lie on the export's own
        # frame grid, so its track may end up to a frame off the take's recorded length.
        times = sorted(float(value) for value in subprocess.run(
            ["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time", "-of", "csv=p=0",
             path], check=True, stdout=subprocess.PIPE, text=True).stdout.split())
        end = velmo_e2e.video_track_end(path)
        self.assertGreater(end, times[-1], times[-3:])
        self.assertAlmostEqual(entries[0]["duration"], end, delta=1 / 30)
        self.assertGreater(duration, 3)
        # The frame of the Studio: its backdrop shows above the screen.
        colour, size = self.pixel(path, 2, 960, 20)
        expected = self.backdrop(size, 960, 20)
        self.assertTrue(all(abs(a - b) <= 16 for a, b in zip(colour, expected)), (colour, expected))
        self.assertTrue(os.path.isfile(os.path.join(folder, name[:-len(".mp4")] + ".studio", "project.json")))


if __name__ == "__main__":
    velmo_e2e.main()
