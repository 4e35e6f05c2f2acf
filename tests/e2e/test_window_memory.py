"""The remembered window end to end: size, maximized and full-screen states and zoom kept across restarts,
clamped when they do not fit, and defaults for a damaged file."""

import os
import signal
import time
import unittest

from harness import wait_until
from window_session import LOADED_PAGE, WindowSessionTestCase


class WindowMemory(WindowSessionTestCase):
    def test_a_resize_survives_a_restart_even_after_a_kill(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.assertEqual(self.geometry(window), (1440, 900))
        self.display.run("xdotool", "windowsize", "--sync", window, "1000", "700")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("width") == 1000, timeout=5),
                        self.saved_state())
        self.assertEqual(self.saved_state()["height"], 700)
        # Killed without a chance to write anything more: what was written while it ran counts.
        os.killpg(program.process.pid, signal.SIGKILL)
        program.process.wait(10)

        self.launch()
        self.assertTrue(self.wait_loads(2))
        self.assertEqual(self.geometry(self.window_id()), (1000, 700))

    def test_saved_states_are_clamped_and_restored(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        cases = [
            ('{"width": 300, "height": 200}', lambda size, state: size == (820, 560)),
            ('{"width": 9000, "height": 9000}', lambda size, state: size[0] <= 1920 and size[1] <= 1080),
            ('{"width": 1000, "height": 700, "maximized": true}',
             lambda size, state: "MAXIMIZED_VERT" in state and "MAXIMIZED_HORZ" in state),
        ]
        for text, check in cases:
            with self.subTest(text):
                self.studio.reports.clear()
                self.write_state(text)
                program = self.launch()
                self.assertTrue(self.wait_loads(1))
                window = self.window_id()
                time.sleep(0.5)
                size = self.geometry(window)
                state = self.display.run("xprop", "-id", window, "_NET_WM_STATE")
                self.assertTrue(check(size, state), (size, state))
                self.stop_and_read(program)

    def test_a_comma_decimal_locale_keeps_the_zoom_and_the_size(self):
        # GTK takes the user's locale, whose decimal separator is a comma here: the file must stay JSON.
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch(env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.display.run("xdotool", "windowsize", "--sync", window, "1000", "700")
        self.press(window, "ctrl+plus")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("zoom") == 1.1, timeout=5),
                        open(self.state_file(), encoding="utf-8").read() if os.path.exists(self.state_file())
                        else "no state file")
        self.stop_and_read(program)

        self.launch(env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
        self.assertTrue(self.wait_loads(2))
        self.assertEqual(self.geometry(self.window_id()), (1000, 700))
        self.assertAlmostEqual(self.loads()[1]["width"], 1000 / 1.1, delta=3)

    def test_a_size_shrunk_to_fit_a_small_screen_is_not_saved(self):
        # At twice the scale a 1920x1080 screen has room for less than the first size, and less than the saved one:
        # the window shrinks to fit, and the next start on a normal screen gets the size it had before.
        self.studio.page("/my-studio/", LOADED_PAGE)
        for saved, kept in ((None, (1440, 900)), ('{"width": 1300, "height": 850}', (1300, 850))):
            with self.subTest(saved=saved):
                self.studio.reports.clear()
                if os.path.exists(self.state_file()):
                    os.remove(self.state_file())
                if saved is not None:
                    self.write_state(saved)
                program = self.launch(env={"GDK_SCALE": "2"})
                self.assertTrue(self.wait_loads(1))
                width, height = self.geometry(self.window_id())
                self.assertLess(height / 2, kept[1], ("shrunk to fit", width, height))
                time.sleep(1)  # past the save delay after the window settled
                self.stop_and_read(program)
                state = self.saved_state()
                self.assertEqual((state["width"], state["height"]), kept, state)

    def test_garbage_in_the_saved_state_gives_the_defaults(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        for garbage in ("\x00\x01garbage\xff", '{"width": "wide", "height": 900}', "[1440, 900]"):
            with self.subTest(garbage):
                self.studio.reports.clear()
                self.write_state(garbage)
                program = self.launch()
                self.assertTrue(self.wait_loads(1))
                self.assertEqual(self.geometry(self.window_id()), (1440, 900))
                self.assertIsNone(program.process.poll())
                self.stop_and_read(program)


if __name__ == "__main__":
    unittest.main()
