"""Velmo on a real desktop: a window manager (openbox) and a tray host (trayer) around it, and
another application the user works in. Windows are checked as the window manager sees them."""

import subprocess

import pyatspi

import velmo_e2e
from velmo_e2e import (active_window, focus_window, frame_extents, move_tray,
                       request_window_state, screen_pixel, task, titles, window_geometry,
                       window_property, window_states, workspace)

SCREEN_WIDTH = 1920
# The tray host's strip along the top edge, which windows keep clear of.
TRAY_STRIP = 24
# A free panel at the top opens 8 pixels below the 28-pixel housing that stands in for the
# notch just below the tray strip, so that the notch strip never covers it.
BELOW_HOUSING = TRAY_STRIP + 28 + 8
DESKTOP = velmo_e2e.DESKTOP


class DesktopTest(velmo_e2e.VelmoTestCase):
    def setUp(self):
        self.paint_desktop()

    def test_hovering_the_top_centre_opens_tasks_and_leaves_the_focus_where_it_was(self):
        other = self.other_application()
        # Without a camera notch, a small area at the top centre just below the tray strip
        # stands for it; with a virtual one the page docks under it.
        for notch in (None, "200x32"):
            with self.subTest(notch=notch):
                app = self.launch(workspace(tasks=[task("Water the plants")], settings={"hoverDismissDelay": 0.5}),
                                  env={"VELMO_NOTCH": notch} if notch else None)
                self.close_panel(app)
                other.activate()

                app.move_to(SCREEN_WIDTH // 2, 4 if notch else TRAY_STRIP + 4)
                panel = app.panel_window()
                app.find("Edit task", "text", text="Water the plants")
                self.settle(app)
                app.screenshot("opened-by-hover")
                self.assertEqual(window_geometry(panel)[0][1], 0 if notch else BELOW_HOUSING)
                self.assertEqual(active_window(), other.window, "hovering must not activate Velmo")
                self.assertEqual(focus_window(), other.window, "the other application keeps the keyboard")

                # A click into the panel takes the keyboard, and typing reaches it.
                app.click("New task", "text")
                app.wait_for(lambda: active_window() == panel, what="the panel to become active on a click")
                app.type("Buy bread\n")
                app.wait_for_state(lambda s: titles(s) == ["Water the plants", "Buy bread"])

                # Leaving it closes it after the delay and hands the focus back.
                app.move_to(200, 900)
                app.panel_gone()
                app.wait_for(lambda: active_window() == other.window,
                             what="the focus to go back to the other application")
                app.stop()

    def test_a_click_on_the_tray_icon_opens_the_clipboard_centred_under_it(self):
        app = self.launch()
        self.close_panel(app)
        _, (ix, iy, iw, ih) = app.tray_icon()
        # The tray sits at the top right: centred under the icon, the page is kept 8 points
        # inside the screen, and below the tray's strip.
        app.click_at(ix + iw // 2, iy + ih // 2)
        panel = app.panel_window()
        app.wait_for(lambda: window_geometry(panel)[0][2] == 410, what="the clipboard page's width")
        (x, y, w, h), _ = window_geometry(panel)
        self.assertEqual(x + w, SCREEN_WIDTH - 8)
        self.assertEqual(y, TRAY_STRIP + 8, "away from the housing, right below the tray's strip")
        self.assertLessEqual(x, ix + iw // 2, "the icon lies above the page")
        app.wait_for(lambda: active_window() == panel, what="a click on the tray to bring Velmo forward")
        app.screenshot("clipboard-under-tray")

        # The same click closes it; the right button shows the menu and never the page.
        app.click_at(ix + iw // 2, iy + ih // 2)
        app.panel_gone()
        app.click_at(ix + iw // 2, iy + ih // 2, button=3)
        app.find("Quit Velmo")
        self.assertFalse(app.panel_windows())
        app.key("Escape")
        app.gone("Quit Velmo")

        # With the tray in the middle of the top edge, the page is centred under the icon.
        move_tray(SCREEN_WIDTH // 2 - 12, 0)
        _, (ix, iy, iw, ih) = app.wait_for(lambda: (lambda i: i if abs(i[1][0] - SCREEN_WIDTH // 2) < 30 else None)(
            app.tray_icon()), what="the icon to move with the tray")
        app.click_at(ix + iw // 2, iy + ih // 2)
        panel = app.panel_window()
        app.wait_for(lambda: window_geometry(panel)[0][2] == 410, what="the clipboard page's width")
        (x, y, w, h), _ = window_geometry(panel)
        self.assertLessEqual(abs((x + w / 2) - (ix + iw / 2)), 1, f"page {x}+{w} under icon {ix}+{iw}")
        self.assertEqual(y, BELOW_HOUSING)

    def test_the_tray_icon_is_a_mark_that_stands_out_from_the_tray(self):
        app = self.launch()
        _, (ix, iy, iw, ih) = app.tray_icon()
        background = screen_pixel(ix, iy)
        pixels = [screen_pixel(ix + dx, iy + ih // 2) for dx in range(iw)]

        def luminance(rgb):
            return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]
        contrast = max(abs(luminance(p) - luminance(background)) for p in pixels)
        # One colour drawn on the tray's own background, far from it in lightness.
        self.assertGreater(contrast, 120, f"the mark {pixels} on {background}")
        greys = {p for p in pixels if max(p) - min(p) > 24}
        self.assertFalse(greys, "the mark is monochrome")

    def test_the_free_panel_has_no_title_bar_moves_by_its_background_and_is_never_maximised(self):
        app = self.launch(workspace(tasks=[task("Write the report")]))
        panel = app.panel_window()
        app.find("Edit task", "text", text="Write the report")
        (x, y, w, h), _ = window_geometry(panel)
        self.assertEqual(frame_extents(panel), (0, 0, 0, 0), "no title bar or border from the window manager")
        self.assertEqual((x, y, w, h), ((SCREEN_WIDTH - 960) // 2, BELOW_HOUSING, 960, 640))
        # The window manager may move and resize it, nothing else.
        self.assertEqual(window_property(panel, "_MOTIF_WM_HINTS"), "0x3, 0x6, 0x0, 0x0, 0x0")
        # Its rounded corners show the desktop, not a window background.
        app.screenshot("free-panel")
        self.assertEqual(screen_pixel(x, y), DESKTOP)
        self.assertEqual(screen_pixel(x + w - 1, y + h - 1), DESKTOP)
        self.assertNotEqual(screen_pixel(x + 20, y + 20), DESKTOP)

        # Dragged by its background (beside the toolbar's buttons), it follows the pointer.
        app.drag((x + 30, y + 20), (x - 170, y + 170))
        app.wait_for(lambda: window_geometry(panel)[0] == (x - 200, y + 150, w, h), what="the panel to move")
        x, y = x - 200, y + 150
        app.wait_for(lambda: active_window() == panel, what="the dragged panel to be active")
        # Its new place stays while it is open, whatever page it shows.
        app.click("Completed tasks", "push button")
        app.find("Back to Tasks", "push button")
        self.settle(app, 0.3)
        self.assertEqual(window_geometry(panel)[0][:2], (x, y))
        app.click("Back to Tasks", "push button")
        app.find("Edit task", "text", text="Write the report")
        self.assertEqual(window_geometry(panel)[0][:2], (x, y))

        # A request to maximise it (from a task bar, a shortcut) is turned down.
        request_window_state(panel, "MAXIMIZED_VERT", "MAXIMIZED_HORZ")
        self.settle(app)
        app.wait_for(lambda: window_geometry(panel)[0] == (x, y, w, h) and not {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
                     & window_states(panel), what="the panel to stay as it was")

        # Its lower-right corner resizes it.
        app.drag((x + w - 6, y + h - 6), (x + w + 54, y + h + 34))
        app.wait_for(lambda: window_geometry(panel)[0] == (x, y, w + 60, h + 40), what="the panel to grow")

        # The window manager's close is the panel's own: the size is remembered, and the tray
        # opens the clipboard page as usual afterwards.
        app.key("alt+F4")
        app.panel_gone()
        app.wait_for_state(lambda s: (s["workspace"].get("dashboardWidth"), s["workspace"].get("dashboardHeight"))
                           == (w + 60, h + 40))
        _, (ix, iy, iw, ih) = app.tray_icon()
        app.click_at(ix + iw // 2, iy + ih // 2)
        panel = app.panel_window()
        app.wait_for(lambda: window_geometry(panel)[0][2] == 410, what="the clipboard page")

    def test_quick_capture_shows_the_start_of_pasted_lines(self):
        app = self.launch()
        self.close_panel(app)
        _, (ix, iy, iw, ih) = app.tray_icon()
        app.click_at(ix + iw // 2, iy + ih // 2, button=3)
        # Submenus open when the pointer rests on them.
        app.move_to(*app.center("View"))
        # The submenu hangs beside its item, which the tree lists as its parent.
        item = app.find("Quick capture…")
        x, y, w, h = app.wait_for(lambda: (lambda e: e if e[2] > 0 else None)(app.extents(item)),
                                  what="the submenu on screen")
        app.click_at(x + w // 2, y + h // 2)
        field = app.find("New task", "text")
        app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what="the capture field's focus")

        subprocess.run(["xclip", "-selection", "clipboard"], input=b"Buy milk\nCall Anna\n", check=True)
        app.key("ctrl+v")
        app.find("New task", "text", text="Buy milk\nCall Anna\n")
        # The one-line field shows the first line, not the empty one after the last break.
        self.assertEqual(field.queryText().caretOffset, 0)
        app.screenshot("quick-capture-pasted")
        (x, y, w, h) = app.extents(field)
        self.assertTrue(any(screen_pixel(px, y + h // 2) != (0, 0, 0) for px in range(x + 2, x + 60, 2)),
                        "the first line's text shows in the field")

        app.key("Return")
        app.wait_for_state(lambda s: titles(s) == ["Buy milk", "Call Anna"])
        app.gone("New task", "text")

    def test_quick_capture_opens_as_it_was_left_and_says_which(self):
        app = self.launch(isolated=False)

        def capture(keys, mode):
            """Opens the capture with `keys` and waits for its field, named for `mode`, to have
            the keyboard."""
            app.key(keys)
            field = app.find(mode, "text")
            app.wait_for(lambda: app.has_state(field, pyatspi.STATE_FOCUSED), what=f"the {mode} field's focus")

        app.panel_window()
        app.click("Tasks", "push button")
        # Ctrl+N in Velmo captures a note; Escape leaves it as it was.
        capture("ctrl+n", "New note")
        app.key("Escape")
        app.gone("New note", "text")
        if app.panel_showing():
            self.close_panel(app)

        # The global capture key opens it in that mode, named for it, and saves a note.
        capture("ctrl+alt+space", "New note")
        app.screenshot("quick-capture-note-mode")
        app.type("Call the plumber")
        app.key("Return")
        app.wait_for_state(lambda s: [n["body"] for n in s["notes"]] == ["Call the plumber"] and titles(s) == [])
        # The capture closes once saved; the key opens it again only after that.
        app.gone("New note", "text")

        # It stays a note capture until a task capture is asked for: Ctrl+T turns it into one,
        # and that is how the global key opens it from then on.
        capture("ctrl+alt+space", "New note")
        app.key("ctrl+t")
        app.find("New task", "text")
        app.type("Buy milk")
        app.key("Return")
        app.wait_for_state(lambda s: titles(s) == ["Buy milk"])
        app.gone("New task", "text")
        capture("ctrl+alt+space", "New task")
        app.key("Escape")
        app.gone("New task", "text")


if __name__ == "__main__":
    velmo_e2e.main()
