"""The shared part of the end-to-end tests of a working session with the window."""

import json
import os
import re
import signal
import time

from harness import StudioTestCase, html, wait_until

# Reports every load of the studio page: what the shell gave it and how wide it is (the zoom shows there).
LOADED_PAGE = html("""
<script>
report({loaded: true, shell: window.__ORVANTO_SHELL__ === true, width: window.innerWidth});
document.addEventListener('keydown', (e) => report({key: e.key, ctrl: e.ctrlKey}));
</script>""")


class WindowSessionTestCase(StudioTestCase):
    """The real program with a window manager (for focus, maximize and full screen), and what the tests of a
    working session with it share: the window's id and size, real key presses, the saved window state and the
    loads of the studio page."""
    window_manager = True

    def state_file(self):
        return os.path.join(self.home, ".local", "state", "orvanto-studio", "window.json")

    def saved_state(self):
        try:
            with open(self.state_file(), encoding="utf-8") as file:
                return json.load(file)
        except (FileNotFoundError, ValueError):
            return None

    def write_state(self, text):
        os.makedirs(os.path.dirname(self.state_file()), exist_ok=True)
        with open(self.state_file(), "w", encoding="utf-8") as file:
            file.write(text)

    def window_id(self):
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        self.assertEqual(len(ids), 1)
        return ids[0]

    def geometry(self, window):
        text = self.display.run("xdotool", "getwindowgeometry", window)
        match = re.search(r"Geometry: (\d+)x(\d+)", text)
        return int(match.group(1)), int(match.group(2))

    def press(self, window, *keys):
        """Sends real key presses through XTEST to the focused window."""
        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.display.run("xdotool", "windowfocus", "--sync", window)
        for key in keys:
            self.display.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.2)

    def loads(self):
        return [r for r in self.studio.reports if r.get("loaded")]

    def wait_loads(self, count, timeout=30):
        return wait_until(lambda: len(self.loads()) >= count, timeout)

    def stop_and_read(self, program):
        """Stops the program politely and returns its standard error."""
        program.process.send_signal(signal.SIGTERM)
        _, _, err = program.wait(30)
        return err
