"""The window speaks one language: the file chooser that a page's file field opens is Russian, and honours what
the field asks for."""

import os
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


@x11_only
class FileChooser(WindowSessionTestCase):
    def open_chooser(self, attributes):
        self.studio.page("/my-studio/", FILE_PAGE.replace("ATTRIBUTES", attributes))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        def others():
            return set(self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid),
                                        check=False).split()) - {window}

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


if __name__ == "__main__":
    unittest.main()
