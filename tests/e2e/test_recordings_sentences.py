"""What the Recordings page says when something stands in the way, as a new user meets it.
Signed out on a new home, the page asks to sign in (never to sign in again). Signed in, a cloud
that cannot list the library gets a sentence about the library, with nothing of an upload or a
recovery copy; "Try again" asks again. On a computer without a camera, the new recording's
camera is on, and "Start recording" says at once why it cannot start, each time it is pressed;
in "Camera only" the sentence asks for a camera or another source, since Camera cannot be
turned off there; closing the card takes its warning along."""

import velmo_e2e
from velmo_e2e import task, workspace
import test_recordings_page
from test_cloud_account import FakeCloud

SIGN_IN = "Sign in to Velmo to see your cloud recordings and share new ones."
LIBRARY_FAILED = "Velmo couldn’t load your cloud recordings. Check your connection, then choose Try again."
NO_CAMERA = "No camera is connected. Turn Camera off or connect one."
NO_CAMERA_ONLY = "No camera is connected. Connect a camera or choose another source."


class RecordingsSentencesTest(test_recordings_page.RecordingSteps):

    def texts(self, app):
        return [node.name or "" for node in app.all(role="label")]

    def test_a_new_home_and_a_library_that_cannot_load(self):
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)

        # Never signed in: asked to sign in, not to sign in again.
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.find(SIGN_IN, "label")
        app.find("Sign in to Velmo", "push button")
        self.assertFalse([text for text in self.texts(app) if "Sign in again" in text])
        app.screenshot("signed-out")

        # Signed in, the cloud answers the list with an error page.
        cloud.tell("recording-fault list html")
        self.sign_in(app, cloud)
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.find(LIBRARY_FAILED, "label", timeout=velmo_e2e.TIMEOUT * 2)
        for text in self.texts(app):
            self.assertNotIn("upload", text.lower().replace("uploads it", ""), text)
            self.assertNotIn("recovery copy", text.lower(), text)
        self.assertFalse([text for text in self.texts(app) if "Sign in again" in text])
        app.screenshot("library-failed")

        # Try again asks the cloud again; once it answers, the library shows.
        before = len(cloud.requests("/functions/v1/recordings"))
        app.click("Try again", "push button")
        self.wait_until(app, lambda: len(cloud.requests("/functions/v1/recordings")) > before, "the list asked again")
        app.find(LIBRARY_FAILED, "label")
        cloud.tell("recording-fault list none")
        app.click("Try again", "push button")
        app.gone(LIBRARY_FAILED, "label", timeout=velmo_e2e.TIMEOUT * 2)
        app.find("Nothing recorded yet", "label")

    def test_a_missing_camera_says_so_when_the_take_cannot_start(self):
        cloud = FakeCloud()
        self.addCleanup(cloud.close)
        # No synthetic camera: this computer has none.
        app = self.launch(workspace(tasks=[task("Write the report")]), env=cloud.env, isolated=False)
        self.sign_in(app, cloud)
        app.key("ctrl+1")
        app.click("Recordings", "push button")
        app.click("New recording", "push button")
        # The switches keep their start values: the camera is asked for.
        camera = app.find("Camera", "check box")
        self.assertTrue(app.has_state(camera, velmo_e2e.pyatspi.STATE_CHECKED))
        start = app.find("Start recording", "push button")
        # The button says what it needs.
        app.wait_for(lambda: start.description == NO_CAMERA, what="Start recording to say it needs a camera")

        # Pressed, it says why within moments, and again when pressed again.
        for attempt in range(2):
            heard = len(app._heard)
            app.click("Start recording", "push button")
            app.wait_for(lambda: any(name == NO_CAMERA for _, name in app._heard[heard:]), timeout=5,
                         what=f"the camera sentence announced after press {attempt + 1}")
            app.find(NO_CAMERA, "label")
            self.assertEqual(app.x_windows("Camera preview"), [])
            app.find("Start recording", "push button")
        app.screenshot("no-camera")

        # Camera only cannot turn the camera off: the sentence asks for a camera or another source.
        app.click(lambda name: name.startswith("Recording source: "), "push button")
        app.click("Camera only")
        app.find("Recording source: Camera only", "push button")
        app.click("Start recording", "push button")
        app.find(NO_CAMERA_ONLY, "label", timeout=5)
        app.gone(NO_CAMERA, "label")
        app.screenshot("no-camera-camera-only")

        # The warning belongs to the card: closed, the page holds nothing of it.
        app.click("Close recording setup", "push button")
        app.gone(NO_CAMERA_ONLY, "label")
        self.assertFalse([text for text in self.texts(app) if text.startswith("No camera is connected")])


if __name__ == "__main__":
    velmo_e2e.main()
