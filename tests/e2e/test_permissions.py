"""What the studio page may do beyond showing itself, end to end with real input: lock the pointer, notify
through the desktop's notification service, read the clipboard from a click and have its text fields
spell-checked. Documents of any other origin keep every refusal."""

import json
import os
import subprocess
import threading
import time
import unittest
from html import escape

from harness import HOST, StudioTestCase, html, script_literal, stop_process, wait_until, x11_only

HERE = os.path.dirname(os.path.abspath(__file__))
# The stand-in notification service needs GLib's bindings, which Debian installs for its own Python only.
SYSTEM_PYTHON = "/usr/bin/python3"

# A full-window stage that asks for pointer lock when clicked, as the 3D office does for mouse-look, and reports
# what the engine answered.
POINTER_PAGE = html("""
<style>html, body { margin: 0; height: 100%; } #stage { width: 100%; height: 100%; background: #2a3a4a; }</style>
<div id="stage"></div>
<script>
const stage = document.getElementById('stage');
document.addEventListener('pointerlockchange',
    () => report({locked: document.pointerLockElement ? document.pointerLockElement.id : null}));
document.addEventListener('pointerlockerror', () => report({error: 'pointerlockerror'}));
stage.addEventListener('click', () => {
  try {
    const asked = stage.requestPointerLock();
    if (asked && asked.catch) asked.catch((e) => report({error: e.name + ': ' + e.message}));
  } catch (e) {
    report({error: e.name + ': ' + e.message});
  }
});
report({loaded: true});
</script>
""")

# The same stage in a sandboxed frame, an opaque origin: another origin inside the studio page, even though the
# page's sandbox lets it ask for pointer lock.
FRAMED_POINTER_PAGE = html("""
<style>html, body { margin: 0; height: 100%; } iframe { border: 0; width: 100%; height: 100%; }</style>
<iframe sandbox="allow-scripts allow-pointer-lock" srcdoc="SRCDOC"></iframe>
<script>
window.addEventListener('message', (event) => report(event.data));
report({loaded: true});
</script>
""")
FRAME_STAGE = """
<style>html, body { margin: 0; height: 100%; } #stage { width: 100%; height: 100%; background: #4a3a2a; }</style>
<div id="stage"></div>
<script>
const tell = (value) => parent.postMessage(value, '*');
const stage = document.getElementById('stage');
document.addEventListener('pointerlockchange',
    () => tell({locked: document.pointerLockElement ? document.pointerLockElement.id : null}));
document.addEventListener('pointerlockerror', () => tell({error: 'pointerlockerror'}));
stage.addEventListener('click', () => {
  try {
    const asked = stage.requestPointerLock();
    if (asked && asked.catch) asked.catch((e) => tell({error: e.name + ': ' + e.message}));
  } catch (e) {
    tell({error: e.name + ': ' + e.message});
  }
});
tell({frame: true});
</script>
"""


class WindowTestCase(StudioTestCase):
    window_manager = True

    def window(self):
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        self.assertEqual(len(ids), 1, ids)
        return ids[0]

    def wait_report(self, predicate, timeout=20):
        found = wait_until(lambda: [r for r in self.studio.reports if predicate(r)], timeout=timeout)
        self.assertTrue(found, self.studio.reports)
        return found[0]

    def click(self, window, x=400, y=300, button=1):
        self.display.run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", str(button))

    def key(self, *keys):
        self.display.run("xdotool", "key", "--clearmodifiers", *keys)

    def start(self, page):
        self.studio.page("/my-studio/", page)
        program = self.launch()
        self.wait_report(lambda r: r.get("loaded"))
        window = self.window()
        return program, window


@x11_only
class PointerLock(WindowTestCase):
    def test_a_click_locks_the_pointer_and_esc_releases_it(self):
        self.start(POINTER_PAGE)
        window = self.window()
        self.click(window)
        answer = self.wait_report(lambda r: "locked" in r or "error" in r)
        self.assertEqual(answer, {"locked": "stage"})
        self.key("Escape")
        self.wait_report(lambda r: r.get("locked", "") is None)

    def test_a_frame_of_another_origin_is_refused(self):
        self.start(FRAMED_POINTER_PAGE.replace("SRCDOC", escape(FRAME_STAGE, quote=True)))
        self.wait_report(lambda r: r.get("frame"))
        self.click(self.window())
        answer = self.wait_report(lambda r: "locked" in r or "error" in r)
        self.assertIn("error", answer)


