"""A working day with the shell end to end: cookies kept across restarts, recovery from a dead page process and an
unreachable studio, a hung page, the window's size and states remembered, the keys, the studio's downloads,
refused permission requests, and the support switch. A window manager runs, for focus, maximize and full screen."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import CONFIG, STUDIO_PAGE, StudioTestCase, html, wait_until, web_processes

PROCESS_CRASHED = "процесс страницы аварийно завершился"
CRASH_LOOP = "Страница студии несколько раз подряд аварийно завершилась."
CERTIFICATE = "Сертификат сервера студии не прошёл проверку: сертификат выдан неизвестным удостоверяющим центром"
UNRESPONSIVE = "страница студии не отвечает"

# Reports every load of the studio page: what the shell gave it and how wide it is (the zoom shows there).
LOADED_PAGE = html("""
<script>
report({loaded: true, shell: window.__ORVANTO_SHELL__ === true, width: window.innerWidth});
document.addEventListener('keydown', (e) => report({key: e.key, ctrl: e.ctrlKey}));
</script>""")


def reachable_by_others(home, path):
    """Whether an account other than the owner can read the file `path` below `home`, all folders on the way
    between them passable by others."""
    if not os.stat(path).st_mode & 0o004:
        return False
    folder = os.path.dirname(path)
    while folder != home:
        if not os.stat(folder).st_mode & 0o001:
            return False
        folder = os.path.dirname(folder)
    return True


class WorkdayTestCase(StudioTestCase):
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


class WebsiteData(WorkdayTestCase):
    def test_persistent_cookies_survive_a_restart_and_session_cookies_do_not(self):
        self.studio.page("/my-studio/", html("""
<script>
document.cookie = 'script=1; max-age=86400; path=/; secure';
document.cookie = 'scriptsession=1; path=/; secure';
report({cookies: document.cookie.split('; ').sort()});
</script>"""))
        self.studio.headers["/my-studio/"] = [("Set-Cookie", "header=1; Max-Age=86400; Path=/; Secure"),
                                             ("Set-Cookie", "headersession=1; Path=/; Secure")]
        program = self.launch()
        first = self.studio.wait_reports(1)[0]
        self.assertEqual(first["cookies"], ["header=1", "headersession=1", "script=1", "scriptsession=1"])
        self.stop_and_read(program)

        self.studio.clear()
        self.studio.page("/my-studio/", html("<script>report({cookies: document.cookie.split('; ').sort()});"
                                             "</script>"))
        self.launch()
        second = self.studio.wait_reports(1)[0]
        self.assertEqual(second["cookies"], ["header=1", "script=1"])
        self.assertTrue(os.path.exists(os.path.join(self.home, ".local", "share", "orvanto-studio",
                                                    "cookies.sqlite")))

    def test_website_data_and_cache_are_private(self):
        data = os.path.join(self.home, ".local", "share", "orvanto-studio")
        cache = os.path.join(self.home, ".cache", "orvanto-studio")
        # A data folder from an earlier version, open to everyone, with a file in it.
        os.makedirs(data, mode=0o755)
        os.chmod(data, 0o755)
        with open(os.path.join(data, "earlier"), "w", encoding="utf-8") as file:
            file.write("x")
        self.studio.page("/my-studio/", html("""
<script>
document.cookie = 'login=secret; max-age=86400; path=/; secure';
localStorage.setItem('kept', 'secret');
const open = indexedDB.open('kept', 1);
open.onupgradeneeded = () => open.result.createObjectStore('s');
open.onsuccess = () => {
  const put = open.result.transaction('s', 'readwrite').objectStore('s').put('secret', 'k');
  put.onsuccess = () => report({stored: true});
};
</script>"""))
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1)[0], {"stored": True})
        self.stop_and_read(program)
        self.assertTrue(os.path.exists(os.path.join(data, "cookies.sqlite")))
        for folder in (data, cache):
            with self.subTest(folder):
                self.assertEqual(oct(os.stat(folder).st_mode & 0o777), oct(0o700))
        # No file that holds the secrets is within reach of another account, taking the home folder itself as
        # open (as many are): one of the folders on the way to it must be closed to others.
        for root, folders, files in os.walk(self.home):
            for name in files:
                path = os.path.join(root, name)
                if not reachable_by_others(self.home, path):
                    continue
                with open(path, "rb") as file:
                    content = file.read()
                self.assertNotIn(b"secret", content, path)
                self.assertNotIn("secret".encode("utf-16-le"), content, path)

    def test_permission_requests_are_refused_at_once(self):
        self.studio.page("/my-studio/", html("""
