"""The keys that the page gets first and the window acts on after it: undo and redo in text fields, in a Latin
and in a Russian keyboard group, and none of them when the page has taken the key itself."""

import unittest

from harness import html, wait_until, x11_only
from window_session import WindowSessionTestCase

# Two text fields, the one named `focus` focused, that report each change with its kind; the page keeps Ctrl+Z
# in the second one for itself.
def fields_page(focus):
    return html("""
<textarea id=field></textarea>
<textarea id=own></textarea>
<script>
let changes = 0;  // the reports may overtake each other on their way
for (const area of document.querySelectorAll('textarea')) {
  area.addEventListener('input',
                        (e) => report({field: area.id, value: area.value, kind: e.inputType, order: ++changes}));
}
document.getElementById('own').addEventListener('keydown', (e) => {
  if (e.ctrlKey && e.code === 'KeyZ') { e.preventDefault(); report({own: true}); }
});
document.getElementById('FOCUS').focus();
report({loaded: true});
</script>""".replace("FOCUS", focus))


@x11_only
class UndoRedo(WindowSessionTestCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(self.display.run, "setxkbmap", "-layout", "us")

    def last_value(self, field="field"):
        values = sorted((r for r in self.studio.reports if r.get("field") == field), key=lambda r: r["order"])
        return (values[-1]["value"], values[-1]["kind"]) if values else None

    def wait_value(self, value, kind, field="field"):
        return wait_until(lambda: self.last_value(field) == (value, kind), timeout=5)

    def wait_count(self, kind, count):
        """Waits until exactly `count` changes of the kind have come, and no more follow soon."""
        counted = lambda: len([r for r in self.studio.reports if r.get("kind") == kind])  # noqa: E731
        return wait_until(lambda: counted() >= count, timeout=5) and counted() == count

    def test_undo_and_redo_in_a_latin_and_a_russian_keyboard_group(self):
        self.studio.page("/my-studio/", fields_page("field"))
        self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        # A Latin group: Ctrl+Z takes the typing back, Ctrl+Shift+Z and Ctrl+Y bring it again.
        self.press(window)
        self.display.run("xdotool", "type", "--delay", "30", "brief")
        self.assertTrue(self.wait_value("brief", "insertText"), self.studio.reports)
        self.press(window, "ctrl+z")
        self.assertTrue(self.wait_value("", "historyUndo"), self.studio.reports)
        self.press(window, "ctrl+shift+z")
        self.assertTrue(self.wait_value("brief", "historyRedo"), self.studio.reports)
        self.press(window, "ctrl+z", "ctrl+y")
        self.assertTrue(self.wait_count("historyRedo", 2), self.studio.reports)
        self.assertEqual(self.last_value(), ("brief", "historyRedo"))

        # The Russian group active: the keys are matched by their place on the keyboard (Ctrl+Я is Ctrl+Z).
        self.display.run("setxkbmap", "-layout", "ru,us")
        self.press(window, "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "30", "задача")
        self.assertTrue(self.wait_value("задача", "insertText"), self.studio.reports)
        self.press(window, "ctrl+Cyrillic_ya")
        self.assertTrue(wait_until(lambda: (self.last_value() or ("", ""))[1] == "historyUndo", timeout=5),
                        self.studio.reports)
        self.assertNotEqual(self.last_value()[0], "задача")
        self.press(window, "ctrl+shift+Cyrillic_ya")
        self.assertTrue(self.wait_value("задача", "historyRedo"), self.studio.reports)
        self.press(window, "ctrl+Cyrillic_ya", "ctrl+Cyrillic_en")  # Ctrl+Н is Ctrl+Y
        self.assertTrue(self.wait_count("historyRedo", 4), self.studio.reports)
        self.assertEqual(self.last_value(), ("задача", "historyRedo"))

    def test_a_page_that_takes_ctrl_z_keeps_it(self):
        self.studio.page("/my-studio/", fields_page("own"))
        self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.press(window)
        self.display.run("xdotool", "type", "--delay", "30", "note")
        self.assertTrue(self.wait_value("note", "insertText", field="own"), self.studio.reports)
        self.press(window, "ctrl+z")
        self.assertTrue(wait_until(lambda: any(r.get("own") for r in self.studio.reports), timeout=5))
        # Something typed after the key arrives after anything that the key would have done.
        self.display.run("xdotool", "type", "x")
        self.assertTrue(self.wait_value("notex", "insertText", field="own"), self.studio.reports)
        self.assertNotIn("historyUndo", [r.get("kind") for r in self.studio.reports])


if __name__ == "__main__":
    unittest.main()
