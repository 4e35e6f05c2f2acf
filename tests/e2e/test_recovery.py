"""Recovery end to end: a dead page process, an unreachable studio, network changes, a certificate error, a link
that leaves the page, and a hung page."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import CONFIG, STUDIO, STUDIO_PAGE, html, wait_until, web_processes
from window_session import LOADED_PAGE, WindowSessionTestCase

PROCESS_CRASHED = "процесс страницы аварийно завершился"
CRASH_LOOP = "Страница студии несколько раз подряд аварийно завершилась."
CERTIFICATE = "Сертификат сервера студии не прошёл проверку: сертификат выдан неизвестным удостоверяющим центром"
UNRESPONSIVE = "страница студии не отвечает"
TIMED_OUT = "Сервер студии не ответил вовремя. Нет ответа за 1 с."
FAILED_AT = "Адрес: "

# The test build takes shorter bounds from the environment: a studio load's, and the first automatic retry's
# delay (the later ones double from it).
SHORT_LOAD_BOUND = {"ORVANTO_TEST_LOAD_BOUND_MS": "1000"}
FIRST_RETRY = 0.25
SHORT_RETRY = {"ORVANTO_TEST_FIRST_RETRY_MS": str(int(FIRST_RETRY * 1000))}
# How much longer than a bound a test waits to be sure that what the bound would bring did not happen.
MARGIN = 1.0


class Recovery(WindowSessionTestCase):
    def wait_hung(self, program, window):
        """Presses a key now and then until the program reports the page hung: the engine calls a page unresponsive
        once input goes unanswered for a while, and the page hangs only a moment after it reported."""
        hung = wait_until(lambda: UNRESPONSIVE in program.said() or self.press(window, "a"), timeout=30, interval=1)
        self.assertTrue(hung, program.said())

    def test_a_killed_page_process_comes_back_and_a_crash_loop_waits_for_the_user(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        for count in (2, 3):
            for pid in web_processes(program.process.pid):
                os.kill(pid, signal.SIGKILL)
            self.assertTrue(self.wait_loads(count, timeout=15), f"no reload after kill {count - 1}")
        self.assertTrue(all(r["shell"] for r in self.loads()), self.loads())

        # The third death within a minute: the failure screen, no reload of its own (which would come at once).
        for pid in web_processes(program.process.pid):
            os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: CRASH_LOOP in program.said(), timeout=15), program.said())
        time.sleep(MARGIN)
        self.assertEqual(len(self.loads()), 3)
        self.press(self.window_id(), "F5")
        self.assertTrue(self.wait_loads(4, timeout=15), "F5 did not bring the studio back")
        err = self.stop_and_read(program)
        self.assertIn(PROCESS_CRASHED, err)
        self.assertIn(CRASH_LOOP, err)

    def test_a_studio_that_resets_every_connection_comes_back_by_itself(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.resetting = True
        program = self.launch(env=SHORT_RETRY)
        # The first try and at least one retry meet the reset. The engine makes up to two connections for the
        # first try, so only a third reset is sure to come from a retry.
        self.assertTrue(wait_until(lambda: self.studio.resets >= 3, timeout=20), self.studio.resets)
        self.studio.resetting = False
        self.assertTrue(self.wait_loads(1, timeout=30), "the studio did not come back")
        self.assertTrue(self.loads()[0]["shell"])  # the bridge and flags are there as on any start
        err = self.stop_and_read(program)
        self.assertIn("Адрес: " + STUDIO_PAGE, err)
        self.assertIn("Студия откроется сама", err)

    def test_a_studio_that_never_answers_times_out_and_is_tried_again(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.set_silent(True)
        program = self.launch(env={**SHORT_LOAD_BOUND, **SHORT_RETRY})
        # The first load times out after its bound and shows the failure screen; the retry hangs as well and times
        # out in turn, and the backoff goes on.
        self.assertTrue(wait_until(lambda: program.said().count(TIMED_OUT) >= 2, timeout=25), program.said())
        self.assertIn("Адрес: " + STUDIO_PAGE, program.said())
        self.assertIn("Студия откроется сама", program.said())
        self.assertEqual(self.loads(), [])
        self.studio.set_silent(False)
        self.assertTrue(self.wait_loads(1, timeout=20), "the studio did not come back")
        self.stop_and_read(program)

    @unittest.skipUnless([name for _, name in socket.if_nameindex()] == ["lo"] and os.geteuid() == 0,
                         "changes the routes: only in a private network namespace, as root")
    def test_a_network_change_retries_at_once(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        self.studio.resetting = True
        # The first retry would wait 20 seconds.
        program = self.launch(env={"ORVANTO_TEST_FIRST_RETRY_MS": "20000"})
        self.assertTrue(wait_until(lambda: FAILED_AT in program.said(), timeout=20), program.said())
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
        program = self.launch(env=SHORT_RETRY)
        self.assertTrue(wait_until(lambda: CERTIFICATE in program.said(), timeout=15), program.said())
        # The backoff of an unreachable studio would make three tries in this time.
        time.sleep(FIRST_RETRY * 7 + MARGIN)
        self.assertLessEqual(self.studio.connections, 2)
        self.assertEqual(self.loads(), [])
        # The user can still ask again; it fails the same way.
        before = self.studio.connections
        self.press(self.window_id(), "F5")
        self.assertTrue(wait_until(lambda: self.studio.connections > before, timeout=10))
        self.assertEqual(self.loads(), [])
        err = self.stop_and_read(program)
        self.assertIn(CERTIFICATE, err)

    def test_a_form_sent_while_the_studio_is_away_is_never_sent_again_and_the_studio_comes_back(self):
        # A studio page that sends a form (a POST) at a key press; the server goes away just before.
        self.studio.page("/my-studio/", html("""
