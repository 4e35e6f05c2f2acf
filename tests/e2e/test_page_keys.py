"""The keys that the page gets first and the window acts on after it: undo and redo in text fields, in a Latin
and in a Russian keyboard group, the find bar, back and forward (with the mouse's buttons too), and none of them
when the page has taken the key itself."""

import json
import os
import re
import subprocess
import time
import unittest

from harness import CONFIG, DISPLAY_SERVER, StudioTestCase, html, stop_process, wait_until, x11_only
from window_session import WindowSessionTestCase

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"  # with GLib's introspection, for the Wayland keyboard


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


class WaylandKeyboard:
    """Real key presses on the headless mutter of a Wayland run (wayland_keyboard.py)."""

    def __init__(self, display):
        self.process = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(HERE, "wayland_keyboard.py")],
            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": display.bus_address()}, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        if json.loads(self.process.stdout.readline() or "{}").get("ready") is not True:
            self.stop()
            raise RuntimeError("mutter's remote desktop session did not start")

    def send(self, command, argument):
        self.process.stdin.write(f"{command} {argument}\n")
        self.process.stdin.flush()
        json.loads(self.process.stdout.readline())  # done
        time.sleep(0.2)

    def stop(self):
        self.process.stdin.close()
        stop_process(self.process)
        self.process.stdout.close()


@unittest.skipUnless(DISPLAY_SERVER == "wayland", "sends its keys through the Wayland compositor")
class UndoRedoOnWayland(StudioTestCase):
    def test_undo_and_redo_under_wayland(self):
        self.studio.page("/my-studio/", fields_page("field"))
        self.launch()
        keyboard = WaylandKeyboard(self.display)
        self.addCleanup(keyboard.stop)
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("loaded")]))
        values = lambda: [(r["value"], r["kind"])  # noqa: E731
                          for r in sorted((r for r in self.studio.reports if "kind" in r), key=lambda r: r["order"])]
        # The window takes the keyboard focus once it is mapped: type until the field has the text.
        for _ in range(5):
            keyboard.send("key", "ctrl+a")
            keyboard.send("type", "brief")
            if wait_until(lambda: values()[-1:] == [("brief", "insertText")], timeout=3):
                break
        self.assertEqual(values()[-1:], [("brief", "insertText")])
        keyboard.send("key", "ctrl+z")
        self.assertTrue(wait_until(lambda: values()[-1:][0][1:] == ("historyUndo",), timeout=5), values())
        self.assertNotEqual(values()[-1][0], "brief")
        keyboard.send("key", "ctrl+shift+z")
        self.assertTrue(wait_until(lambda: values()[-1:] == [("brief", "historyRedo")], timeout=5), values())
        keyboard.send("key", "ctrl+z")
        keyboard.send("key", "ctrl+y")
        self.assertTrue(wait_until(lambda: len([v for v in values() if v[1] == "historyRedo"]) == 2, timeout=5),
                        values())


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

    def type_brief(self):
        """Starts the program on a page with one focused field, types "brief" into it and returns the window."""
        self.studio.page("/my-studio/", fields_page("field"))
        self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.press(window)
        self.display.run("xdotool", "type", "--delay", "30", "brief")
        self.assertTrue(self.wait_value("brief", "insertText"), self.studio.reports)
        return window

    def test_undo_and_redo_in_a_latin_and_a_russian_keyboard_group(self):
        # A Latin group: Ctrl+Z takes the typing back, Ctrl+Shift+Z and Ctrl+Y bring it again.
        window = self.type_brief()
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

    def test_the_context_menu_of_a_field_undoes_and_redoes(self):
        window = self.type_brief()
        # The field's menu starts with Отменить and Повторить (no misspelt word here to suggest for). GTK 3's menu
        # opens with no item chosen, GTK 4's with its first one.
        first = () if CONFIG.get("toolkit") == "gtk4" else ("Down",)
        for keys, value, kind in (((*first, "Return"), "", "historyUndo"),
                                  ((*first, "Down", "Return"), "brief", "historyRedo")):
            self.display.run("xdotool", "mousemove", "--window", window, "30", "20", "click", "3")
            time.sleep(0.5)  # the menu takes a moment to appear
            self.display.run("xdotool", "key", *keys)
            self.assertTrue(self.wait_value(value, kind), (keys, self.studio.reports))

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


