"""The engine's sandbox around the page processes: on where it can start, also where the environment names the
display's or the session bus's socket in a way that the engine's launcher does not bind as it is; and where it
cannot (a launcher that fails as it does without user namespaces, a display that the page processes could not reach
inside it), the studio still shows, and standard error and a message in the window say why, once. A launcher that
is only slow keeps the sandbox on."""

import os
import re
import shutil
import signal
import stat
import unittest

from harness import (BINARY, DISPLAY_SERVER, StudioTestCase, descendants, html, private_mount_namespace_failure,
                     sandbox_failure, wait_until, x11_only)
from test_nothing_lost import SessionManagerBus
from test_renderer import OPEN_PAGE

LOADED = html("<script>report({loaded: true, shell: window.__ORVANTO_SHELL__ === true});</script>")
# Reports the page's height as it loads and whenever it changes, so that a test sees a bar above it.
SIZED = html("<script>const say = () => report({height: innerHeight}); say(); addEventListener('resize', say);"
             "</script>")
SANDBOX_OFF = "web sandbox: off"
LAUNCHER = "/usr/bin/bwrap"
# The engine's own switch for its sandbox, where its API has none: for the engine only, never for the programs that
# the studio starts.
ENGINE_SWITCH = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
# What the launcher says where the kernel lets no unprivileged program make a user namespace.
NO_NAMESPACES = ("bwrap: No permissions to creating new namespace, likely because the kernel does not allow "
                 "non-privileged user namespaces.")


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


def write_launcher(folder, name, script):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
    return path


def launch_with_launcher(test, stub, env=None):
    """Starts the program with `stub` in place of the launcher, for this program only: in a private mount
    namespace, where the stub is bound over it."""
    if reason := private_mount_namespace_failure():
        test.skipTest(f"replaces the launcher in a private mount namespace, which cannot be made here: {reason}")
    return test.launch(binary="unshare", env=env, arguments=[
        "--mount", "--propagation", "private", "--", "sh", "-c",
        f'mount --bind "$0" {LAUNCHER} && exec "$1"', stub, BINARY])


def studio_window(display):
    """The id of the program's visible window, once there is one."""
    ids = wait_until(lambda: display.run("xdotool", "search", "--onlyvisible", "--name", "^Orvanto Studio$",
                                         check=False).split())
    return ids[0] if ids else None


def page_gap(test, display):
    """How far down the page is pushed by what stands above it (a message bar): the window's height less the
    page's latest reported height; None before both are known."""
    window = studio_window(display)
    test.assertIsNotNone(window, "the window shows")
    heights = [r["height"] for r in test.studio.reports if "height" in r]
    found = re.search(r"Geometry: \d+x(\d+)", display.run("xdotool", "getwindowgeometry", window, check=False))
    return int(found.group(1)) - heights[-1] if heights and found else None


def shows_bar(test, display):
    """Whether a message bar stands above the page (a bar is some 40 pixels high)."""
    return bool(wait_until(lambda: (page_gap(test, display) or 0) > 20))