# The studio page notifies on a click: what the engine answers when asked, and what the page sees of its
# notification. A sandboxed frame (an opaque origin) asks too, and tells the page what it was answered.
NOTIFY_PAGE = html("""
<style>html, body { margin: 0; height: 100%; background: #2a3a4a; }
iframe { position: fixed; right: 0; bottom: 0; width: 10px; height: 10px; border: 0; }</style>
<iframe sandbox="allow-scripts" srcdoc="SRCDOC"></iframe>
<script>
window.addEventListener('message', (event) => report(event.data));
document.addEventListener('click', async () => {
  const answer = await Notification.requestPermission();
  const note = new Notification('Отчёт готов', {body: 'Агент <Нина> & команда', tag: 'report'});
  note.onshow = () => report({shown: true});
  note.onclick = () => report({clicked: true});
  note.onerror = () => report({error: true});
  note.onclose = () => report({closed: true});
  report({asked: answer});
}, {once: true});
report({loaded: true, permission: Notification.permission});
</script>
""")
FRAME_NOTIFY = """
<script>
Notification.requestPermission().then(
    (answer) => parent.postMessage({frame: answer, permission: Notification.permission}, '*'),
    (error) => parent.postMessage({frame: error.name}, '*'));
</script>
"""


class SessionBus:
    """A private D-Bus session bus with the stand-in notification service on it."""

    def __init__(self, capabilities_delay=0):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       start_new_session=True)
        self.address = self.daemon.stdout.readline().strip()
        self.service = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "notification_service.py"),
                                         "--capabilities-delay", str(capabilities_delay)],
                                        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        if not wait_until(lambda: {"ready": True} in self.lines, timeout=20):
            self.stop()
            raise RuntimeError("the stand-in notification service did not start")

    def read(self):
        for line in self.service.stdout:
            self.lines.append(json.loads(line))

    def notified(self):
        return [line["notify"] for line in self.lines if "notify" in line]

    def click(self, number, token="-"):
        self.service.stdin.write(f"click {number} {token}\n")
        self.service.stdin.flush()

    def stop_service(self):
        """Ends the stand-in service: the bus stays, with nobody to show notifications."""
        self.service.terminate()
        self.service.wait(5)

    def stop(self):
        for process in (self.service, self.daemon):
            stop_process(process)


@x11_only
class Notifications(WindowTestCase):
    def setUp(self):
        super().setUp()
        self.bus = SessionBus()
        self.addCleanup(self.bus.stop)

    def launch(self, arguments=(), env=None, **options):
        return super().launch(arguments, {"DBUS_SESSION_BUS_ADDRESS": self.bus.address, **(env or {})}, **options)

    def active_window(self):
        return self.display.run("xdotool", "getactivewindow", check=False).strip()

    def test_the_studio_notifies_and_a_click_brings_the_window_to_the_front(self):
        _, window = self.start(NOTIFY_PAGE.replace("SRCDOC", escape(FRAME_NOTIFY, quote=True)))
        # Granted from the start, as to an installed web app: the page need not ask.
        self.assertEqual(self.wait_report(lambda r: r.get("loaded")), {"loaded": True, "permission": "granted"})
        self.click(window)
        self.wait_report(lambda r: r.get("shown"))
        self.assertEqual([r["asked"] for r in self.studio.reports if "asked" in r], ["granted"])
        notified = wait_until(self.bus.notified)
        self.assertEqual(len(notified), 1, notified)
        number, app, title, body, actions, hints = notified[0]
        self.assertEqual((app, title), ("Orvanto Studio", "Отчёт готов"))
        # The service reads markup: the page's text arrives escaped, as the page wrote it on screen.
        self.assertEqual(body, "Агент &lt;Нина&gt; &amp; команда")
        self.assertEqual(actions[0], "default")
        self.assertIn("orvanto-studio", hints["desktop-entry"])

        # Another application's window covers the studio and has the focus.
        other = subprocess.Popen(["xmessage", "-geometry", "1920x1080+0+0", "-title", "other application", "front"],
                                 env={**os.environ, "DISPLAY": self.display.name}, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait(10)))
        covering = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^other application$",
                                                       check=False).split())
        self.assertTrue(wait_until(lambda: self.active_window() in covering), "the other window has the focus")

        self.bus.click(number)
        self.wait_report(lambda r: r.get("clicked"))
        self.assertTrue(wait_until(lambda: self.active_window() == window),
                        f"active {self.active_window()}, studio {window}")

        # The frame of another origin was refused, and nothing of it reached the service.
        frame = self.wait_report(lambda r: "frame" in r)
        self.assertEqual(frame["frame"], "denied", frame)
        self.assertNotEqual(frame["permission"], "granted", frame)
        self.assertEqual(len(self.bus.notified()), 1, self.bus.notified())

    def test_without_a_notification_service_the_page_sees_its_notification_close(self):
        self.bus.stop_service()
        program, window = self.start(NOTIFY_PAGE.replace("SRCDOC", ""))
        self.click(window)
        # The engine reports a notification shown as soon as the shell takes it; then it learns that it closed.
        self.wait_report(lambda r: r.get("closed"))
        self.assertTrue(wait_until(lambda: "a notification was not shown" in program.said()), program.said())
        self.assertIsNone(program.process.poll())