<script>
const within = (promise) => Promise.race([promise, new Promise((done) => setTimeout(() => done('pending'), 5000))]);
(async () => {
  const geolocation = await within(new Promise((done) => navigator.geolocation.getCurrentPosition(
      () => done('granted'), (error) => done(error.code === error.PERMISSION_DENIED ? 'denied' : 'error'))));
  const notification = await within(Notification.requestPermission());
  const media = await within(navigator.mediaDevices.getUserMedia({audio: true, video: true})
      .then(() => 'granted', (error) => 'refused:' + error.name));
  const display = await within(navigator.mediaDevices.getDisplayMedia ?
      navigator.mediaDevices.getDisplayMedia().then(() => 'granted', (error) => 'refused:' + error.name) :
      Promise.resolve('refused:absent'));
  await report({geolocation, notification, media, display});
})();
</script>"""))
        self.launch()
        answers = self.studio.wait_reports(1, timeout=40)[0]
        self.assertEqual(answers["geolocation"], "denied")
        self.assertEqual(answers["notification"], "denied")
        for kind in ("media", "display"):
            self.assertTrue(answers[kind].startswith("refused:"), answers)

    def test_a_studio_download_lands_in_downloads_and_nowhere_else(self):
        self.studio.page("/report.bin", "secret bytes", "application/octet-stream")
        self.studio.page("/my-studio/", html("""
<a id=get href="/report.bin" download="report.bin">get</a>
<script>
(async () => {
  document.getElementById('get').click();
  await new Promise((done) => setTimeout(done, 1500));
  await report({still: location.href});
})();
</script>"""))
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1)[0], {"still": STUDIO_PAGE})
        saved = os.path.join(self.home, "Downloads", "report.bin")
        self.assertTrue(wait_until(lambda: os.path.exists(saved)), program.said())
        self.stop_and_read(program)
        landed = [os.path.join(folder, name) for folder, _, names in os.walk(self.home) for name in names
                  if name.startswith("report")]
        self.assertEqual(landed, [saved])
        with open(saved, encoding="utf-8") as file:
            self.assertEqual(file.read(), "secret bytes")


class Recovery(WorkdayTestCase):
    def test_a_killed_page_process_comes_back_and_a_crash_loop_waits_for_the_user(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        for count in (2, 3):
            for pid in web_processes(program.process.pid):
                os.kill(pid, signal.SIGKILL)
            self.assertTrue(self.wait_loads(count, timeout=15), f"no reload after kill {count - 1}")
        self.assertTrue(all(r["shell"] for r in self.loads()), self.loads())

        # The third death within a minute: the failure screen, no reload of its own.
        for pid in web_processes(program.process.pid):
            os.kill(pid, signal.SIGKILL)
        time.sleep(5)
        self.assertEqual(len(self.loads()), 3)
        self.press(self.window_id(), "F5")
        self.assertTrue(self.wait_loads(4, timeout=15), "F5 did not bring the studio back")
        err = self.stop_and_read(program)
        self.assertIn(PROCESS_CRASHED, err)
        self.assertIn(CRASH_LOOP, err)

    def test_a_studio_that_resets_every_connection_comes_back_by_itself(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.resetting = True
        program = self.launch()
        # The first try and at least one retry meet the reset. The engine makes up to two connections for the
        # first try, so only a third reset is sure to come from a retry.
        self.assertTrue(wait_until(lambda: self.studio.resets >= 3, timeout=20), self.studio.resets)
        self.studio.resetting = False
        self.assertTrue(self.wait_loads(1, timeout=30), "the studio did not come back")
        self.assertTrue(self.loads()[0]["shell"])  # the bridge and flags are there as on any start
        err = self.stop_and_read(program)
        self.assertIn("Адрес: " + STUDIO_PAGE, err)
        self.assertIn("Студия откроется сама", err)

    @unittest.skipUnless([name for _, name in socket.if_nameindex()] == ["lo"] and os.geteuid() == 0,
                         "changes the routes: only in a private network namespace, as root")
    def test_a_network_change_retries_at_once(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.resetting = True
        self.launch()
        # Tries at about 0, 2, 6 and 14 seconds (the engine makes two connections for the first); the next one
        # would wait 16 seconds more.
        self.assertTrue(wait_until(lambda: self.studio.resets >= 5, timeout=40), self.studio.resets)
        self.studio.resetting = False
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "default", "dev", "lo"])
        self.assertTrue(self.wait_loads(1, timeout=5), "a network change did not retry at once")

    @unittest.skipUnless([name for _, name in socket.if_nameindex()] == ["lo"] and os.geteuid() == 0,
                         "changes the routes: only in a private network namespace, as root")
    def test_flapping_routes_keep_to_the_backoff(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.resetting = True
        self.launch()
        self.assertTrue(wait_until(lambda: self.studio.resets >= 1, timeout=20), self.studio.resets)
        before = self.studio.connections
        # Twenty route changes in 4.5 seconds, as a flaky link makes them.
        for _ in range(10):
            subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
            time.sleep(0.225)
            subprocess.run(["ip", "route", "del", "default", "dev", "lo"], check=True)
            time.sleep(0.225)
        time.sleep(1.5)
        # The backoff's own try 2 seconds after the first, and one once the routes have settled, in place of the
        # one at 6 seconds; the engine makes up to two connections for a try. One try for each change made 26.
        self.assertLessEqual(self.studio.connections - before, 6)

    def test_a_certificate_error_is_not_bypassed_nor_retried_by_itself(self):
        # The program trusts another certificate than the one that the studio presents.
        folder = tempfile.mkdtemp(prefix="orvanto-other-cert-")
        self.addCleanup(shutil.rmtree, folder, True)
        saved = os.path.join(folder, "studio-cert.pem")
        shutil.copy(CONFIG["cert"], saved)
        self.addCleanup(shutil.copy, saved, CONFIG["cert"])  # runs before the folder goes
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        os.path.join(folder, "key.pem"), "-out", CONFIG["cert"], "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                       check=True, capture_output=True)
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(wait_until(lambda: self.studio.connections >= 1, timeout=15))
        # With the backoff of an unreachable studio, ten seconds would hold three tries or more.
        time.sleep(10)
        self.assertLessEqual(self.studio.connections, 2)
        self.assertEqual(self.loads(), [])
        # The user can still ask again; it fails the same way.
        before = self.studio.connections
        self.press(self.window_id(), "F5")
        self.assertTrue(wait_until(lambda: self.studio.connections > before, timeout=10))
        self.assertEqual(self.loads(), [])
        err = self.stop_and_read(program)
        self.assertIn(CERTIFICATE, err)

    def test_a_mail_link_leaves_the_studio_in_place_and_the_reload_key_brings_it_back(self):
        # The link fills the page, so that a real click anywhere hits it; the page's own state reports after it.
        self.studio.page("/my-studio/", html("""
