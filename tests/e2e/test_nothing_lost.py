"""Nothing typed is lost, end to end with real input: closing the window and reloading go through the page's
leave-page question, answered in the window's own Russian dialog; a page that waits for the user in a script
dialog is not taken for hung; a page that never answers still lets the program end."""

import os
import signal
import time
import unittest

from harness import DISPLAY_SERVER, StudioTestCase, html, wait_until, web_processes, x11_only
from test_page_keys import WaylandKeyboard
from window_session import WindowSessionTestCase

UNRESPONSIVE = "страница студии не отвечает"
DIALOG_TITLE = "^Страница студии$"

# A text field that asks before the page is left once something was typed into it, as the studio's brief editor
# does; every input reports the text with the token of this load.
TYPING_PAGE = html("""
<textarea id=text autofocus></textarea>
<script>
// BUSY
const token = Math.random();
const text = document.getElementById('text');
text.addEventListener('input', () => {
  window.onbeforeunload = (event) => { event.preventDefault(); event.returnValue = ''; };
  report({typed: text.value, token});
});
report({loaded: true, token});
</script>""")


@x11_only
class NothingLost(WindowSessionTestCase):
    def dialogs(self):
        return self.display.run("xdotool", "search", "--name", DIALOG_TITLE, check=False).split()

    def wait_dialog(self, timeout=10):
        dialogs = wait_until(self.dialogs, timeout)
        self.assertEqual(len(dialogs), 1, "no dialog of the page came up")
        return dialogs[0]

    def answer(self, dialog, *keys):
        self.press(dialog, *keys)
        self.assertTrue(wait_until(lambda: not self.dialogs(), timeout=5), "the dialog stayed")

    def typed(self):
        return [r for r in self.studio.reports if "typed" in r]

    def start_typing(self, page=TYPING_PAGE):
        """Starts the program on the typing page and types "abc" into it; returns the program and its window."""
        self.studio.page("/my-studio/", page)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.press(window, "a", "b", "c")
        self.assertTrue(wait_until(lambda: any(r["typed"] == "abc" for r in self.typed()), timeout=10))
        return program, window

    def test_closing_asks_the_page_and_the_window_stays_until_the_user_leaves(self):
        program, window = self.start_typing()
        token = self.loads()[0]["token"]
        # Ctrl+Q and the window manager's close (openbox closes on Alt+F4, through WM_DELETE_WINDOW) alike.
        for close in ("ctrl+q", "alt+F4"):
            with self.subTest(close=close):
                self.press(window, close)
                dialog = self.wait_dialog()
                # Longer than the bound of a page that never answers: a person deciding has all the time needed.
                time.sleep(4)
                self.assertIsNone(program.process.poll(), "the program ended while the user was asked")
                self.answer(dialog, "Escape")  # stay
                time.sleep(4)
                self.assertIsNone(program.process.poll(), "the program ended although the user stayed")
        # The text is still there, and the page is the same one.
        self.press(window, "d")
        self.assertTrue(wait_until(lambda: any(r["typed"] == "abcd" and r["token"] == token for r in self.typed()),
                                   timeout=10), self.typed())

        self.press(window, "ctrl+q")
        dialog = self.wait_dialog()
        self.answer(dialog, "Tab", "Return")  # from "Остаться" to "Закрыть"
        status, _, err = program.wait(10)
        self.assertEqual(status, 0)
        self.assertNotIn(UNRESPONSIVE, err)

    def test_a_page_busy_for_a_moment_when_asked_still_asks(self):
        # The Control key of Ctrl+Q reaches the page, which is then busy for a second, as a heavy frame of the 3D
        # office or a loaded machine makes it: the question comes late, and still comes.
        busy = "document.addEventListener('keydown', (event) => {\n" \
               "  if (event.key === 'Control') { const end = Date.now() + 1000; while (Date.now() < end); }\n" \
               "});"
        program, window = self.start_typing(TYPING_PAGE.replace("// BUSY", busy))
        self.press(window, "ctrl+q")
        dialog = self.wait_dialog()
        self.assertIsNone(program.process.poll())
        self.answer(dialog, "Tab", "Return")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)

    def test_a_reload_asks_the_page_and_respects_the_answer(self):
        program, window = self.start_typing()
        for key in ("ctrl+r", "F5"):
            with self.subTest(key=key):
                self.press(window, key)
                dialog = self.wait_dialog()
                self.answer(dialog, "Escape")
        time.sleep(1)
        self.assertEqual(len(self.loads()), 1, "the page was reloaded although the user stayed")

        self.press(window, "ctrl+r")
        dialog = self.wait_dialog()
        self.answer(dialog, "Tab", "Return")  # "Покинуть"
        self.assertTrue(self.wait_loads(2, timeout=10), "the page was not reloaded although the user left")
        # The page without typed text leaves without a question.
        self.press(self.window_id(), "ctrl+q")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)

    def test_a_page_that_waits_in_an_alert_is_not_hung(self):
        self.studio.page("/my-studio/", html("""
<script>
report({loaded: true});
setTimeout(() => { alert('Сохранено'); report({answered: true}); }, 300);
</script>"""))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        dialog = self.wait_dialog()
        pages = web_processes(program.process.pid)
        self.assertTrue(pages)
        # The reload keys while the alert waits, longer apart than the engine takes to call a page unresponsive.
        self.press(window, "ctrl+r")
        time.sleep(5)
        self.press(window, "ctrl+r")
        time.sleep(2)
        self.assertEqual(web_processes(program.process.pid), pages, "the waiting page's process was ended")
        self.assertNotIn(UNRESPONSIVE, program.said())
        self.assertEqual(self.dialogs(), [dialog])
        # Once answered, the very same page goes on.
        self.answer(dialog, "Return")
        self.assertTrue(wait_until(lambda: any(r.get("answered") for r in self.studio.reports), timeout=10))
        self.assertEqual(len(self.loads()), 1)
        self.assertNotIn(UNRESPONSIVE, program.said())

    def test_a_page_that_never_answers_still_lets_the_program_end(self):
        program, window = self.start_typing()
        # The page's process is stopped: it will never answer the question whether it may close, and the engine
        # has not noticed yet.
        pages = web_processes(program.process.pid)
        self.assertTrue(pages)
        for pid in pages:
            os.kill(pid, signal.SIGSTOP)
        started = time.monotonic()
        self.press(window, "ctrl+q")
        self.assertTrue(wait_until(lambda: program.process.poll() is not None, timeout=15))
        # The bound of 3 seconds, and the time to end.
        self.assertLess(time.monotonic() - started, 6)
        self.assertEqual(program.process.returncode, 0)
        _, _, err = program.wait(15)
        self.assertIn("не ответила на закрытие вовремя", err)