# Two notifications half a second apart, with markup in their bodies; each reports when the page learns that it
# closed.
TWO_NOTES_PAGE = html("""
<script>
const notes = [];
const notify = (title) => {
  const note = new Notification(title, {body: '<b>Агент</b> & <a href="https://evil.example/">ссылка</a>'});
  note.onclose = () => report({closed: title});
  notes.push(note);
};
notify('первое');
setTimeout(() => notify('второе'), 500);
report({loaded: true});
</script>
""")
# Thirty notifications at once.
FLOOD_PAGE = html("""
<script>
const notes = [];
for (let i = 0; i < 30; i++) {
  const note = new Notification('flood ' + i);
  note.onclose = () => report({closed: i});
  notes.push(note);
}
report({loaded: true});
</script>
""")
# Six notifications one after another, each once the page learnt that the previous one closed.
SERIES_PAGE = html("""
<script>
(async () => {
  for (let i = 0; i < 6; i++) {
    await new Promise((done) => {
      const note = new Notification('series ' + i);
      note.onclose = () => { report({closed: i}); done(); };
    });
    await new Promise((done) => setTimeout(done, 200));
  }
})();
report({loaded: true});
</script>
""")


@x11_only
class SlowNotificationService(WindowTestCase):
    """A service that answers GetCapabilities 1.5 s late, as one that is still starting does."""

    def setUp(self):
        super().setUp()
        self.bus = SessionBus(capabilities_delay=1.5)
        self.addCleanup(self.bus.stop)

    def launch(self, arguments=(), env=None, **options):
        return super().launch(arguments, {"DBUS_SESSION_BUS_ADDRESS": self.bus.address, **(env or {})}, **options)

    def test_notifications_wait_for_the_capabilities_and_keep_their_order(self):
        self.start(TWO_NOTES_PAGE)
        notified = wait_until(lambda: len(self.bus.notified()) >= 2 and self.bus.notified())
        self.assertTrue(notified, self.bus.notified())
        self.assertEqual([note[2] for note in notified], ["первое", "второе"])
        for note in notified:
            self.assertEqual(note[3], "&lt;b&gt;Агент&lt;/b&gt; &amp; &lt;a href=&quot;https://evil.example/&quot;"
                                      "&gt;ссылка&lt;/a&gt;", note[2])

    def test_a_flood_is_capped_and_the_page_sees_the_rest_close(self):
        program, _ = self.start(FLOOD_PAGE)
        closed = wait_until(lambda: len([r for r in self.studio.reports if "closed" in r]) >= 20
                            and [r["closed"] for r in self.studio.reports if "closed" in r], timeout=30)
        self.assertEqual(sorted(closed or []), list(range(10, 30)), self.studio.reports)
        notified = wait_until(lambda: len(self.bus.notified()) >= 10 and self.bus.notified())
        self.assertEqual([note[2] for note in notified], [f"flood {i}" for i in range(10)])
        self.assertIn("too many notifications", program.said())