<style>a { display: block; width: 100vw; height: 100vh; }</style>
<a id=mail href="mailto:someone@example.org">mail</a>
<script>
const token = Math.random();
report({loaded: true, shell: window.__ORVANTO_SHELL__ === true, token});
document.getElementById('mail').addEventListener('click', () => {
  setTimeout(() => report({still: location.href, token}), 1500);
});
</script>"""))
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        token = self.loads()[0]["token"]
        window = self.window_id()
        self.display.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.display.run("xdotool", "mousemove", "--window", window, "400", "300", "click", "1")
        stays = wait_until(lambda: [r for r in self.studio.reports if "still" in r], timeout=10)
        self.assertEqual(stays, [{"still": STUDIO_PAGE, "token": token}], "the studio page did not stay")
        self.assertEqual(program.opener_calls(), [])
        # The reload key brings the studio page back, not the mail address.
        self.press(window, "ctrl+r")
        self.assertTrue(self.wait_loads(2, timeout=10), "Ctrl+R did not reload the studio page")
        self.assertNotEqual(self.loads()[1]["token"], token)
        self.assertEqual(program.opener_calls(), [])

    def test_a_hung_page_is_offered_a_reload(self):
        # The first load hangs for good; the next one is an ordinary page.
        self.studio.page("/my-studio/", html("""
<script>report({hanging: true}).then(() => setTimeout(() => { for (;;) {} }, 200));</script>"""))
        program = self.launch()
        self.studio.wait_reports(1)
        self.studio.page("/my-studio/", LOADED_PAGE)
        window = self.window_id()
        time.sleep(1)
        self.press(window, "a")  # input that the page never answers
        time.sleep(6)
        self.press(window, "F5")
        self.assertTrue(self.wait_loads(1, timeout=20), "the hung page was not reloaded")
        err = self.stop_and_read(program)
        self.assertIn(UNRESPONSIVE, err)

    def test_a_hung_page_does_not_keep_the_window_from_closing(self):
        self.studio.page("/my-studio/", html("""
