"""Tasks drafted from a note as a user meets them: the real program on a local stand-in for
OpenAI's Responses API, with a key in the session's keyring; the review edited and confirmed
into tasks, and a review interrupted by a crash brought back after the relaunch; a key typed
into the review, Escape; Velmo's shared service with its signed requests; the AI section of
the Settings page."""

import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import uuid

import velmo_e2e
from velmo_e2e import workspace

KEY = "sk-e2e-0123456789abcdef"


def note(title, body):
    return {"id": str(uuid.uuid4()).upper(), "title": title, "body": body,
            "createdAt": 700_000_000, "modifiedAt": 700_000_000}


class FakeOpenAI:
    """POST /v1/responses answered with a completed answer holding `titles`; while `hold` is
    set, answers wait until `release`; with `endless`, the answer is a chunked body that never
    ends (Velmo has to hang up)."""

    def __init__(self, titles, endless=False):
        self.titles = titles
        self.bodies = []
        self.hold = False
        self.released = threading.Event()
        self.streamed = 0
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                fake.bodies.append(json.loads(body))
                if endless:
                    self.stream_for_ever()
                    return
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

            def stream_for_ever(self):
                piece = b" " * 65536
                chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    while fake.streamed < 4 << 30:
                        self.wfile.write(chunk)
                        fake.streamed += len(chunk)
                except OSError:
                    pass
                self.close_connection = True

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