@unittest.skipUnless(DISPLAY_SERVER == "wayland", "sends its keys through the Wayland compositor")
class NothingLostOnWayland(StudioTestCase):
    """The same under Wayland, on a headless mutter: no X11 tool sees the dialog there, so the program's life and
    the page's reports tell what happened."""

    def typed(self):
        return [r["typed"] for r in self.studio.reports if "typed" in r]

    def test_closing_and_reloading_ask_the_page(self):
        self.studio.page("/my-studio/", TYPING_PAGE)
        program = self.launch()
        keyboard = WaylandKeyboard(self.display)
        self.addCleanup(keyboard.stop)
        self.assertTrue(wait_until(lambda: [r for r in self.studio.reports if r.get("loaded")]))
        # The window takes the keyboard focus once it is mapped: type until the page has the text.
        for _ in range(5):
            keyboard.send("type", "a")
            if wait_until(self.typed, timeout=3):
                break
        self.assertTrue(self.typed())

        # Ctrl+Q, the compositor's close (Alt+F4) and a reload each ask; Esc stays.
        for key in ("ctrl+q", "alt+F4", "F5"):
            with self.subTest(key=key):
                keyboard.send("key", key)
                time.sleep(4)  # longer than the bound of a page that never answers
                self.assertIsNone(program.process.poll(), "the program ended without asking")
                keyboard.send("key", "Escape")
        time.sleep(1)
        self.assertEqual(len([r for r in self.studio.reports if r.get("loaded")]), 1, "the page was left")
        before = len(self.typed())
        keyboard.send("type", "b")
        self.assertTrue(wait_until(lambda: len(self.typed()) > before, timeout=5))
        self.assertTrue(self.typed()[-1].endswith("b"), self.typed())

        keyboard.send("key", "ctrl+q")
        time.sleep(1)
        keyboard.send("key", "Tab")
        keyboard.send("key", "Return")  # "Закрыть"
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