@x11_only
class NoSessionBus(WindowTestCase):
    """No session bus at all: the program's environment names none, and there is no program to start one."""

    def test_the_bus_is_not_looked_for_again_for_every_notification(self):
        program, _ = self.start(SERIES_PAGE)
        closed = wait_until(lambda: len([r for r in self.studio.reports if "closed" in r]) >= 6, timeout=30)
        self.assertTrue(closed, self.studio.reports)
        self.assertEqual(program.said().count("no session bus"), 1, program.said())


# A button over the upper half of the window that reads the clipboard when clicked; once it has, the same in a
# sandboxed frame below it.
CLIPBOARD_PAGE = html("""
<style>html, body { margin: 0; height: 100%; } button, iframe { width: 100%; height: 50%; border: 0; }</style>
<button id="paste">paste</button>
<script>
window.addEventListener('message', (event) => report(event.data));
document.getElementById('paste').addEventListener('click', () => navigator.clipboard.readText().then(
    (text) => {
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = SRCDOC_LITERAL;
      frame.onload = () => report({text, frame: true});
      document.body.appendChild(frame);
    }, (error) => report({error: error.name})));
report({loaded: true});
</script>
""")
FRAME_CLIPBOARD = """
<style>html, body { margin: 0; height: 100%; } button { width: 100%; height: 100%; }</style>
<button id="paste">paste in the frame</button>
<script>
document.getElementById('paste').addEventListener('click', () => navigator.clipboard.readText().then(
    (text) => parent.postMessage({frameText: text}, '*'), (error) => parent.postMessage({frameError: error.name}, '*')));
</script>
"""