class Sandbox(StudioTestCase):
    def web_processes(self, program):
        return wait_until(lambda: [p for p in descendants(program.process.pid)
                                   if p[1].startswith("WebKitWebProces")])

    def require_launcher(self):
        if reason := sandbox_failure():
            self.skipTest(f"the engine's sandbox cannot start on this machine: {reason}")

    def web_processes_now(self, program):
        return [p for p in descendants(program.process.pid) if p[1].startswith("WebKitWebProces")]

    def assert_sandboxed(self, program):
        """The studio loaded, and every page process runs in namespaces of its own under the launcher."""
        self.assertEqual(self.studio.wait_reports(1), [{"loaded": True, "shell": True}], program.said())
        self.assert_pages_sandboxed(program)

    def assert_pages_sandboxed(self, program):
        pages = self.web_processes(program)
        self.assertTrue(pages)
        shell = program.process.pid
        by_pid = {pid: (name, parent) for pid, name, parent in descendants(shell)}
        for pid, _, parent in pages:
            with self.subTest(pid=pid):
                # Its own view of the file system and of the processes, made by the launcher between them.
                self.assertNotEqual(namespace(pid, "mnt"), namespace(shell, "mnt"))
                self.assertNotEqual(namespace(pid, "pid"), namespace(shell, "pid"))
                self.assertNotEqual(namespace(pid, "net"), namespace(shell, "net"))
                if os.getuid() != 0:
                    self.assertNotEqual(namespace(pid, "user"), namespace(shell, "user"))
                chain = []
                while parent != shell and parent in by_pid:
                    chain.append(by_pid[parent][0])
                    parent = by_pid[parent][1]
                self.assertIn("bwrap", chain)
        self.assertNotIn(SANDBOX_OFF, program.said())

    def test_the_page_process_runs_in_the_engines_sandbox(self):
        self.require_launcher()
        self.studio.page("/my-studio/", LOADED)
        self.assert_sandboxed(self.launch())

    def test_a_stale_session_bus_address_keeps_the_sandbox(self):
        # After logging in again, `su` or in an old terminal: the address names a socket, and a folder, that are
        # gone. The engine's launcher cannot bind the folder for the bus's proxy, and the engine used to end the
        # program before the first load.
        self.require_launcher()
        self.studio.page("/my-studio/", LOADED)
        program = self.launch(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        self.assert_sandboxed(program)
        self.assertIn("unix:path=/nonexistent/bus", program.said())  # what was changed, and why

    def test_a_session_bus_list_keeps_its_first_live_address(self):
        # The variable may list several addresses; here the first one is stale and the second a live bus. The whole
        # list used to be dropped, and with it notifications, the file manager and the session manager.
        self.require_launcher()
        bus = SessionManagerBus()
        self.addCleanup(bus.stop)
        self.studio.page("/my-studio/", LOADED)
        program = self.launch(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus;" + bus.address})
        self.assert_sandboxed(program)
        self.assertTrue(wait_until(bus.registered), ("the studio reaches the session manager", program.said()))

    @x11_only
    def test_every_local_form_of_the_x11_display_keeps_the_sandbox(self):
        # The X library reaches these through the display's local socket, as it does ":N"; they used to turn the
        # sandbox off as if the display were on another host.
        self.require_launcher()
        number = self.display.name.lstrip(":").split(".")[0]
        for form in [f"unix:{number}", f":0{number}", f":{number}.0", f"unix:{number}.0", f"unix/:{number}"]:
            with self.subTest(form):
                try:
                    self.studio.page("/my-studio/", LOADED)
                    self.assert_sandboxed(self.launch(env={"DISPLAY": form}))
                finally:
                    for started in self.programs:
                        started.stop()
                    self.studio.clear()

    @unittest.skipUnless(DISPLAY_SERVER == "wayland", "names the compositor's socket: runs under e2e.wayland.sandbox")
    def test_an_absolute_wayland_display_keeps_the_sandbox(self):
        # The display library takes an absolute socket path, but the launcher binds XDG_RUNTIME_DIR/WAYLAND_DISPLAY,
        # so the page process found no display and the engine ended the program.
        self.require_launcher()
        self.studio.page("/my-studio/", LOADED)
        socket = os.path.join(self.display.runtime_dir, self.display.name)
        program = self.launch(env={"WAYLAND_DISPLAY": socket})
        self.assert_sandboxed(program)

    def test_where_the_sandbox_cannot_start_the_studio_shows_without_it(self):
        # Without a fallback the engine would start its page process through the stub, which fails, and end the
        # program.
        stub = write_launcher(self.home, "failing-launcher", f"echo '{NO_NAMESPACES}' >&2\nexit 1")
        self.studio.page("/my-studio/", SIZED)
        program = launch_with_launcher(self, stub)
        self.assertTrue(self.studio.wait_reports(1), program.said())
        pages = self.web_processes(program)
        self.assertTrue(pages)
        for pid, _, parent in pages:
            self.assertEqual(parent, program.process.pid)  # started directly, no launcher between
        lines = [line for line in program.said().splitlines() if SANDBOX_OFF in line]
        self.assertEqual(len(lines), 1, program.said())
        self.assertIn(NO_NAMESPACES, lines[0])
        if DISPLAY_SERVER == "x11":
            # The user is told in the window too: a message bar above the page.
            self.assertTrue(shows_bar(self, self.display))

    def test_without_the_sandbox_a_new_page_process_starts_without_it_and_started_programs_keep_their_own(self):
        # Where the engine has no switch in its API, a variable of the program's environment turns the sandbox off;
        # the engine reads it whenever it starts a page process, so the process that replaces a crashed one must
        # find it too, while the programs that the studio starts (here the opener) must not inherit it.
        stub = write_launcher(self.home, "failing-launcher", f"echo '{NO_NAMESPACES}' >&2\nexit 1")
        env_log = os.path.join(self.home, "opener.env")
        self.studio.page("/my-studio/", html(OPEN_PAGE))
        program = launch_with_launcher(self, stub, env={"ORVANTO_OPENER_ENV_LOG": env_log})
        reports = self.studio.wait_reports(1, timeout=60)
        self.assertTrue(reports, program.said())
        self.assertEqual(reports[0][0], {"ok": True}, program.said())
        self.assertTrue(wait_until(lambda: os.path.exists(env_log), timeout=10), "the opener did not run")
        with open(env_log, encoding="utf-8") as log:
            self.assertNotIn(ENGINE_SWITCH + "=", log.read())
        first = self.web_processes(program)
        for pid, _, _ in first:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(len(self.studio.wait_reports(2, timeout=30)), 2, ("the page came back", program.said()))
        pages = [p for p in self.web_processes_now(program) if p not in first]
        self.assertTrue(pages, program.said())
        for pid, _, parent in pages:
            self.assertEqual(parent, program.process.pid)  # again started directly, no launcher between

    @x11_only
    def test_a_slow_launcher_keeps_the_sandbox_and_the_window_shows_before_it_answers(self):
        # A launcher that works, only slowly (a loaded machine, a wrapper): the trial sandbox gives up waiting for
        # it, and that used to turn the sandbox off. The window with its loading look comes first, the page
        # processes once the launcher has made their sandbox.
        self.require_launcher()
        real = os.path.join(self.home, "real")
        os.makedirs(real)
        shutil.copy2(LAUNCHER, os.path.join(real, "bwrap"))
        stub = write_launcher(self.home, "slow-launcher", f'sleep 6\nexec {real}/bwrap "$@"')
        self.studio.page("/my-studio/", SIZED)
        program = launch_with_launcher(self, stub)
        self.assertIsNotNone(studio_window(self.display), "the window shows")
        self.assertEqual(self.web_processes_now(program), [], "the window shows while the launcher works")
        self.assertTrue(self.studio.wait_reports(1), program.said())
        self.assert_pages_sandboxed(program)
        self.assertIn("web sandbox: on (a trial sandbox", program.said())  # support learns that it was slow
        self.assertTrue(wait_until(lambda: page_gap(self, self.display) == 0))  # and the window says nothing


@x11_only
class AbstractX11Display(StudioTestCase):
    """A display of its own: the X server stops answering new clients after the test, as its socket file moved."""

    def test_an_x11_display_on_an_abstract_socket_only_starts_without_the_sandbox(self):
        # The program reaches the X server through its abstract socket; the page processes, in a network namespace
        # of their own, only through the socket file, which is gone here (as with an X server started with
        # `-nolisten unix`). The engine used to end the program; now the studio shows without the sandbox.
        # Where the sandbox cannot start at all, it is off for that reason, and the socket file changes nothing.
        if reason := sandbox_failure():
            self.skipTest(f"the engine's sandbox cannot start on this machine: {reason}")
        number = self.display.name.lstrip(":").split(".")[0]
        socket = f"/tmp/.X11-unix/X{number}"
        if not os.path.exists(socket):
            self.skipTest(f"the X server made no socket file {socket}")
        os.rename(socket, socket + ".away")
        self.addCleanup(os.rename, socket + ".away", socket)
        self.studio.page("/my-studio/", SIZED)
        program = self.launch()
        self.assertTrue(self.studio.wait_reports(1), program.said())
        pages = wait_until(lambda: [p for p in descendants(program.process.pid) if p[1].startswith("WebKitWebProces")])
        self.assertTrue(pages)
        for pid, _, parent in pages:
            self.assertEqual(parent, program.process.pid)  # started directly, no launcher between
        lines = [line for line in program.said().splitlines() if SANDBOX_OFF in line]
        self.assertEqual(len(lines), 1, program.said())
        self.assertIn(socket, lines[0])
        self.assertTrue(shows_bar(self, self.display))  # and the window says so


if __name__ == "__main__":
    unittest.main()