# A studio page named `name` that reports each time it is shown (a page brought back from the engine's cache
# loads no more) and each key that it gets; "n" takes it to `next_path`. With `own_back`, it keeps Alt+Left.
def history_page(name, next_path="", own_back=False):
    return html("""
<script>
addEventListener('pageshow', () => report({shown: 'NAME'}));
document.addEventListener('keydown', (e) => {
  if (OWN && e.altKey && e.key === 'ArrowLeft') e.preventDefault();
  report({key: e.key, on: 'NAME'});
  if (e.key === 'n' && 'NEXT') location.assign('NEXT');
});
</script>""".replace("NAME", name).replace("NEXT", next_path).replace("OWN", "true" if own_back else "false"))


class HistoryPages:
    """Two studio pages, the second one reached from the first by the key "n"."""

    def serve_pages(self, own_back=False):
        self.studio.page("/my-studio/", history_page("first", "/my-studio/second"))
        self.studio.page("/my-studio/second", history_page("second", own_back=own_back))

    def shown(self):
        return [r["shown"] for r in self.studio.reports if "shown" in r]

    def wait_shown(self, *names):
        return wait_until(lambda: self.shown() == list(names), timeout=10)

    def wait_key(self, key, on, count=1):
        return wait_until(lambda: len([r for r in self.studio.reports if r.get("key") == key and r.get("on") == on])
                          >= count, timeout=5)