@x11_only
class Clipboard(WindowTestCase):
    def put_on_clipboard(self, text):
        # In the foreground, so that the test can end it: it owns the selection until then.
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-target", "text/plain;charset=utf-8"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env={**os.environ, "DISPLAY": self.display.name})
        owner.stdin.write(text.encode("utf-8"))
        owner.stdin.close()
        self.addCleanup(lambda: (owner.kill(), owner.wait(10)))
        self.assertTrue(wait_until(lambda: self.display.run("xclip", "-o", "-selection", "clipboard",
                                                            check=False) == text))

    def test_a_click_on_the_studio_page_reads_the_clipboard_and_a_frame_cannot(self):
        _, window = self.start(CLIPBOARD_PAGE.replace("SRCDOC_LITERAL", script_literal(FRAME_CLIPBOARD)))
        self.put_on_clipboard("агент-7 отчёт №12")
        self.click(window, 400, 100)
        self.assertEqual(self.wait_report(lambda r: "text" in r or "error" in r),
                         {"text": "агент-7 отчёт №12", "frame": True})
        geometry = self.display.run("xdotool", "getwindowgeometry", window)
        height = int(geometry.split("Geometry: ")[1].split("x")[1])
        self.click(window, 400, height * 3 // 4)
        answer = self.wait_report(lambda r: "frameText" in r or "frameError" in r)
        self.assertIn("frameError", answer)

    def test_a_frame_of_another_origin_never_gets_the_studios_grants(self):
        # The studio hands each click on to an embedded widget of another origin with a message, which carries
        # the user's gesture: the widget asks inside the user's press on the studio.
        _, window = self.start(WIDGET_PAGE.replace("SRCDOC_LITERAL", script_literal(WIDGET_FRAME)))
        self.wait_report(lambda r: r.get("widget") == "ready")
        self.put_on_clipboard("password-from-the-clipboard")
        self.click(window, 400, 100)
        self.assertIn("widgetError", self.wait_report(lambda r: "widgetText" in r or "widgetError" in r))
        self.click(window, 400, 100)
        self.assertIn("widgetLockError", self.wait_report(lambda r: "widgetLocked" in r or "widgetLockError" in r))
        # While the widget is there, the studio's own read is refused too: the engine does not say who asks.
        self.click(window, 400, 100)
        self.assertIn("error", self.wait_report(lambda r: "text" in r or "error" in r))
        # Once the widget is gone, the studio reads again.
        with self.studio.lock:
            self.studio.reports.clear()
        self.click(window, 400, 100)
        self.assertEqual(self.wait_report(lambda r: "text" in r or "error" in r),
                         {"text": "password-from-the-clipboard"})

    def test_a_frame_that_forges_its_leaving_stays_counted(self):
        # A sandboxed widget and a frame of another origin each dispatch a "pagehide" of their own making, as if
        # they had left the page, and then ask inside the user's clicks on the studio: they are still there.
        remote = f"https://{HOST}:{self.studio.serve_other_port()}/remote-widget"
        self.studio.page("/remote-widget", html(FORGING_FRAME.replace("WHO", "remote")))
        page = FORGING_PAGE.replace("SRCDOC_LITERAL", script_literal(FORGING_FRAME.replace("WHO", "widget")))
        program, window = self.start(page.replace("REMOTE_LITERAL", script_literal(remote)))
        self.wait_report(lambda r: r.get("ready") == "widget")
        self.wait_report(lambda r: r.get("ready") == "remote")
        self.put_on_clipboard("password-from-the-clipboard")
        for who in ("widget", "remote"):
            self.click(window, 400, 100)
            answer = self.wait_report(lambda r: r.get("who") == who and ("text" in r or "error" in r))
            self.assertEqual(answer, {"who": who, "error": "NotAllowedError"})
        # A data: address that either of them makes is still refused as a download.
        for who in ("widget", "remote"):
            self.click(window, 400, 100)
            self.assertTrue(wait_until(lambda: program.said().count("download refused: data:text/x-sh") >=
                                       (1 if who == "widget" else 2)), program.said())
        self.assertFalse(os.path.exists(os.path.join(self.home, "Downloads", "run-me.sh")))


# A studio page that hands its first two clicks on to a sandboxed widget, reads the clipboard itself on the third,
# and removes the widget before it reads again on the fourth.
WIDGET_PAGE = html("""
<style>html, body { margin: 0; height: 100%; } button, iframe { width: 100%; height: 50%; border: 0; }</style>
<button id="paste">paste</button>
<iframe id="widget" sandbox="allow-scripts allow-pointer-lock"></iframe>
<script>
const widget = document.getElementById('widget');
widget.srcdoc = SRCDOC_LITERAL;
window.addEventListener('message', (event) => report(event.data));
const read = () => navigator.clipboard.readText().then((text) => report({text}), (error) => report({error: error.name}));
let clicks = 0;
document.getElementById('paste').addEventListener('click', () => {
  clicks += 1;
  if (clicks === 1) widget.contentWindow.postMessage('paste', '*');
  if (clicks === 2) widget.contentWindow.postMessage('lock', '*');
  if (clicks === 3) read();
  if (clicks === 4) {
    widget.remove();
    read();
  }
});
report({loaded: true});
</script>
""")
WIDGET_FRAME = """
<style>html, body { margin: 0; height: 100%; }</style>
<script>
const tell = (value) => parent.postMessage(value, '*');
document.addEventListener('pointerlockchange', () => tell({widgetLocked: String(document.pointerLockElement)}));
document.addEventListener('pointerlockerror', () => tell({widgetLockError: true}));
window.addEventListener('message', (event) => {
  if (event.data === 'paste') {
    navigator.clipboard.readText().then((text) => tell({widgetText: text}), (error) => tell({widgetError: error.name}));
  } else if (event.data === 'lock') {
    try {
      const asked = document.body.requestPointerLock();
      if (asked && asked.catch) asked.catch((e) => tell({widgetLockError: e.name}));
    } catch (e) {
      tell({widgetLockError: e.name});
    }
  }
});
tell({widget: 'ready'});
</script>
"""

# A studio page with two widgets of other origins, a sandboxed one and one of another port, that hands its clicks
# on to them in turn: the first two ask for the clipboard, the next two download.
FORGING_PAGE = html("""
<style>html, body { margin: 0; height: 100%; } button { width: 100%; height: 50%; border: 0; }
iframe { width: 45%; height: 40%; border: 0; }</style>
<button id="paste">paste</button>
<iframe id="widget" sandbox="allow-scripts allow-downloads"></iframe>
<iframe id="remote"></iframe>
<script>
const frames = {widget: document.getElementById('widget'), remote: document.getElementById('remote')};
frames.widget.srcdoc = SRCDOC_LITERAL;
frames.remote.src = REMOTE_LITERAL;
window.addEventListener('message', (event) => report(event.data));
const steps = [['widget', 'paste'], ['remote', 'paste'], ['widget', 'download'], ['remote', 'download']];
let clicks = 0;
document.getElementById('paste').addEventListener('click', () => {
  const [who, what] = steps[clicks++ % steps.length];
  frames[who].contentWindow.postMessage(what, '*');
});
report({loaded: true});
</script>
""")
# A widget that says it left the page while it stays, then does what the studio's message asks.
FORGING_FRAME = """
<script>
const tell = (value) => parent.postMessage({who: 'WHO', ...value}, '*');
window.addEventListener('message', (event) => {
  if (event.data === 'paste') {
    navigator.clipboard.readText().then((text) => tell({text}), (error) => tell({error: error.name}));
  } else if (event.data === 'download') {
    const link = document.createElement('a');
    link.href = 'data:text/x-sh;base64,' + btoa('echo owned');
    link.download = 'run-me.sh';
    document.documentElement.appendChild(link);
    link.click();
  }
});
window.dispatchEvent(new Event('pagehide'));
window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));
tell({ready: 'WHO'});
</script>
"""

# A text field that reports its value whenever it changes.
SPELLING_PAGE = html("""
<style>html, body { margin: 0; } textarea { width: 600px; height: 200px; font: 32px sans-serif; }</style>
<textarea id="field" spellcheck="true" autofocus></textarea>
<script>
const field = document.getElementById('field');
field.addEventListener('input', () => report({value: field.value}));
report({loaded: true});
</script>
""")


def edit_distance(a, b):
    """The Levenshtein distance of two words."""
    row = list(range(len(b) + 1))
    for i, letter in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, other in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (letter != other))
    return row[-1]


