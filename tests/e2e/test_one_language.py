"""The window speaks one language: the file chooser that a page's file field opens is Russian, and honours what
the field asks for; the page's dialogs show their Russian title whole."""

import os
import re
import subprocess
import time
import unittest

from harness import html, wait_until, x11_only
from window_session import WindowSessionTestCase

# A file field filling the page, that reports the names of the files chosen.
FILE_PAGE = html("""
<input type=file id=files ATTRIBUTES style="position: fixed; inset: 0; width: 100%; height: 100%">
<script>
const field = document.getElementById('files');
field.addEventListener('change', () => report({files: [...field.files].map((file) => file.name)}));
field.addEventListener('cancel', () => report({cancelled: true}));
report({loaded: true});
</script>""")


def dialog_windows(display, program, window):
    """The program's shown windows besides its main `window` that a window manager manages: GTK 4 maps its popups
    (a drop-down's list, a tooltip) as override-redirect windows of their own, which are no dialogs."""
    shown = set(display.run("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid),
                            check=False).split()) - {window}
    return {other for other in shown
            if "Override Redirect State: no" in display.run("xwininfo", "-id", other, check=False)}


@x11_only
class FileChooser(WindowSessionTestCase):
    def open_chooser(self, attributes):
        self.studio.page("/my-studio/", FILE_PAGE.replace("ATTRIBUTES", attributes))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        def others():
            return dialog_windows(self.display, program, window)

        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.display.run("xdotool", "mousemove", "--window", window, "300", "300", "click", "1")
        dialogs = wait_until(others, timeout=10)
        self.assertEqual(len(dialogs), 1, dialogs)
        dialog = dialogs.pop()
        transient = self.display.run("xprop", "-id", dialog, "WM_TRANSIENT_FOR").split()[-1]
        self.assertEqual(transient, hex(int(window)))
        return dialog, others

    def test_one_file_chosen_through_a_russian_chooser(self):
        chosen = os.path.join(self.home, "brief.txt")
        with open(chosen, "w", encoding="utf-8") as file:
            file.write("brief")
        dialog, _ = self.open_chooser("")
        self.assertEqual(self.display.run("xdotool", "getwindowname", dialog).strip(), "Выберите файл")
        # The location field takes a path typed into it.
        self.display.run("xdotool", "windowactivate", "--sync", dialog, check=False)
        self.display.run("xdotool", "key", "ctrl+l")
        time.sleep(0.3)
        self.display.run("xdotool", "type", "--delay", "20", chosen)
        time.sleep(0.3)
        self.display.run("xdotool", "key", "Return")
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("files") == ["brief.txt"]],
                                   timeout=10), self.studio.reports)

    def test_a_field_for_several_files_says_so_and_escape_cancels(self):
        dialog, others = self.open_chooser("multiple accept=image/png")
        self.assertEqual(self.display.run("xdotool", "getwindowname", dialog).strip(), "Выберите файлы")
        self.display.run("xdotool", "windowactivate", "--sync", dialog, check=False)
        self.display.run("xdotool", "key", "Escape")
        self.assertTrue(wait_until(lambda: not others(), timeout=10))
        self.assertFalse([r for r in self.studio.reports if "files" in r])



def title_span(display, window):
    """The width in pixels of the title text that the window manager draws over `window` while it is active (white
    on the theme's blue), or None while none is drawn. Only the band between the title bar's icon on the left and
    its three buttons on the right is read."""
    geometry = display.run("xwininfo", "-id", window)
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", geometry).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", geometry).group(1))
    width = int(re.search(r"Width:\s+(\d+)", geometry).group(1))
    left, right, top, bottom = x + 20, x + width - 50, y - 15, y - 4
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          env={**os.environ, **display.environment()}, capture_output=True, check=True).stdout
    _, size, _, pixels = shot.split(b"\n", 3)  # "P6", "width height", "255", then three bytes a pixel
    columns = int(size.split()[0])
    text = [column for row in range(top, bottom) for column in range(left, right)
            if min(pixels[(row * columns + column) * 3:(row * columns + column) * 3 + 3]) > 235]
    return max(text) - min(text) + 1 if text else None


@x11_only
class DialogTitles(WindowSessionTestCase):
    def test_a_short_alert_shows_its_title_whole(self):
        # A short message and one button make the narrowest dialog there is.
        self.studio.page("/my-studio/", html("<script>report({loaded: true}); setTimeout(() => alert('Да'), 300);"
                                             "</script>"))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        def dialogs():
            return dialog_windows(self.display, program, window)

        dialog = wait_until(dialogs, timeout=10).pop()
        title = self.display.run("xdotool", "getwindowname", dialog).strip()
        self.assertEqual(title, "Страница студии")
        self.display.run("xdotool", "windowactivate", "--sync", dialog, check=False)
        # A dialog too narrow for any of its title shows none.
        shown = wait_until(lambda: title_span(self.display, dialog), timeout=10) or 0
        # The same title drawn over the wide main window, active in its turn, is the whole title.
        self.press(dialog, "Return")
        self.assertTrue(wait_until(lambda: not dialogs(), timeout=10))
        self.display.run("xprop", "-id", window, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", title)
        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        whole = wait_until(lambda: title_span(self.display, window), timeout=10)
        self.assertIsNotNone(whole)
        self.assertAlmostEqual(shown, whole, delta=1)


if __name__ == "__main__":
    unittest.main()
