"""The notch strip as users meet it: the pinned tasks with their running clocks, the eyes, a
click that hides or shows the pins, hovering that opens the dashboard, and the calendar
reminder chip of a real Google connection (the fake Google server), read through the
accessibility tree and looked at on the screen."""

import json
import os
import re
import stat
import subprocess
import time

import velmo_e2e
from velmo_e2e import (Compositor, FakeGoogle, active_window, focus_window, task, window_geometry,
                       workspace)

SCREEN_WIDTH = 1920
# The tray host's strip along the top edge: without a camera notch, the strip's stand-in area
# hangs below it, in the middle of the screen.
TRAY_STRIP = 24
DESKTOP = velmo_e2e.DESKTOP
BLACK = (0, 0, 0)
# Each virtual notch (None: none at all) and the camera rectangle the strip is built around.
NOTCHES = {None: (SCREEN_WIDTH // 2 - 48, TRAY_STRIP, 96, 28), "200x32": (SCREEN_WIDTH // 2 - 100, 0, 200, 32)}
CLOCK = re.compile(r"^(?:(\d+)h )?(\d+)m (\d\d)s$")
# Seconds between the Unix epoch and 2001-01-01, the dismissals file's epoch.
EPOCH_2001 = 978_307_200


def clock_seconds(text):
    match = CLOCK.match(text or "")
    if not match:
        raise AssertionError(f"{text!r} is no clock")
    hours, minutes, seconds = match.groups()
    return int(hours or 0) * 3600 + int(minutes) * 60 + int(seconds)


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def notch_env(notch, **more):
    env = {"VELMO_NOTCH": notch} if notch else {}
    env.update(more)
    return env


class NotchTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        self.paint_desktop()

    def one_pin(self, notch=None, settings=None):
        """Velmo with "Write the report" pinned beside the notch and "Call the bank" not."""
        self.tasks = [task("Write the report"), task("Call the bank")]
        return self.launch(workspace(tasks=self.tasks, pinnedTaskID=self.tasks[0]["id"],
                                     settings={"hoverDismissDelay": 0.5, **(settings or {})}),
                           env=notch_env(notch))

    def strip_geometry(self, app):
        (x, y, w, h), mapped = window_geometry(app.strip_window())
        self.assertTrue(mapped)
        return x, y, w, h

    def chip(self, app, title):
        return app.find(f"Hide pinned task: {title}", "push button", within=app.strip())

    def text_colour(self, app, node, background):
        """The colour of a control's drawn text: of its pixels, the one farthest in lightness
        from the background."""
        x, y, w, h = app.extents(node)
        pixels = [p for row in app.pixels(x, y, w, h) for p in row if p]
        return max(pixels, key=lambda p: abs(luminance(p) - luminance(background)))

    def assert_strip_outline(self, app, colour=BLACK):
        """Square top corners against the screen's edge, rounded bottom ones showing the desktop."""
        x, y, w, h = self.strip_geometry(app)
        self.assertEqual(app.pixels(x, y, 1, 1)[0][0], colour, "top left corner")
        self.assertEqual(app.pixels(x + w - 1, y, 1, 1)[0][0], colour, "top right corner")
        self.assertEqual(app.pixels(x, y + h - 1, 1, 1)[0][0], DESKTOP, "bottom left corner")
        self.assertEqual(app.pixels(x + w - 1, y + h - 1, 1, 1)[0][0], DESKTOP, "bottom right corner")
        self.assertEqual(app.pixels(x + w // 2, y + h - 1, 1, 1)[0][0], BLACK, "the camera area reaches the bottom")

    def test_a_running_pinned_task_shows_its_title_clock_and_the_eyes_beside_the_notch(self):
        for notch, (cx, cy, cw, ch) in NOTCHES.items():
            with self.subTest(notch=notch):
                app = self.one_pin(notch, {"showElapsed": True})
                # The dashboard is open at launch, and the strip steps aside for it.
                app.panel_window()
                app.strip_gone()
                app.click("Start task: Write the report", "push button")
                app.panel_gone()

                strip = app.strip()
                chip = self.chip(app, "Write the report")
                self.assertEqual(chip.description, "Write the report\nClick to unpin this task")
                clock = app.find("Elapsed time", "label", within=chip)
                first = clock_seconds(clock.description)
                app.wait_for(lambda: clock_seconds(clock.description) > first, what="the clock to advance")
                eyes = app.find("Hide pinned task", "push button", within=strip)
                self.assertEqual(app.all("Hide pinned task: Call the bank", within=strip), [])
                self.assertEqual(app.unnamed_controls(within=strip), [], "every control of the strip has a name")

                # The camera area is the notch's rectangle; the chip hangs left of it, the eyes
                # right of it, and the window is exactly as tall as the notch.
                camera = app.find("Notch", "push button", within=strip)
                self.assertEqual(app.extents(camera), (cx, cy, cw, ch))
                x, y, w, h = self.strip_geometry(app)
                chip_box, eyes_box = app.extents(chip), app.extents(eyes)
                self.assertEqual((y, h), (cy, ch))
                self.assertEqual((chip_box[0], chip_box[0] + chip_box[2]), (x, cx))
                self.assertEqual(eyes_box, (cx + cw, cy, 44, ch))
                self.assertEqual(x + w, cx + cw + 44)
                self.assertGreaterEqual(chip_box[2], 80)
                # Never moved or decorated by the window manager, on every desktop.
                window = app.strip_window()
                info = subprocess.run(["xwininfo", "-all", "-id", str(window)], check=True, text=True,
                                      stdout=subprocess.PIPE).stdout
                self.assertIn("Override Redirect State: yes", info)

                app.screenshot(f"one-pin-{notch or 'none'}")
                self.assert_strip_outline(app)
                # The black backdrop gives light text.
                self.assertGreater(luminance(self.text_colour(app, chip, BLACK)), 200)
                app.stop()

    def test_two_pinned_tasks_sit_either_side_and_a_click_on_a_chip_unpins_it(self):
        first, second = task("Write the report", estimateMinutes=25), task("Call the bank")
        app = self.launch(workspace(tasks=[first, second], pinnedTaskID=first["id"],
                                    secondPinnedTaskID=second["id"]))
        other = self.other_application()
        self.close_panel(app)
        other.activate()
        cx, cy, cw, ch = NOTCHES[None]

        strip = app.strip()
        left, right = self.chip(app, "Write the report"), self.chip(app, "Call the bank")
        # With an estimate the clock counts down what is left, also while the task waits.
        remaining = app.find("Estimated time remaining", "label", within=left)
        self.assertEqual(remaining.description, "25m 00s")
        # Without an estimate and with elapsed time off, the chip shows the title alone.
        self.assertEqual(app.all("Elapsed time", within=right), [])
        self.assertEqual(app.extents(left)[0] + app.extents(left)[2], cx)
        self.assertEqual(app.extents(right)[0], cx + cw)
        self.assertEqual(app.all("Hide pinned task", "push button", within=strip), [], "two pins leave no room for eyes")
        self.assertEqual(app.unnamed_controls(within=strip), [])
        app.screenshot("two-pins")
        self.assert_strip_outline(app)

        # A click on the second chip unpins its task; the first stays, and the eyes take the
        # free side. Velmo stays in the background all along.
        app.click(right)
        app.wait_for_state(lambda s: "secondPinnedTaskID" not in s and s.get("pinnedTaskID") == first["id"])
        app.gone("Hide pinned task: Call the bank", "push button")
        app.find("Hide pinned task", "push button", within=app.strip())
        self.settle(app)
        self.assertFalse(app.panel_showing())
        self.assertEqual(active_window(), other.window)
        self.assertEqual(focus_window(), other.window)

    def test_the_eyes_and_the_notch_hide_and_show_the_pinned_task(self):
        other = self.other_application()
        for notch, (cx, cy, cw, ch) in NOTCHES.items():
            with self.subTest(notch=notch):
                app = self.one_pin(notch)
                self.close_panel(app)
                other.activate()
                self.chip(app, "Write the report")

                # With one pin shown, the eyes hide it; Velmo stays in the background.
                app.click(app.find("Hide pinned task", "push button", within=app.strip()))
                app.wait_for_state(lambda s: s["settings"]["taskPinEnabled"] is False)
                app.gone("Hide pinned task: Write the report", "push button")
                # Only the clickable camera area is left.
                app.wait_for(lambda: self.strip_geometry(app) == (cx, cy, cw, ch), what="the strip to shrink")
                app.screenshot(f"pins-hidden-{notch or 'none'}")
                self.settle(app)
                self.assertFalse(app.panel_showing())
                self.assertEqual(active_window(), other.window, "a click on the strip does not activate Velmo")
                self.assertEqual(focus_window(), other.window, "the other application keeps the keyboard")
                if notch is None:
                    app.stop()
                    continue

                # Resting on the notch opens the dashboard, docked under it with the notch's
                # own button, which shows the pins again and closes the dashboard.
                app.move_to(cx + cw // 2, cy + ch // 2)
                app.panel_window()
                app.click_at(cx + cw // 2, cy + ch // 2)
                app.wait_for_state(lambda s: s["settings"]["taskPinEnabled"] is True)
                app.panel_gone()
                self.chip(app, "Write the report")

                # The pointer still rests on the notch: that is no new hover, and a click on
                # the strip's camera area hides the pins again without activating Velmo.
                app.wait_for(lambda: active_window() == other.window, what="the other application to be active again")
                self.settle(app)
                self.assertFalse(app.panel_showing())
                app.click(app.find("Notch", "push button", within=app.strip()))
                app.wait_for_state(lambda s: s["settings"]["taskPinEnabled"] is False)
                app.gone("Hide pinned task: Write the report", "push button")
                self.settle(app)
                self.assertFalse(app.panel_showing())
                self.assertEqual(active_window(), other.window)
                app.stop()

    def test_hovering_the_notch_opens_the_dashboard_and_the_strip_steps_aside_until_it_closes(self):
        for notch, (cx, cy, cw, ch) in NOTCHES.items():
            with self.subTest(notch=notch):
                app = self.one_pin(notch)
                self.close_panel(app)
                strip = app.strip()
                self.chip(app, "Write the report")

                app.move_to(cx + cw // 2, cy + ch // 2)
                app.panel_window()
                app.strip_gone()
                app.wait_for(lambda: not app.has_state(strip, velmo_e2e.pyatspi.STATE_SHOWING),
                             what="the strip to leave the accessibility tree's shown nodes")
                app.screenshot(f"hover-open-{notch or 'none'}")

                app.move_to(200, 900)
                app.panel_gone()
                app.strip_window()
                self.chip(app, "Write the report")
                app.stop()

    def test_a_drag_begun_in_the_dashboard_keeps_it_open_until_the_button_is_let_go(self):
        cx, cy, cw, ch = NOTCHES[None]
        app = self.one_pin()
        self.close_panel(app)
        app.move_to(cx + cw // 2, cy + ch // 2)
        app.panel_window()
        # Pressed on a toolbar button and carried out of the dashboard, as a scroll bar or a
        # selection is dragged: the hover's dismissal waits for the release, which, outside the
        # button, clicks nothing.
        app.drag(app.find("Settings", "push button"), (200, 900), release=False)
        time.sleep(1.5)
        self.assertTrue(app.panel_showing())
        app.release()
        app.panel_gone()
        self.assertNotEqual(app.state().get("page"), "settings")
        app.stop()

    def test_the_task_chip_reads_light_or_dark_from_its_backdrop(self):
        # (settings, backdrop colour on screen, whether the text is lighter than the backdrop,
        # whether a compositing manager runs)
        cases = [
            ({"taskBackdrop": "black"}, BLACK, True),
            ({"taskBackdrop": "custom", "taskCustomRed": 0.95, "taskCustomGreen": 0.85, "taskCustomBlue": 0.4},
             (242, 217, 102), False),
            ({"taskBackdrop": "custom", "taskCustomRed": 0.2, "taskCustomGreen": 0.2, "taskCustomBlue": 0.45},
             (51, 51, 115), True),
            # Mid grey lies just on the light side of the rule.
            ({"taskBackdrop": "custom", "taskCustomRed": 0.5, "taskCustomGreen": 0.5, "taskCustomBlue": 0.5},
             (128, 128, 128), False),
            # Without a compositing manager the desktop cannot show through: the chip stays
            # readable on black. With one (the last case) it shows what lies behind the strip
            # (None), and the text follows the desktop's light appearance.
            ({"taskBackdrop": "matchDesktop"}, BLACK, True, False),
            ({"taskBackdrop": "matchDesktop"}, None, False, True),
        ]
        for settings, backdrop, light_text, *composited in cases:
            with self.subTest(settings=settings, composited=composited):
                compositor = Compositor() if composited and composited[0] else None
                if compositor:
                    self.addCleanup(compositor.close)
                app = self.one_pin(None, settings)
                self.close_panel(app)
                chip = self.chip(app, "Write the report")
                x, y, w, h = app.extents(chip)
                if backdrop is None:
                    # The desktop as the compositor paints it, just left of the strip.
                    backdrop = app.pixels(x - 4, y + 2, 1, 1)[0][0]
                shown = app.pixels(x + 2, y + 2, 1, 1)[0][0]
                self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(shown, backdrop)), f"{shown} for {backdrop}")
                text = self.text_colour(app, chip, backdrop)
                self.assertEqual(luminance(text) > luminance(backdrop), light_text, f"text {text} on {backdrop}")
                self.assertGreater(abs(luminance(text) - luminance(backdrop)), 60, "the title stands out")
                app.screenshot(f"backdrop-{settings['taskBackdrop']}-{round(luminance(backdrop))}")
                app.stop()
                if compositor:
                    compositor.close()

    def test_a_screen_reader_reading_the_whole_tree_while_the_strip_shows_does_not_crash_it(self):
        app = self.one_pin(None, {"showElapsed": True})
        app.click("Start task: Write the report", "push button")
        app.panel_gone()
        clock = app.find("Elapsed time", "label", within=app.strip())
        # Read while the clock ticks, with the dashboard closed and then open over the strip.
        first = clock.description
        self.assertGreater(app.read_everything(), 50)
        app.wait_for(lambda: clock.description != first, what="the clock to tick")
        self.assertGreater(app.read_everything(), 50)
        app.move_to(SCREEN_WIDTH // 2, TRAY_STRIP + 14)
        app.panel_window()
        app.read_everything()
        app.move_to(200, 900)
        app.panel_gone()
        app.strip_window()
        app.read_everything()

    def test_a_calendar_reminder_shows_at_the_notch_and_a_click_dismisses_it_for_good(self):
        google = FakeGoogle(starts_in=300, popup=10)
        self.addCleanup(google.close)
        first, second = task("Write the report"), task("Call the bank")
        # A light backdrop and two pins: the reminder takes the leading slot on black anyway.
        settings = {"taskBackdrop": "custom", "taskCustomRed": 0.95, "taskCustomGreen": 0.85, "taskCustomBlue": 0.4}
        launched = time.monotonic()
        app = self.launch(workspace(tasks=[first, second], pinnedTaskID=first["id"], secondPinnedTaskID=second["id"],
                                    settings=settings), env=google.env, isolated=False)

        prefix = "Dismiss calendar reminder: Design review, "
        reminder = app.find(lambda name: name.startswith(prefix), "push button", timeout=15)
        self.assertLess(time.monotonic() - launched, 15)
        # The event starts in five minutes, today: the time alone, in the user's clock.
        start = google.event_start.astimezone()
        shown = reminder.name[len(prefix):]
        # Told to the minute, whatever the locale's short form.
        hours, minutes = map(int, re.match(r"^(\d{1,2}):(\d\d)(?:\s?[AaPp]\.?[Mm]\.?)?$", shown).groups())
        self.assertEqual((hours % 12, minutes), (start.hour % 12, start.minute), shown)
        self.assertNotIn(str(start.year), shown)
        self.assertEqual(reminder.description, f"Design review · {shown}\nClick to dismiss reminder")
        # It shows over the dashboard, which opened at launch.
        app.panel_window()
        app.strip_window()
        strip = app.strip()
        self.assertEqual(app.unnamed_controls(within=strip), [])
        self.assertEqual(app.all(lambda name: name.startswith("Hide pinned task"), within=strip), [],
                         "the reminder takes the place of the pins")
        self.assertGreater(app.read_everything(), 50)

        self.close_panel(app)
        cx, cy, cw, ch = NOTCHES[None]
        x, y, w, h = app.extents(reminder)
        self.assertEqual(x + w, cx)
        self.assertGreaterEqual(w, 120)
        app.screenshot("reminder")
        self.assert_strip_outline(app)
        self.assertEqual(app.pixels(x + 2, y + 2, 1, 1)[0][0], BLACK, "the reminder is drawn on black")
        self.assertGreater(luminance(self.text_colour(app, reminder, BLACK)), 200, "in white")

        # A click dismisses it, leaving the application the user works in active; the pins
        # come back in its place.
        other = self.other_application()
        other.activate()
        app.click(reminder)
        app.gone(lambda name: name.startswith(prefix), "push button")
        self.chip(app, "Write the report")
        self.chip(app, "Call the bank")
        self.assertEqual(active_window(), other.window)
        self.assertFalse(app.panel_showing())
        dismissals = app.path("calendar-reminder-dismissals.json")
        app.wait_for(lambda: os.path.exists(dismissals), what="the dismissals file")
        self.assertEqual(stat.S_IMODE(os.stat(dismissals).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(app.data).st_mode), 0o700)
        with open(dismissals, encoding="utf-8") as f:
            saved = json.load(f)
        # Kept until 30 days after the event ends, in seconds since 2001.
        until = google.event_end.timestamp() + 30 * 86400 - EPOCH_2001
        self.assertEqual(list(saved), [google.reminder_id()])
        self.assertAlmostEqual(saved[google.reminder_id()], until, delta=0.001)
        app.screenshot("dismissed")

        # The next launch loads the event again and keeps it dismissed.
        events = "/calendar/v3/calendars/me%40example.com/events"
        loads = len(google.requests(events))
        self.assertGreaterEqual(loads, 1)
        app = self.relaunch(app)
        app.wait_for(lambda: len(google.requests(events)) > loads, what="the events to load again")
        self.settle(app, 2.5)
        self.assertEqual(app.all(lambda name: name.startswith(prefix), showing=False), [])
        with open(dismissals, encoding="utf-8") as f:
            self.assertEqual(json.load(f), saved)


if __name__ == "__main__":
    velmo_e2e.main()
