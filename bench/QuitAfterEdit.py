"""SIGTERM right after an edit, on a data folder of one's choice, as a user meets it: Velmo
starts on a copy of the folder, the whole workspace is read, the first open task's title is
edited through the accessibility tree (each keystroke saves), and SIGTERM follows as soon as the
title shows; the time from the signal to the exit is printed per round, with the median and
range, and the state file is checked to hold the edit and every open and completed task.

Run it inside a desktop session, on the processors of one's choice, for example with the
realistic workspace of bench/RealisticWorkspace.h:
    build/bench/WriteRealisticWorkspace /tmp/realistic
    taskset -c 6,7 scripts/e2e-session.sh /usr/bin/python3 bench/QuitAfterEdit.py \\
        /tmp/realistic build/src/app/velmo 5
"""
import json
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from velmo_e2e import VelmoApp  # noqa: E402


def first_task_title(state_path):
    """The first open task's title, read from the front of the state file."""
    with open(state_path, "rb") as f:
        head = f.read(4 << 20)
    at = head.index(b'"title":', head.index(b'"tasks":['))
    return json.loads(head[at + 8: head.index(b'",', at) + 1])


def main():
    source, executable, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 5
    first = first_task_title(os.path.join(source, "state.json"))
    with open(os.path.join(source, "state.json"), "rb") as f:
        before = json.load(f)
    times, kept = [], []
    for round_ in range(rounds):
        folder = tempfile.mkdtemp(prefix="velmo-quit-")
        shutil.copytree(source, os.path.join(folder, "data"))
        marker = os.path.join(folder, "marker")
        app = VelmoApp(executable=executable, folder=folder, env={"VELMO_LAUNCH_MARKER": marker})
        try:
            app.wait_for(lambda: os.path.exists(marker) and b"loaded" in open(marker, "rb").read(), timeout=60,
                         what="the whole workspace read")
            editor = app.find("Edit task", "text", text=first)
            app.click(editor)
            app.key("End")
            suffix = f" r{round_}"
            app.type(suffix)
            app.wait_for(lambda: app.text(editor) == first + suffix, what="the edited title")
            signalled = time.monotonic()
            app.process.send_signal(signal.SIGTERM)
            app.process.wait(timeout=60)
            quit_ms = (time.monotonic() - signalled) * 1000
            app.returncode = app.process.returncode
            with open(app.state_path, "rb") as f:
                saved = json.load(f)
            whole = (app.returncode == 0 and saved["tasks"][0]["title"] == first + suffix
                     and len(saved["tasks"]) == len(before["tasks"])
                     and len(saved["completedTasks"]) == len(before["completedTasks"]))
        finally:
            app.cleanup()
            shutil.rmtree(folder, ignore_errors=True)
        times.append(quit_ms)
        kept.append(whole)
        print(f"round {round_}: SIGTERM to exit {quit_ms:.0f} ms, everything kept: {whole}", flush=True)
    print(f"SIGTERM to exit: median {statistics.median(times):.0f} ms ({min(times):.0f}-{max(times):.0f}), "
          f"everything kept in every round: {all(kept)}")
    return 0 if all(kept) else 1


if __name__ == "__main__":
    sys.exit(main())