<form method=post action="/my-studio/saved"><input name=brief value=draft></form>
<script>
report({loaded: true, shell: window.__ORVANTO_SHELL__ === true});
document.addEventListener('keydown', () => document.forms[0].submit());
</script>"""))
        program = self.launch(env=SHORT_RETRY)
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()
        self.studio.resetting = True
        self.press(window, "s")
        self.assertTrue(wait_until(lambda: FAILED_AT + STUDIO + "/my-studio/saved" in program.said(), timeout=15),
                        program.said())
        # A retry meets the server away too; then it is back.
        resets = self.studio.resets
        self.assertTrue(wait_until(lambda: self.studio.resets > resets, timeout=15))
        self.studio.resetting = False
        self.assertTrue(self.wait_loads(2, timeout=20), ("the studio did not come back by itself", self.studio.requests,
                                                         program.said()))
        self.assertTrue(self.loads()[1]["shell"])
        # The form's address was never loaded again, not even without its data.
        self.assertNotIn("/my-studio/saved", self.studio.requests)
        self.assertIsNone(program.process.poll())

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
        self.wait_hung(program, window)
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
        self.wait_hung(program, window)
        self.press(window, "ctrl+q")  # closes the window as its close button does
        status, _, err = program.wait(15)
        self.assertEqual(status, 0)
        self.assertIn(UNRESPONSIVE, err)


# A studio page that reports where it is each time it loads; "n" takes it to a page without links, "d" to a
# deeper address.
WHERE_PAGE = html("""
<script>
report({loaded: true, path: location.pathname});
document.addEventListener('keydown', (e) => {
  if (e.key === 'n') location.assign('/my-studio/end');
  if (e.key === 'd') location.assign('/my-studio/deep');
});
</script>""")


class WayHome(WindowSessionTestCase):
    def paths(self):
        return [r["path"] for r in self.loads()]

    def click_bar_button(self, window, done):
        """Clicks along the middle of the bar above the page from its right end leftwards until `done()` says a
        click took: the rightmost button is the way home."""
        width, _ = self.geometry(window)
        for x in range(width - 30, width - 500, -20):
            self.display.run("xdotool", "mousemove", "--window", window, str(x), "24", "click", "1")
            if wait_until(done, timeout=0.5):
                return
        self.fail("no click landed on the bar's home button")

    def test_alt_home_and_the_failure_screens_home_button_load_the_start_page(self):
        self.studio.page("/my-studio/", WHERE_PAGE)
        self.studio.page("/my-studio/end", html("<script>report({loaded: true, path: location.pathname});</script>"))
        # A deeper studio address that leads to a port where nothing listens, on every try.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            closed = f"https://localhost:{probe.getsockname()[1]}/my-studio/deep"
        self.studio.redirect("/my-studio/deep", closed)
        program = self.launch()
        self.assertTrue(self.wait_loads(1))
        window = self.window_id()

        # A page that leads nowhere: Alt+Home goes to the start page.
        self.press(window, "n")
        self.assertTrue(wait_until(lambda: self.paths() == ["/my-studio/", "/my-studio/end"], timeout=10),
                        self.paths())
        self.press(window, "alt+Home")
        self.assertTrue(wait_until(lambda: self.paths()[2:] == ["/my-studio/"], timeout=10), self.paths())

        # The failure screen, whose bar offers the way home beside the retry (which would only fail again).
        self.press(window, "d")
        self.assertTrue(wait_until(lambda: "Адрес: " + closed in program.said(), timeout=15), program.said())
        self.click_bar_button(window, lambda: self.paths()[3:] == ["/my-studio/"])
        self.assertEqual(self.paths(), ["/my-studio/", "/my-studio/end", "/my-studio/", "/my-studio/"])

if __name__ == "__main__":
    unittest.main()