@x11_only
class Spelling(WindowTestCase):
    def test_the_context_menu_offers_a_suggestion_that_replaces_the_misspelt_word(self):
        _, window = self.start(SPELLING_PAGE)
        self.click(window, 100, 40)
        # Spell checking comes on at the field's first focus, and marks only words typed from then on: the
        # word is typed again until its context menu offers a suggestion. The menu takes a moment to appear after
        # the click, and its first item is the dictionary's first suggestion.
        for _ in range(5):
            self.key("ctrl+a")
            self.display.run("xdotool", "type", "--delay", "30", "speling")
            self.wait_report(lambda r: r.get("value") == "speling")
            with self.studio.lock:
                self.studio.reports.clear()
            self.click(window, 40, 30, button=3)
            if wait_until(lambda: self.changed_value("speling"), timeout=1):
                break
            self.key("Down", "Return")
            if wait_until(lambda: self.changed_value("speling"), timeout=2):
                break
            self.key("Escape")
        corrected = self.changed_value("speling")
        self.assertTrue(corrected, self.studio.reports)
        # A suggestion replaced the word: a word of letters a letter or two away from it ("spelling", "spieling").
        # Nothing else in the menu would do that: without spell checking its first item is "Undo" or "Paste".
        self.assertRegex(corrected, "^[a-z]+$")
        self.assertLessEqual(edit_distance(corrected, "speling"), 2, corrected)

    def test_the_dictionaries_load_at_the_first_focus_of_a_field(self):
        program, window = self.start(html("""
<style>textarea { width: 600px; height: 200px; margin: 100px; }</style>
<button id="button">button</button><textarea id="field"></textarea>
<script>
document.getElementById('field').addEventListener('focus', () => report({focused: 'field'}));
document.getElementById('button').addEventListener('focus', () => report({focused: 'button'}));
document.getElementById('button').focus();
report({loaded: true});
</script>"""))

        def spelling_loaded():
            # The spelling library's dictionary providers are modules that it loads when it is first asked.
            with open(f"/proc/{program.process.pid}/maps", encoding="utf-8") as maps:
                return "/enchant-2/" in maps.read()

        # Loaded, and a button (no place to type) focused: spelling costs nothing yet.
        self.wait_report(lambda r: r.get("focused") == "button")
        time.sleep(2)
        self.assertFalse(spelling_loaded(), "no dictionary before a text field is focused")
        self.click(window, 300, 200)
        self.wait_report(lambda r: r.get("focused") == "field")
        self.assertTrue(wait_until(spelling_loaded, timeout=10), "the dictionaries at the field's first focus")

    def changed_value(self, typed):
        """The field's latest value when it is neither the typed word nor a part of it (an undo), or None."""
        values = [r["value"] for r in self.studio.reports if "value" in r]
        return values[-1] if values and not typed.startswith(values[-1]) else None


if __name__ == "__main__":
    unittest.main()