<script>report({hanging: true}).then(() => setTimeout(() => { for (;;) {} }, 200));</script>"""))
        program = self.launch()
        self.studio.wait_reports(1)
        window = self.window_id()
        time.sleep(1)
        self.press(window, "a")
        time.sleep(6)
        self.press(window, "ctrl+q")  # closes the window as its close button does
        status, _, err = program.wait(15)
        self.assertEqual(status, 0)
        self.assertIn(UNRESPONSIVE, err)


class Keys(WorkdayTestCase):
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


class WindowMemory(WorkdayTestCase):
    def test_a_resize_survives_a_restart_even_after_a_kill(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.assertEqual(self.geometry(window), (1440, 900))
        self.display.run("xdotool", "windowsize", "--sync", window, "1000", "700")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("width") == 1000, timeout=5),
                        self.saved_state())
        self.assertEqual(self.saved_state()["height"], 700)
        # Killed without a chance to write anything more: what was written while it ran counts.
        os.killpg(program.process.pid, signal.SIGKILL)
        program.process.wait(10)

        self.launch()
        self.assertTrue(self.wait_loads(2))
        self.assertEqual(self.geometry(self.window_id()), (1000, 700))

    def test_saved_states_are_clamped_and_restored(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        cases = [
            ('{"width": 300, "height": 200}', lambda size, state: size == (820, 560)),
            ('{"width": 9000, "height": 9000}', lambda size, state: size[0] <= 1920 and size[1] <= 1080),
            ('{"width": 1000, "height": 700, "maximized": true}',
             lambda size, state: "MAXIMIZED_VERT" in state and "MAXIMIZED_HORZ" in state),
        ]
        for text, check in cases:
            with self.subTest(text):
                self.studio.reports.clear()
                self.write_state(text)
                program = self.launch()
                self.assertTrue(self.wait_loads(1))
                window = self.window_id()
                time.sleep(0.5)
                size = self.geometry(window)
                state = self.display.run("xprop", "-id", window, "_NET_WM_STATE")
                self.assertTrue(check(size, state), (size, state))
                self.stop_and_read(program)

    def test_a_comma_decimal_locale_keeps_the_zoom_and_the_size(self):
        # GTK takes the user's locale, whose decimal separator is a comma here: the file must stay JSON.
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch(env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.display.run("xdotool", "windowsize", "--sync", window, "1000", "700")
        self.press(window, "ctrl+plus")
        self.assertTrue(wait_until(lambda: (self.saved_state() or {}).get("zoom") == 1.1, timeout=5),
                        open(self.state_file(), encoding="utf-8").read() if os.path.exists(self.state_file())
                        else "no state file")
        self.stop_and_read(program)

        self.launch(env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
        self.assertTrue(self.wait_loads(2))
        self.assertEqual(self.geometry(self.window_id()), (1000, 700))
        self.assertAlmostEqual(self.loads()[1]["width"], 1000 / 1.1, delta=3)

    def test_garbage_in_the_saved_state_gives_the_defaults(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        for garbage in ("\x00\x01garbage\xff", '{"width": "wide", "height": 900}', "[1440, 900]"):
            with self.subTest(garbage):
                self.studio.reports.clear()
                self.write_state(garbage)
                program = self.launch()
                self.assertTrue(self.wait_loads(1))
                self.assertEqual(self.geometry(self.window_id()), (1440, 900))
                self.assertIsNone(program.process.poll())
                self.stop_and_read(program)


class SupportSwitch(WorkdayTestCase):
    CONSOLE_PAGE = html("<script>console.log('console-marker-' + 42); report({logged: true});</script>")

    def test_console_messages_reach_standard_error_only_with_the_switch(self):
        for switch, shown in (({}, False), ({"ORVANTO_STUDIO_INSPECTOR": "1"}, True),
                              ({"ORVANTO_STUDIO_INSPECTOR": "yes"}, False)):
            with self.subTest(switch):
                self.studio.clear()
                self.studio.page("/my-studio/", self.CONSOLE_PAGE)
                program = self.launch(env=switch)
                self.studio.wait_reports(1)
                time.sleep(0.5)
                program.process.send_signal(signal.SIGTERM)
                _, out, err = program.wait(30)
                self.assertEqual("console-marker-42" in err, shown, err)
                self.assertNotIn("console-marker-42", out)

    def test_ctrl_shift_i_opens_the_inspector_only_with_the_switch(self):
        for switch, opens in (({}, False), ({"ORVANTO_STUDIO_INSPECTOR": "1"}, True)):
            with self.subTest(switch):
                self.studio.clear()
                self.studio.page("/my-studio/", LOADED_PAGE)
                program = self.launch(env=switch)
                self.assertTrue(self.wait_loads(1))
                # The inspector opens docked in the window, with a web process of its own.
                before = len(web_processes(program.process.pid))
                self.press(self.window_id(), "ctrl+shift+i")
                opened = wait_until(lambda: len(web_processes(program.process.pid)) > before,
                                    timeout=8 if opens else 3)
                self.assertEqual(opened, opens)
                # Without the switch the key is the page's.
                page_keys = [r["key"].lower() for r in self.studio.reports if "key" in r]
                self.assertEqual("i" in page_keys, not opens, page_keys)
                self.stop_and_read(program)


if __name__ == "__main__":
    unittest.main()