@x11_only
class BackForward(HistoryPages, WindowSessionTestCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(self.display.run, "setxkbmap", "-layout", "us")

    def click(self, window, button):
        self.display.run("xdotool", "mousemove", "--window", window, "300", "200", "click", str(button))

    def test_alt_arrows_and_the_mouse_buttons_go_back_and_forward_in_both_keyboard_groups(self):
        self.serve_pages()
        self.launch()
        self.assertTrue(self.wait_shown("first"), self.studio.reports)
        window = self.window_id()

        # No history yet: nothing happens, and the page gets the keys that follow.
        self.press(window, "alt+Left", "x")
        self.assertTrue(self.wait_key("x", "first"), self.studio.reports)
        self.press(window, "n")
        self.assertTrue(self.wait_shown("first", "second"), self.studio.reports)

        self.press(window, "alt+Left")
        self.assertTrue(self.wait_shown("first", "second", "first"), self.studio.reports)
        self.press(window, "alt+Right")
        self.assertTrue(self.wait_shown("first", "second", "first", "second"), self.studio.reports)
        # At the end of the history Alt+Right does nothing.
        self.press(window, "alt+Right", "x")
        self.assertTrue(self.wait_key("x", "second"), self.studio.reports)

        # The Russian group active: the arrows are the same keys.
        self.display.run("setxkbmap", "-layout", "ru,us")
        self.press(window, "alt+Left")
        self.assertTrue(self.wait_shown("first", "second", "first", "second", "first"), self.studio.reports)
        self.display.run("setxkbmap", "-layout", "us")

        # The mouse's forward (9) and back (8) buttons.
        self.click(window, 9)
        self.assertTrue(self.wait_shown("first", "second", "first", "second", "first", "second"), self.studio.reports)
        self.click(window, 8)
        self.assertTrue(self.wait_shown("first", "second", "first", "second", "first", "second", "first"),
                        self.studio.reports)
        # Back at the start the back button does nothing either.
        self.click(window, 8)
        self.press(window, "x")
        self.assertTrue(self.wait_key("x", "first", count=2), self.studio.reports)
        self.assertEqual(len(self.shown()), 7, self.studio.reports)

    def test_a_page_that_takes_alt_left_keeps_it(self):
        self.serve_pages(own_back=True)
        self.launch()
        self.assertTrue(self.wait_shown("first"), self.studio.reports)
        window = self.window_id()
        self.press(window, "n")
        self.assertTrue(self.wait_shown("first", "second"), self.studio.reports)
        self.press(window, "alt+Left")
        self.assertTrue(self.wait_key("ArrowLeft", "second"), self.studio.reports)
        # Something typed after the key arrives after anything that the key would have done.
        self.press(window, "x")
        self.assertTrue(self.wait_key("x", "second"), self.studio.reports)
        self.assertEqual(self.shown(), ["first", "second"])


@unittest.skipUnless(DISPLAY_SERVER == "wayland", "sends its keys through the Wayland compositor")
class BackForwardOnWayland(HistoryPages, StudioTestCase):
    def test_alt_arrows_go_back_and_forward_under_wayland(self):
        self.serve_pages()
        self.launch()
        keyboard = WaylandKeyboard(self.display)
        self.addCleanup(keyboard.stop)
        self.assertTrue(self.wait_shown("first"), self.studio.reports)
        # The window takes the keyboard focus once it is mapped: press until the page has the key.
        for _ in range(5):
            keyboard.send("key", "n")
            if self.wait_shown("first", "second"):
                break
        self.assertEqual(self.shown(), ["first", "second"], self.studio.reports)
        keyboard.send("key", "alt+Left")
        self.assertTrue(self.wait_shown("first", "second", "first"), self.studio.reports)
        keyboard.send("key", "alt+Right")
        self.assertTrue(self.wait_shown("first", "second", "first", "second"), self.studio.reports)


# Three matches of "agent" in three paragraphs; the page reports where its selection is, every key it gets, and
# when it loses the focus (to the find bar).
# With `own_find`, the page keeps Ctrl+F for a search of its own.
def find_page(own_find=False):
    return html("""
<p id=one>The first agent.</p><p id=two>The second Agent.</p><p id=three>The third agent.</p>
<script>
let selections = 0;
document.addEventListener('selectionchange', () => {
  const selection = document.getSelection();
  const node = selection.anchorNode && selection.anchorNode.parentElement;
  report({selected: selection.toString(), in: node ? node.id : '', order: ++selections});
});
document.addEventListener('keydown', (e) => {
  if (OWN && e.ctrlKey && e.code === 'KeyF') e.preventDefault();
  report({key: e.key, ctrl: e.ctrlKey});
});
window.addEventListener('blur', () => report({blur: true}));
report({loaded: true});
</script>""".replace("OWN", "true" if own_find else "false"))


@x11_only
class Find(WindowSessionTestCase):
    def start(self, page):
        self.studio.page("/my-studio/", page)
        # With the support switch, the find bar writes its count on standard error.
        program = self.launch(env={"ORVANTO_STUDIO_INSPECTOR": "1"})
        self.assertTrue(self.wait_loads(1))
        return program, self.window_id()

    def counts(self, program):
        return re.findall(r"поиск на странице: (.*)", program.said())

    def wait_count(self, program, text, index):
        """Waits until the bar's `index`th count (from 1) has come, and says whether it is `text`."""
        counts = wait_until(lambda: self.counts(program)[index - 1:], timeout=5)
        return counts and counts[0] == text

    def wait_blur(self, count):
        """Waits until the page has lost the focus `count` times: a find bar opened and took it."""
        return wait_until(lambda: len([r for r in self.studio.reports if r.get("blur")]) >= count, timeout=5)

    def selected(self):
        selections = sorted((r for r in self.studio.reports if "selected" in r), key=lambda r: r["order"])
        return (selections[-1]["selected"], selections[-1]["in"]) if selections else None

    def test_the_find_bar_counts_and_steps_through_the_matches_and_escape_gives_the_page_back(self):
        program, window = self.start(find_page())
        self.press(window, "ctrl+f")
        self.assertTrue(self.wait_blur(1))
        self.display.run("xdotool", "type", "--delay", "30", "agent")
        self.assertTrue(wait_until(lambda: "1 из 3" in self.counts(program), timeout=5), program.said())
        self.assertTrue(wait_until(lambda: self.selected() == ("agent", "one"), timeout=5), self.studio.reports)
        seen = len(self.counts(program))
        steps = [("F3", "2 из 3", "two"), ("Return", "3 из 3", "three"), ("Return", "1 из 3", "one"),
                 ("shift+Return", "3 из 3", "three"), ("shift+F3", "2 из 3", "two")]
        for index, (key, count, paragraph) in enumerate(steps, seen + 1):
            self.press(window, key)
            self.assertTrue(self.wait_count(program, count, index), (key, self.counts(program)))
            self.assertTrue(wait_until(lambda: self.selected()[1] == paragraph, timeout=5), (key, self.selected()))
        # The typed letters went to the bar, not to the page.
        self.assertEqual([r for r in self.studio.reports if r.get("key") in list("agent")], [])

        self.press(window, "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "30", "nobody")
        self.assertTrue(wait_until(lambda: self.counts(program)[-1:] == ["Не найдено"], timeout=5),
                        self.counts(program))

        # Escape closes the bar and the page has the keys again.
        self.press(window, "Escape", "x")
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("key") == "x"], timeout=5))

        # F3 in the page opens the bar again and searches its text anew; the text is selected, so that typing
        # replaces it.
        seen = len(self.counts(program))
        self.press(window, "F3")
        self.assertTrue(self.wait_blur(2))
        self.assertTrue(self.wait_count(program, "Не найдено", seen + 1), self.counts(program))
        self.display.run("xdotool", "type", "--delay", "30", "third")
        self.assertTrue(wait_until(lambda: self.counts(program)[-1:] == ["1 из 1"], timeout=5),
                        self.counts(program))

    def test_a_page_that_takes_ctrl_f_keeps_it(self):
        program, window = self.start(find_page(own_find=True))
        self.press(window, "ctrl+f", "q")
        # The page saw Ctrl+F and then the letter: no find bar took the focus in between.
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("key") == "q"], timeout=5))
        self.assertTrue([r for r in self.studio.reports if r.get("key") == "f" and r.get("ctrl")])
        self.assertFalse([r for r in self.studio.reports if r.get("blur")])
        self.press(window, "F3")
        self.assertTrue(self.wait_blur(1))
        self.display.run("xdotool", "type", "agent")
        # F3 opened the bar (the page did not take it): the letters went to its entry, and it counted.
        self.assertTrue(wait_until(lambda: self.counts(program), timeout=5), program.said())


@x11_only
class Print(WindowSessionTestCase):
    def test_ctrl_p_opens_the_print_dialog_over_the_window(self):
        self.studio.page("/my-studio/", fields_page("field"))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        def windows():
            return set(self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid),
                                        check=False).split())

        self.assertEqual(windows(), {window})
        self.press(window, "ctrl+p")
        dialogs = wait_until(lambda: windows() - {window}, timeout=10)
        self.assertEqual(len(dialogs), 1, dialogs)
        dialog = dialogs.pop()
        # The toolkit's print dialog, modal and on top of the studio window.
        self.assertEqual(self.display.run("xprop", "-id", dialog, "WM_TRANSIENT_FOR").split()[-1],
                         hex(int(window)))
        self.assertIn("Print", self.display.run("xdotool", "getwindowname", dialog))
        # Escape cancels it; the studio carries on.
        self.press(dialog, "Escape")
        self.assertTrue(wait_until(lambda: windows() == {window}, timeout=10), windows())
        self.press(window, "x")
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("value") == "x"], timeout=5))


if __name__ == "__main__":
    unittest.main()
