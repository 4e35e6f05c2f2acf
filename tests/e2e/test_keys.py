"""The window's keys end to end, each sent as a real key press, and the zoom by Ctrl and the wheel."""

import unittest

from harness import html, wait_until
from window_session import LOADED_PAGE, WindowSessionTestCase

# A white page that reports each wheel event that it gets.
WHEEL_PAGE = html("""
<style>body { background: white; margin: 0; }</style>
<script>
addEventListener('wheel', (e) => report({wheel: e.deltaY, ctrl: e.ctrlKey}));
report({loaded: true, width: window.innerWidth});
</script>""")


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

    def indicator_shown(self, window):
        """Whether anything but the white page shows in the middle of the window's top: the zoom indicator."""
        width, _ = self.geometry(window)
        mean = self.display.run("import", "-window", window, "-crop", f"200x60+{width // 2 - 100}+0", "-format",
                                "%[fx:mean]", "info:")
        return float(mean) < 0.99

    def wheel(self, window, button, *modifiers):
        self.display.run("xdotool", "mousemove", "--window", window, "400", "300")
        for modifier in modifiers:
            self.display.run("xdotool", "keydown", modifier)
        self.display.run("xdotool", "click", str(button))
        for modifier in modifiers:
            self.display.run("xdotool", "keyup", modifier)

    def test_ctrl_and_the_wheel_zoom_by_the_keys_steps_and_the_level_shows_a_moment(self):
        self.studio.page("/my-studio/", WHEEL_PAGE)
        self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.assertTrue(wait_until(lambda: not self.indicator_shown(window), timeout=5))

        # Up zooms in, down out, a notch a step, remembered as the keys' steps are.
        for button, zoom in ((4, 1.1), (4, 1.25), (5, 1.1), (5, 1.0), (5, 0.9)):
            self.wheel(window, button, "ctrl")
            self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("zoom") == zoom, timeout=5),
                            (button, self.saved_state()))
        # The level shows over the page while it changes, and goes by itself.
        self.assertTrue(wait_until(lambda: self.indicator_shown(window), timeout=2))
        self.assertTrue(wait_until(lambda: not self.indicator_shown(window), timeout=10))
        # The keys show it too.
        self.press(window, "ctrl+0")
        self.assertTrue(wait_until(lambda: self.indicator_shown(window), timeout=2))
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("zoom") == 1.0, timeout=5))

        # The page never saw Ctrl with the wheel; the wheel alone is the page's and zooms nothing.
        self.wheel(window, 5)
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if "wheel" in r], timeout=5))
        self.assertEqual([r for r in self.studio.reports if r.get("ctrl")], [])
        self.assertEqual(self.saved_state().get("zoom"), 1.0)


if __name__ == "__main__":
    unittest.main()
