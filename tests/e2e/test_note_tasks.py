"""Tasks drafted from a note as a user meets them: the real program on a local stand-in for
OpenAI's Responses API, with a key in the session's keyring; the review edited and confirmed
into tasks, and a review interrupted by a crash brought back after the relaunch."""

import http.server
import json
import os
import subprocess
import tempfile
import threading
import uuid

import velmo_e2e
from velmo_e2e import workspace

KEY = "sk-e2e-0123456789abcdef"


def note(title, body):
    return {"id": str(uuid.uuid4()).upper(), "title": title, "body": body,
            "createdAt": 700_000_000, "modifiedAt": 700_000_000}


class FakeOpenAI:
    """POST /v1/responses answered with a completed answer holding `titles`; while `hold` is
    set, answers wait until `release`."""

    def __init__(self, titles):
        self.titles = titles
        self.bodies = []
        self.hold = False
        self.released = threading.Event()
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                fake.bodies.append(json.loads(body))
                if fake.hold:
                    fake.released.wait(60)
                text = json.dumps({"tasks": fake.titles})
                answer = json.dumps({"status": "completed", "output": [
                    {"type": "message", "content": [{"type": "output_text", "text": text}]}]}).encode()
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(answer)))
                    self.end_headers()
                    self.wfile.write(answer)
                except OSError:
                    pass

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        handle, self.app_info = tempfile.mkstemp(suffix=".json")
        with os.fdopen(handle, "w") as f:
            json.dump({"VelmoOpenAIURL": f"http://127.0.0.1:{self.server.server_port}"}, f)
        self.env = {"VELMO_APP_INFO": self.app_info}

    def close(self):
        self.released.set()
        self.server.shutdown()
        os.unlink(self.app_info)


class NoteTasksTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        if os.environ.get("VELMO_TEST_KEYRING") != "1":
            self.skipTest("needs the private test keyring")
        subprocess.run(["secret-tool", "store", "--label=Velmo OpenAI API key", "service",
                        "local.velmo.focus.openai", "account", "api-key"], input=KEY, text=True, check=True)
        self.addCleanup(subprocess.run, ["secret-tool", "clear", "service", "local.velmo.focus.openai",
                                         "account", "api-key"], check=False)

    def open_note(self, openai, trip):
        state = workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[trip],
                          selectedNoteID=trip["id"], tasks=[])
        return self.launch(state, env=openai.env, isolated=False)

    def test_drafted_tasks_are_edited_and_confirmed_into_tasks_of_the_note(self):
        openai = FakeOpenAI(["Book flights", "book  flights", "Pack the bags"])
        self.addCleanup(openai.close)
        trip = note("Trip", "Book flights / pack the bags")
        app = self.open_note(openai, trip)

        app.click("Turn note into tasks with AI", "push button")
        first = app.find("Suggested task 1", "text", timeout=20)
        app.find("Suggested task 2", "text")
        app.find("2 to add", "label")
        sent = openai.bodies[0]
        self.assertEqual(sent["model"], "gpt-5-mini")
        self.assertIn("\\/", sent["input"])
        self.assertEqual(app.unnamed_controls(), [], "every control of the review has a name")

        app.click(first)
        app.key("ctrl+a")
        app.type("Book the flights")
        app.click("Confirm suggested tasks", "push button")
        app.saw("2 tasks added", "label")
        state = app.wait_for_state(lambda s: len(s["tasks"]) == 2 and "noteTaskReview" not in s["workspace"])
        self.assertEqual([t["title"] for t in state["tasks"]], ["Book the flights", "Pack the bags"])
        self.assertEqual({t.get("sourceNoteID") for t in state["tasks"]}, {trip["id"]})

    def test_a_review_interrupted_by_a_crash_comes_back_after_the_relaunch(self):
        openai = FakeOpenAI(["Book flights"])
        self.addCleanup(openai.close)
        openai.hold = True
        trip = note("Trip", "Book flights")
        app = self.open_note(openai, trip)

        app.click("Turn note into tasks with AI", "push button")
        app.find("Turning this note into tasks…", "label", timeout=20)
        app.wait_for_state(lambda s: s["workspace"].get("noteTaskReview", {}).get("ready") is False)
        app.process.kill()
        app.process.wait()
        app.returncode = app.process.returncode
        openai.released.set()

        again = self.relaunch(app)
        again.find("Drafting was interrupted. Try again when you\u2019re ready.", "label")
        openai.hold = False
        again.click("Try again", "push button")
        again.find("Suggested task 1", "text", timeout=20)


if __name__ == "__main__":
    velmo_e2e.main()
