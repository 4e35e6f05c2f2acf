"""Nothing typed is lost, end to end with real input: closing the window and reloading go through the page's
leave-page question, answered in the window's own Russian dialog; a page that waits for the user in a script
dialog is not taken for hung; a page that never answers still lets the program end."""

import json
import os
import signal
import subprocess
import threading
import time
import unittest

from harness import DISPLAY_SERVER, StudioTestCase, html, stop_process, wait_until, web_processes, x11_only
from test_page_keys import WaylandKeyboard
from window_session import WindowSessionTestCase

UNRESPONSIVE = "страница студии не отвечает"
DIALOG_TITLE = "^Страница студии$"
HELD_REASON = "В студии есть несохранённые изменения"
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"

# The test build takes a shorter bound for the page's answer to a close from the environment. A window in which
# something must not happen outlasts that bound by MARGIN.
ANSWER_BOUND = 1.5
SHORT_ANSWER = {"ORVANTO_TEST_ANSWER_BOUND_MS": str(int(ANSWER_BOUND * 1000))}
MARGIN = 1.0
# The engine calls a page unresponsive when input goes unanswered this long (seconds): its own bound.
ENGINE_UNRESPONSIVE_AFTER = 3


def outlast_answer_bound():
    """Waits longer than a page that never answers a close may hold it: a person deciding has all the time."""
    time.sleep(ANSWER_BOUND + MARGIN)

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
// The field's autofocus may come after this script ran, and a key typed before it would go elsewhere: the page
// says once that the field has the keyboard.
let focusSaid = false;
function sayFocused() {
  if (focusSaid || document.activeElement !== text || !document.hasFocus()) return;
  focusSaid = true;
  report({focused: true, token});
}
text.addEventListener('focus', sayFocused);
window.addEventListener('focus', sayFocused);
report({loaded: true, token}).then(sayFocused);
</script>""")


class SessionManagerBus:
    """A private D-Bus session bus, with the stand-in session manager on it unless `manager` is false."""

    def __init__(self, manager=True):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       start_new_session=True)
        self.address = self.daemon.stdout.readline().strip()
        self.lines = []
        self.service = None
        if not manager:
            return
        self.service = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "session_manager_service.py")],
                                        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        threading.Thread(target=self.read, daemon=True).start()
        if not wait_until(lambda: {"ready": True} in self.lines, timeout=20):
            self.stop()
            raise RuntimeError("the stand-in session manager did not start")

    def read(self):
        for line in self.service.stdout:
            self.lines.append(json.loads(line))

    def registered(self):
        """The studio's registrations, by their startup ids (the accessibility bus registers too)."""
        return [line["registered"][1] for line in self.lines
                if "registered" in line and line["registered"][0] == "orvanto-studio"]

    def responses(self):
        return [line["response"][1:] for line in self.lines
                if "response" in line and line["response"][0] == "orvanto-studio"]

    def send(self, signal_name):
        """Sends the studio's client "query", "end", "cancel" or "stop"."""
        self.service.stdin.write(signal_name + " orvanto-studio\n")
        self.service.stdin.flush()

    def stop(self):
        for process in (self.service, self.daemon):
            if process is not None:
                stop_process(process)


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

    def start_typing(self, page=TYPING_PAGE, env=None):
        """Starts the program on the typing page and types "abc" into it; returns the program and its window."""
        self.studio.page("/my-studio/", page)
        program = self.launch(env=env)
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.press(window)  # brings the window to the front with the keyboard
        self.assertTrue(wait_until(lambda: any(r.get("focused") for r in self.studio.reports), timeout=10),
                        "the text field never had the keyboard")
        self.press(window, "a", "b", "c")
        self.assertTrue(wait_until(lambda: any(r["typed"] == "abc" for r in self.typed()), timeout=10))
        return program, window

    def test_closing_asks_the_page_and_the_window_stays_until_the_user_leaves(self):
        program, window = self.start_typing(env=SHORT_ANSWER)
        token = self.loads()[0]["token"]
        # Ctrl+Q and the window manager's close (openbox closes on Alt+F4, through WM_DELETE_WINDOW) alike.
        for close in ("ctrl+q", "alt+F4"):
            with self.subTest(close=close):
                self.press(window, close)
                dialog = self.wait_dialog()
                outlast_answer_bound()
                self.assertIsNone(program.process.poll(), "the program ended while the user was asked")
                self.answer(dialog, "Escape")  # stay
                outlast_answer_bound()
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
        # The same page still takes the text: a reload would have left it at the answer.
        token = self.loads()[0]["token"]
        self.press(window, "d")
        self.assertTrue(wait_until(lambda: any(r["typed"] == "abcd" and r["token"] == token for r in self.typed()),
                                   timeout=10), self.typed())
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
        time.sleep(ENGINE_UNRESPONSIVE_AFTER + MARGIN)
        self.press(window, "ctrl+r")
        time.sleep(MARGIN)
        self.assertEqual(web_processes(program.process.pid), pages, "the waiting page's process was ended")
        self.assertNotIn(UNRESPONSIVE, program.said())
        self.assertEqual(self.dialogs(), [dialog])
        # Once answered, the very same page goes on.
        self.answer(dialog, "Return")
        self.assertTrue(wait_until(lambda: any(r.get("answered") for r in self.studio.reports), timeout=10))
        self.assertEqual(len(self.loads()), 1)
        self.assertNotIn(UNRESPONSIVE, program.said())

    def test_a_loop_of_alerts_is_stopped_by_the_user(self):
        # The page asks again as soon as each alert is answered, as `for (;;) alert()` does; it reports once done.
        self.studio.page("/my-studio/", html("""
<script>
report({loaded: true});
setTimeout(() => {
  let count = 0;
  for (; count < 300; count++) alert('Сообщение ' + count);
  report({done: count});
}, 300);
</script>"""))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        seen = []

        def next_dialog():
            shown = wait_until(lambda: [d for d in self.dialogs() if d not in seen], timeout=10)
            self.assertEqual(len(shown), 1, "no further dialog of the page came up")
            seen.append(shown[0])
            return shown[0]

        # Two alerts answered in quick succession; the third offers to stop the page's dialogs.
        self.press(next_dialog(), "Return")
        self.press(next_dialog(), "Return")
        # From the OK button back to the check box, tick it, and dismiss.
        self.press(next_dialog(), "shift+Tab", "space", "Escape")
        # Every later alert is answered at once: the page gets through its loop, and no dialog stays.
        self.assertTrue(wait_until(lambda: any("done" in r for r in self.studio.reports), timeout=20),
                        "the page's alerts went on")
        self.assertEqual([r["done"] for r in self.studio.reports if "done" in r], [300])
        self.assertEqual(self.dialogs(), [])
        self.assertIsNone(program.process.poll())

    def test_a_page_that_never_answers_still_lets_the_program_end(self):
        program, window = self.start_typing(env=SHORT_ANSWER)
        # The page's process is stopped: it will never answer the question whether it may close, and the engine
        # has not noticed yet.
        pages = web_processes(program.process.pid)
        self.assertTrue(pages)
        for pid in pages:
            os.kill(pid, signal.SIGSTOP)
        started = time.monotonic()
        self.press(window, "ctrl+q")
        self.assertTrue(wait_until(lambda: program.process.poll() is not None, timeout=15))
        # The bound, and the time to end.
        self.assertLess(time.monotonic() - started, ANSWER_BOUND + 3)
        self.assertEqual(program.process.returncode, 0)
        _, _, err = program.wait(15)
        self.assertIn("не ответила на закрытие вовремя", err)

    def test_a_page_that_keeps_raising_alerts_still_lets_the_program_end(self):
        # Alert after alert, with the page busy between them: only the leave-page question may hold a close
        # without a bound, so the window closes with an alert up.
        self.studio.page("/my-studio/", html("""
<script>
report({loaded: true});
setTimeout(() => {
  for (;;) {
    alert('Ещё одно сообщение');
    const end = Date.now() + 1500;
    while (Date.now() < end);
  }
}, 300);
</script>"""))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.answer(self.wait_dialog(), "Return")
        self.press(window, "ctrl+q")  # while the page is busy between two alerts
        self.assertTrue(wait_until(self.dialogs, timeout=10), "the next alert did not come")
        self.assertTrue(wait_until(lambda: program.process.poll() is not None, timeout=15),
                        "the program did not end")
        status, _, err = program.wait(10)
        self.assertEqual(status, 0)
        self.assertIn("не ответила на закрытие вовремя", err)

    def session_manager(self, manager=True):
        bus = SessionManagerBus(manager)
        self.addCleanup(bus.stop)
        return bus

    def test_logging_out_with_unsaved_text_is_held_and_a_called_off_logout_leaves_the_studio_as_it_was(self):
        bus = self.session_manager()
        program, window = self.start_typing(env={"DBUS_SESSION_BUS_ADDRESS": bus.address,
                                                 "DESKTOP_AUTOSTART_ID": "10a7e-autostart"})
        token = self.loads()[0]["token"]
        self.assertTrue(wait_until(bus.registered, timeout=10), "the studio did not register")
        self.assertEqual(bus.registered(), ["10a7e-autostart"])
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                # The session manager learns why the studio holds the session, without the page being left: no
                # question comes up, and nothing is loaded.
                bus.send("query")
                self.assertTrue(wait_until(lambda: len(bus.responses()) == attempt + 1, timeout=10))
                self.assertEqual(bus.responses()[attempt], [False, HELD_REASON])
                self.assertEqual(self.dialogs(), [])
                # The user calls the logout off: the studio is as it was, with the same page and its text.
                bus.send("cancel")
                self.press(window, "d" if attempt == 0 else "e")
                expected = "abcd" if attempt == 0 else "abcde"
                self.assertTrue(wait_until(lambda: any(r["typed"] == expected and r["token"] == token
                                                       for r in self.typed()), timeout=10), self.typed())
                self.assertIsNone(program.process.poll(), "a called-off logout closed the studio")
                self.assertEqual(len(self.loads()), 1)
        # The user logs out anyway: the studio agrees and ends without asking.
        bus.send("end")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)
        self.assertEqual(bus.responses()[2:], [[True, ""]])

    def test_logging_out_with_nothing_to_ask_ends_the_studio_only_when_the_session_ends(self):
        bus = self.session_manager()
        self.studio.page("/my-studio/", TYPING_PAGE)
        program = self.launch(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.assertTrue(self.wait_loads(1))
        self.assertTrue(wait_until(bus.registered, timeout=10), "the studio did not register")
        self.assertEqual(bus.registered(), [""])
        bus.send("query")
        self.assertTrue(wait_until(bus.responses, timeout=10))
        self.assertEqual(bus.responses(), [[True, ""]])
        # Another program may still call the logout off: the studio stays until the session ends.
        self.assertEqual(len(self.loads()), 1)
        self.assertIsNone(program.process.poll(), "the studio ended at the question")
        self.window_id()
        bus.send("end")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)
        self.assertEqual(bus.responses(), [[True, ""], [True, ""]])
        self.assertEqual(self.dialogs(), [])

    def test_an_alert_of_the_page_does_not_hold_a_logout(self):
        bus = self.session_manager()
        self.studio.page("/my-studio/", html("""
<script>
report({loaded: true});
setTimeout(() => alert('Сохранено'), 300);
</script>"""))
        program = self.launch(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.assertTrue(self.wait_loads(1))
        self.assertTrue(wait_until(bus.registered, timeout=10), "the studio did not register")
        dialog = self.wait_dialog()
        bus.send("query")
        # The page cannot say while its alert waits; after the bound, nothing holds the session.
        self.assertTrue(wait_until(bus.responses, timeout=10))
        self.assertEqual(bus.responses(), [[True, ""]])
        self.assertEqual(self.dialogs(), [dialog])
        self.assertIsNone(program.process.poll())
        bus.send("stop")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)

    def test_stop_from_the_session_manager_ends_the_studio(self):
        bus = self.session_manager()
        program, _ = self.start_typing(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.assertTrue(wait_until(bus.registered, timeout=10), "the studio did not register")
        bus.send("stop")
        status, _, _ = program.wait(10)
        self.assertEqual(status, 0)

    def test_without_a_session_manager_nothing_is_said(self):
        bus = self.session_manager(manager=False)
        program, window = self.start_typing(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        time.sleep(1)  # the registration's answer comes back from the bus
        self.press(window, "ctrl+q")
        self.answer(self.wait_dialog(), "Tab", "Return")  # "Закрыть"
        status, _, err = program.wait(10)
        self.assertEqual(status, 0)
        self.assertNotIn("session manager", err)


@unittest.skipUnless(DISPLAY_SERVER == "wayland", "sends its keys through the Wayland compositor")
class NothingLostOnWayland(StudioTestCase):
    """The same under Wayland, on a headless mutter: no X11 tool sees the dialog there, so the program's life and
    the page's reports tell what happened."""

    def typed(self):
        return [r["typed"] for r in self.studio.reports if "typed" in r]

    def test_closing_and_reloading_ask_the_page(self):
        self.studio.page("/my-studio/", TYPING_PAGE)
        program = self.launch(env=SHORT_ANSWER)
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
                outlast_answer_bound()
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
