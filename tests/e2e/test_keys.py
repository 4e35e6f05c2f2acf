"""The window's keys end to end, each sent as a real key press."""

import unittest

from harness import wait_until
from window_session import LOADED_PAGE, WindowSessionTestCase


class Keys(WindowSessionTestCase):
    def test_each_key_as_a_real_key_press(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        # Any other key reaches the page.
        self.press(window, "a", "ctrl+s")
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("key") == "s"]))

        # The zoom keys step through the levels; the state file keeps the result.
        expected = [("ctrl+plus", 1.1), ("ctrl+equal", 1.25), ("ctrl+minus", 1.1), ("ctrl+0", 1.0),
                    ("ctrl+KP_Add", 1.1)]
        for key, zoom in expected:
            self.press(window, key)
            self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("zoom") == zoom, timeout=5),
                            (key, self.saved_state()))

        # Reload: F5, Ctrl+R and Ctrl+Shift+R (bypassing the cache) each load the page again.
        for count, key in ((2, "F5"), (3, "ctrl+r"), (4, "ctrl+shift+r")):
            self.press(window, key)
            self.assertTrue(self.wait_loads(count, timeout=10), key)

        # F11 switches full screen on and off.
        self.press(window, "F11")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("fullscreen") is True, timeout=5))
        self.assertIn("FULLSCREEN", self.display.run("xprop", "-id", window, "_NET_WM_STATE"))
        self.press(window, "F11")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("fullscreen") is False, timeout=5))

        # None of the shell's keys reached the page.
        keys = {r["key"] for r in self.studio.reports if "key" in r}
        self.assertEqual(keys & {"F5", "F11", "r", "R", "+", "=", "-", "0"}, set(), keys)

        # Ctrl+Q ends the program as closing the window does.
        self.press(window, "ctrl+q")
        status, _, _ = program.wait(15)
        self.assertEqual(status, 0)

        # The zoom comes back with the next start.
        self.studio.clear()
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.launch()
        self.assertTrue(self.wait_loads(1))
        self.assertAlmostEqual(self.loads()[0]["width"], 1440 / 1.1, delta=3)


if __name__ == "__main__":
    unittest.main()