class FakeAIProgram:
    """The tests' velmo_fake_ai_server (`VELMO_FAKE_AI_SERVER`): the OpenAI stand-in and the
    shared service, which verifies every signature with OpenSSL and prints whether it did."""

    def __init__(self, titles, shared, endless=False):
        executable = os.environ.get("VELMO_FAKE_AI_SERVER", "velmo_fake_ai_server")
        self.folder = tempfile.mkdtemp(prefix="velmo-ai-")
        app_info = os.path.join(self.folder, "app-info.json")
        options = (["--shared"] if shared else []) + (["--endless"] if endless else [])
        for title in titles:
            options += ["--title", title]
        self.process = subprocess.Popen([executable, "--app-info", app_info, *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for(lambda: any(line.startswith("serving ") for line in self.lines), "the fake to serve")
        self.env = {"VELMO_APP_INFO": app_info}

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def wait_for(self, condition, what):
        deadline = time.monotonic() + velmo_e2e.TIMEOUT
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; the fake printed {self.lines}")
            time.sleep(0.05)

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def keyring_item(service, account):
    """The item's data as bytes; empty when there is none."""
    return subprocess.run(["secret-tool", "lookup", "service", service, "account", account],
                          capture_output=True, check=False).stdout


class NoteTasksTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        if os.environ.get("VELMO_TEST_KEYRING") != "1":
            self.skipTest("needs the private test keyring")
        for service, account in (("local.velmo.focus.openai", "api-key"),
                                 ("local.velmo.focus.shared-ai", "installation-signing-key")):
            self.addCleanup(subprocess.run, ["secret-tool", "clear", "service", service, "account", account],
                            check=False)

    def store_key(self):
        subprocess.run(["secret-tool", "store", "--label=Velmo OpenAI API key", "service",
                        "local.velmo.focus.openai", "account", "api-key"], input=KEY, text=True, check=True)

    def open_note(self, openai, trip):
        state = workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[trip],
                          selectedNoteID=trip["id"], tasks=[])
        return self.launch(state, env=openai.env, isolated=False)

    def test_drafted_tasks_are_edited_and_confirmed_into_tasks_of_the_note(self):
        self.store_key()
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
        # The Tasks page shows them.
        app.find("Start task: Book the flights", "push button")
        app.find("Start task: Pack the bags", "push button")
        state = app.wait_for_state(lambda s: len(s["tasks"]) == 2 and "noteTaskReview" not in s["workspace"])
        self.assertEqual([t["title"] for t in state["tasks"]], ["Book the flights", "Pack the bags"])
        self.assertEqual({t.get("sourceNoteID") for t in state["tasks"]}, {trip["id"]})

    def test_drafts_are_shown_and_added_as_the_visible_one_line_text_they_are(self):
        self.store_key()
        openai = FakeOpenAI(["Buy\u0000milk", "\u202eexe.txt\u202c Rename\u200b", "\x1b[1mCall\x07\nAna"])
        self.addCleanup(openai.close)
        app = self.open_note(openai, note("Errands", "Buy milk, rename the file, call Ana"))

        app.click("Turn note into tasks with AI", "push button")
        app.find("Suggested task 3", "text", timeout=20)
        shown = [app.text(app.find(f"Suggested task {n}", "text")) for n in (1, 2, 3)]
        self.assertEqual(shown, ["Buymilk", "exe.txt Rename", "[1mCall Ana"])
        app.click("Confirm suggested tasks", "push button")
        app.saw("3 tasks added", "label")
        state = app.wait_for_state(lambda s: len(s["tasks"]) == 3)
        self.assertEqual([t["title"] for t in state["tasks"]], shown)

    def test_a_never_ending_answer_ends_with_the_service_sentence_and_little_memory(self):
        """Both services answer with a chunked body that never ends: Velmo hangs up at its
        limit and says so, and takes in little more than that limit. (The release program
        grows by about its limit; the allowance below leaves room for the sanitizers.)"""
        self.store_key()
        openai = FakeOpenAI(["unused"], endless=True)
        self.addCleanup(openai.close)
        shared = FakeAIProgram(["unused"], shared=True, endless=True)
        self.addCleanup(shared.close)
        trip = note("Trip", "Book flights")
        for env in (openai.env, shared.env):
            state = workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[trip],
                              selectedNoteID=trip["id"], tasks=[])
            app = self.launch(state, env=env, isolated=False)
            app.find("Turn note into tasks with AI", "push button")
            before = app.resident_kib()
            app.click("Turn note into tasks with AI", "push button")
            app.find("OpenAI returned an unreadable task list. Try again.", "label", timeout=velmo_e2e.TIMEOUT * 2)
            self.assertLess(app.resident_kib() - before, 64 * 1024)
            app.stop()
        self.assertLess(openai.streamed, 2_000_000 + (64 << 20))

    def test_a_review_interrupted_by_a_crash_comes_back_after_the_relaunch(self):
        self.store_key()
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

    def test_a_key_typed_into_the_review_drafts_and_escape_closes_the_review(self):
        openai = FakeOpenAI(["Call the plumber"])
        self.addCleanup(openai.close)
        house = note("House", "Call the plumber")
        app = self.open_note(openai, house)

        app.click("Turn note into tasks with AI", "push button")
        app.find("Add your OpenAI API key to draft tasks.", "label", timeout=20)
        self.assertEqual(app.unnamed_controls(), [], "every control of the key entry has a name")
        app.screenshot("review-key-entry")
        self.assertEqual(openai.bodies, [])
        app.click("OpenAI API key", "password text")
        app.keyboard_in("OpenAI API key", "password text")
        app.type(" " + KEY)
        app.click("Save and draft", "push button")
        field = app.find("Suggested task 1", "text", timeout=20)
        self.assertEqual(app.text(field), "Call the plumber")
        self.assertEqual(keyring_item("local.velmo.focus.openai", "api-key"), KEY.encode())
        app.screenshot("review-ready")

        app.click(field)
        app.keyboard_in(field)
        app.key("Escape")
        app.gone("Suggested task 1", "text")
        app.find("Turn note into tasks with AI", "push button")
        state = app.wait_for_state(lambda s: "noteTaskReview" not in s["workspace"])
        self.assertEqual(state["tasks"], [])

    def test_the_shared_service_drafts_with_the_installation_key_and_asks_for_none(self):
        shared = FakeAIProgram(["Call the plumber", "call the  plumber", "Buy a washer"], shared=True)
        self.addCleanup(shared.close)
        house = note("House", "Call the plumber / buy a washer")
        state = workspace(saved={"section": "notes", "lastPage": "tasks"}, notes=[house],
                          selectedNoteID=house["id"], tasks=[])
        app = self.launch(state, env=shared.env, isolated=False)

        app.click("Turn note into tasks with AI", "push button")
        app.find("Suggested task 2", "text", timeout=20)
        app.find("2 to add", "label")
        shared.wait_for(lambda: "shared POST /tasks verified" in shared.lines, "a verified request")
        self.assertEqual(len(keyring_item("local.velmo.focus.shared-ai", "installation-signing-key")), 32)
        self.assertEqual(keyring_item("local.velmo.focus.openai", "api-key"), b"")
        app.screenshot("review-shared")
        app.click("Confirm suggested tasks", "push button")
        app.saw("2 tasks added", "label")
        app.wait_for_state(lambda s: len(s["tasks"]) == 2)

        # The AI settings only say that no key is needed.
        app.click("Settings", "push button")
        self.reveal_whole(app, "Requires internet. Shared usage limits apply. Your note is kept.", "label")
        app.screenshot("settings-ai-shared")
        self.assertEqual(app.all("OpenAI API key", "password text"), [])

    def reveal_whole(self, app, name, role):
        """Scrolls the Settings page with the wheel until the whole control is in view."""
        node = self.reveal_in_settings(app, name, role)
        for _ in range(20):
            part = app.visible_part(node)
            if part and part[3] >= app.extents(node)[3]:
                break
            x, y, _, _ = app.extents(app.find("Settings", "push button"))
            velmo_e2e._run("xdotool", *velmo_e2e.pointer_to(x, y + 200), "click", "--delay", "20", "5")
            self.settle(app, 0.1)
        return node

    def test_the_settings_save_and_remove_the_key_and_keep_the_model(self):
        app = self.launch(workspace(), isolated=False)
        app.click("Settings", "push button")
        app.find("Quick start guide", "push button")
        section = app.find("Notes AI", None)
        field = self.reveal_whole(app, "OpenAI API key", "password text")
        app.click(field)
        app.keyboard_in(field)
        app.type(KEY + "\n")
        app.find("Key saved.", "label")
        self.assertEqual(keyring_item("local.velmo.focus.openai", "api-key"), KEY.encode())
        app.screenshot("settings-ai-key-saved")

        app.click(app.find("Remove API key", "push button", within=section))
        app.find("Key removed.", "label")
        app.gone("Remove API key", "push button")
        self.assertEqual(keyring_item("local.velmo.focus.openai", "api-key"), b"")

        model = app.find("OpenAI model", "text", within=section)
        app.click(model)
        app.keyboard_in(model)
        app.key("ctrl+a")
        app.type("o3")
        app.wait_for_state(lambda s: s.get("settings", {}).get("openAIModel") == "o3")


if __name__ == "__main__":
    velmo_e2e.main()
