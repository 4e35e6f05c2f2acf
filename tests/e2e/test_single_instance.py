"""Single-instance activation end to end: later launches hand over and end, the running window comes to the front,
stale socket files are replaced, and other users' processes are neither heard nor trusted."""

import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from harness import BINARY, OutputLines, StudioTestCase, html, wait_until, x11_only

SOCKET_PATH = "/tmp/com_orvanto_studio_si.sock"
NOBODY = 65534
LOADED_PAGE = html("<script>report({loaded: true});</script>")

# Connects to the instance socket, writes a well-formed hand-over message and waits until the listener has
# finished with the connection (it closes its end after reading the message, or at once when it refuses it).
SEND_HANDOVER = r"""
import socket, sys
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.connect(sys.argv[1])
print("connected", flush=True)
try:
    client.sendall(b"/\0\0/usr/bin/orvanto-studio\0--new-window")
    client.shutdown(socket.SHUT_WR)
    client.settimeout(30)
    while client.recv(4096):
        pass
except OSError:
    pass
print("closed", flush=True)
"""

# Listens on the instance socket in place of a running copy and says how many bytes every connection brought.
DUMMY_LISTENER = r"""
import os, socket, sys
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
listener.listen(8)
print("listening", flush=True)
while True:
    connection, _ = listener.accept()
    connection.settimeout(30)
    received = 0
    try:
        while chunk := connection.recv(4096):
            received += len(chunk)
    except OSError:
        pass
    connection.close()
    print("received", received, flush=True)
"""


class Helper:
    """A helper process (a socket client or listener), optionally as another user, whose output lines (errors
    included) are collected as they arrive."""

    def __init__(self, script, *arguments, uid=None):
        prefix = [] if uid is None else ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]
        self.process = subprocess.Popen([*prefix, "python3", "-c", script, *arguments], cwd="/",
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)
        self.output = OutputLines(self.process.stdout)
        self.lines = self.output.lines

    def wait_line(self, prefix, timeout=20.0):
        """Waits for a line that starts with `prefix` and returns it, or None."""
        return wait_until(lambda: next((line for line in self.lines if line.startswith(prefix)), None), timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)
        self.output.thread.join(10)
        self.process.stdout.close()


def remove_socket_file():
    try:
        os.unlink(SOCKET_PATH)
    except FileNotFoundError:
        pass


class SingleInstanceTestCase(StudioTestCase):
    def helper(self, script, *arguments, uid=None):
        helper = Helper(script, *arguments, uid=uid)
        self.addCleanup(helper.stop)
        return helper

    def x_client(self, *command):
        """Starts another application's X client on the display; it is stopped when the test ends."""
        process = subprocess.Popen(list(command), env={**os.environ, "DISPLAY": self.display.name},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def stop():
            process.kill()
            process.wait(10)

        self.addCleanup(stop)
        return process

    def window_ids(self):
        return self.display.run("xdotool", "search", "--name", "^Orvanto Studio$", check=False).split()

    def start_running_copy(self):
        """Launches the program, waits until its page has loaded and returns it with its window."""
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        reports = self.studio.wait_reports(1)
        self.assertEqual(reports, [{"loaded": True}], "the running copy loads its page")
        windows = wait_until(self.window_ids)
        self.assertEqual(len(windows), 1, windows)
        return program, windows[0]

    def assert_hands_over(self, arguments=(), display=True, removed_directory=False):
        """Launches a later copy and checks that it ends at once with status 0 and without a word."""
        if removed_directory:
            # The later copy inherits this process's working directory, removed before the launch.
            previous = os.getcwd()
            self.addCleanup(os.chdir, previous)
            directory = tempfile.mkdtemp(prefix="orvanto-e2e-cwd-")
            os.chdir(directory)
            os.rmdir(directory)
            later = self.launch(arguments, display=display)
            os.chdir(previous)
        else:
            later = self.launch(arguments, display=display)
        status, out, err = later.wait(timeout=20)
        self.assertEqual(status, 0, err)
        self.assertEqual((out, err), ("", ""))

    def window_state(self, window):
        return self.display.run("xprop", "-id", window, "_NET_WM_STATE", "WM_STATE")

    def is_iconified(self, window):
        return "_NET_WM_STATE_HIDDEN" in self.window_state(window)

    def is_viewable(self, window):
        return "Map State: IsViewable" in self.display.run("xwininfo", "-id", window)

    def active_window(self):
        return self.display.run("xdotool", "getactivewindow", check=False).strip()

    def top_window(self):
        """The topmost client window of the window manager's stacking order, as a decimal id."""
        stacking = self.display.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        ids = stacking.split("#", 1)[1].replace(",", " ").split() if "#" in stacking else []
        return str(int(ids[-1], 16)) if ids else None

    def front(self, window):
        """What shows whether `window` is in front and active, for failure messages."""
        return (f"active {self.active_window()}, top {self.top_window()}, window {window}: "
                f"{self.window_state(window)}")

    def is_in_front_and_active(self, window):
        return (self.active_window() == window and self.top_window() == window and not self.is_iconified(window)
                and self.is_viewable(window))

    def iconify(self, window):
        self.display.run("xdotool", "windowminimize", window)
        self.assertTrue(wait_until(lambda: self.is_iconified(window) and not self.is_viewable(window)),
                        self.window_state(window))


class Handover(SingleInstanceTestCase):
    """Hand-overs that need no window manager and read nothing of the windows: they run on both display servers."""

    def test_a_later_launch_with_a_token_hands_over_and_the_page_stays(self):
        self.studio.page("/my-studio/", LOADED_PAGE)
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1), [{"loaded": True}])
        for name, env in [("no token", {}),
                          ("a launcher's token", {"DESKTOP_STARTUP_ID": "orvanto-e2e-launch_TIME0"}),
                          ("a newer launcher's token", {"XDG_ACTIVATION_TOKEN": "orvanto-e2e-token"})]:
            with self.subTest(name):
                later = self.launch(["report.pdf"], env=env)
                self.assertEqual(later.wait(timeout=20), (0, "", ""))
        self.assertIsNone(program.process.poll(), "the running copy runs on")
        self.assertEqual([path for path in self.studio.requests if path.startswith("/my-studio")], ["/my-studio/"])
        # The toolkit took every token without a complaint. The page process's own lines are left out: in the
        # engine's sandbox on a compositor without a session bus it complains that it finds no settings portal,
        # which says something of the test session, not of the hand-over. (With GTK 4 the page process names no
        # program: its lines begin "(process:N)".)
        own = "\n".join(line for line in program.said().splitlines()
                        if not line.startswith(("(WebKitWebProcess:", "(process:", "** (process:")))
        self.assertNotRegex(own, r"(Gtk|Gdk|GLib)-(WARNING|CRITICAL)", program.said())

    def test_copies_started_together_leave_exactly_one_running(self):
        remove_socket_file()
        self.studio.page("/my-studio/", LOADED_PAGE)
        # Every copy waits on the same pipe and starts the program the moment the pipe opens: all at once.
        folder = tempfile.mkdtemp(prefix="orvanto-e2e-start-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        gate = os.path.join(folder, "gate")
        os.mkfifo(gate)
        copies = [self.launch(["-c", 'read line < "$0"; exec "$1" copy', gate, BINARY], binary="/bin/sh")
                  for _ in range(8)]
        time.sleep(0.5)  # every copy is waiting at the pipe
        with open(gate, "w", encoding="utf-8") as opened:
            opened.write("go\n" * len(copies))
        self.assertTrue(wait_until(lambda: sum(copy.process.poll() is not None for copy in copies) >= 7, timeout=30))
        running = [copy for copy in copies if copy.process.poll() is None]
        self.assertEqual(len(running), 1, "exactly one copy keeps running")
        for copy in copies:
            if copy is not running[0]:
                self.assertEqual(copy.wait(timeout=10), (0, "", ""))
        self.assertEqual(self.studio.wait_reports(1), [{"loaded": True}])
        time.sleep(1)
        self.assertEqual(self.studio.reports, [{"loaded": True}], "one window loaded the page")
        self.assertTrue(stat.S_ISSOCK(os.lstat(SOCKET_PATH).st_mode), "the socket path is the usual one")
        # The one that runs took the launches of the others, and takes the next one too.
        self.assert_hands_over()
        self.assertIsNone(running[0].process.poll())


@x11_only
class InstanceSocket(SingleInstanceTestCase):
    def test_a_stale_file_at_the_socket_path_is_replaced(self):
        def socket_nobody_listens_on():
            left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            left.bind(SOCKET_PATH)
            left.close()

        def plain_file():
            with open(SOCKET_PATH, "w", encoding="utf-8") as file:
                file.write("left behind")

        self.addCleanup(remove_socket_file)
        for name, leave_file in [("a socket nobody listens on", socket_nobody_listens_on),
                                 ("a plain file", plain_file)]:
            with self.subTest(name):
                remove_socket_file()
                leave_file()
                try:
                    program, window = self.start_running_copy()
                    self.assertTrue(stat.S_ISSOCK(os.lstat(SOCKET_PATH).st_mode))
                    # Only a copy that replaced the stale file can take the next launch.
                    self.assert_hands_over()
                    self.assertEqual(self.window_ids(), [window])
                    self.assertIsNone(program.process.poll())
                finally:
                    for started in self.programs:
                        started.stop()
                    self.studio.clear()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to act as another user")
    def test_while_another_user_listens_first_this_users_copies_still_hand_over(self):
        remove_socket_file()
        self.addCleanup(remove_socket_file)
        listener = self.helper(DUMMY_LISTENER, SOCKET_PATH, uid=NOBODY)
        self.assertTrue(listener.wait_line("listening"), listener.lines)
        self.assertEqual(os.lstat(SOCKET_PATH).st_uid, NOBODY)

        # The other user's socket is neither connected to nor taken: the program meets its own copies at a path of
        # the user's own, and so is no unprotected second copy.
        program, window = self.start_running_copy()
        self.assertNotIn("without single-instance protection", program.said())
        self.assert_hands_over()
        self.assert_hands_over(["report.pdf"])
        self.assertEqual(self.window_ids(), [window], "no second window")
        self.assertIsNone(program.process.poll())
        self.assertEqual(os.lstat(SOCKET_PATH).st_uid, NOBODY, "the other user's socket is left alone")
        self.assertEqual(listener.lines, ["listening"], "the other user's copy heard nothing")


@x11_only
class Activation(SingleInstanceTestCase):
    window_manager = True

    def start_active_copy(self):
        program, window = self.start_running_copy()
        self.assertTrue(wait_until(lambda: self.is_in_front_and_active(window)), self.front(window))
        return program, window

    def test_later_launches_hand_over_end_and_bring_the_window_back(self):
        program, window = self.start_active_copy()
        cases = [
            ("no arguments", [], {}),
            ("a flag that asks for a new window", ["--new-window"], {}),
            ("a file name", ["report.pdf"], {}),
            ("a web address", ["https://example.org/elsewhere"], {}),
            ("bytes that are not UTF-8", [b"\xff\xfe-\xc3.txt"], {}),
            # The check comes before the toolkit starts, so a launch that could not open a display still hands over.
            ("no display", [], {"display": False}),
            # The message then carries an empty working directory.
            ("a working directory that no longer exists", ["report.pdf"], {"removed_directory": True}),
        ]
        for name, arguments, options in cases:
            with self.subTest(name):
                self.iconify(window)
                self.assert_hands_over(arguments, **options)
                self.assertEqual(self.window_ids(), [window], "no second window")
                self.assertTrue(wait_until(lambda: self.is_in_front_and_active(window)), self.front(window))
                self.assertIsNone(program.process.poll(), "the running copy runs on")

        # Several launches at once: the listener takes them one after the other and every one of them ends.
        self.iconify(window)
        burst = [self.launch(["burst", str(i)]) for i in range(4)]
        for later in burst:
            status, _, err = later.wait(timeout=30)
            self.assertEqual(status, 0, err)
        self.assertEqual(self.window_ids(), [window])
        self.assertTrue(wait_until(lambda: self.is_in_front_and_active(window)), self.front(window))

        # The arguments had no effect: the page was neither reloaded nor left, and nothing was opened.
        self.assertEqual([path for path in self.studio.requests if path.startswith("/my-studio")], ["/my-studio/"])
        self.assertEqual(program.opener_calls(), [])
        self.assertIsNone(program.process.poll())

    def test_a_window_behind_another_application_comes_to_the_front(self):
        _, window = self.start_active_copy()
        other = self.x_client("xmessage", "-geometry", "1920x1080+0+0", "-title", "other application", "in front")
        covering = wait_until(lambda: self.display.run("xdotool", "search", "--pid", str(other.pid), "--name",
                                                       "^other application$", check=False).split())
        self.assertTrue(covering)
        self.assertTrue(wait_until(lambda: self.active_window() == covering[0] and self.top_window() == covering[0]),
                        "the other application's window is in front")
        self.assert_hands_over()
        self.assertTrue(wait_until(lambda: self.is_in_front_and_active(window)), self.front(window))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to act as another user")
    def test_a_hand_over_from_another_user_is_ignored(self):
        _, window = self.start_active_copy()
        # Open the socket to everybody, so that the refusal shown below is the listener's and not the file's.
        os.chmod(SOCKET_PATH, 0o777)
        self.iconify(window)

        stranger = self.helper(SEND_HANDOVER, SOCKET_PATH, uid=NOBODY)
        self.assertTrue(stranger.wait_line("closed"), stranger.lines)
        self.assertEqual(stranger.lines, ["connected", "closed"], "the listener took the connection")
        # The listener has finished with the connection; an activation would follow within moments.
        self.assertFalse(wait_until(lambda: not self.is_iconified(window), timeout=2.0))
        self.assertFalse(self.is_viewable(window))

        # The same message from the same user brings the window back: the user made the difference.
        own = self.helper(SEND_HANDOVER, SOCKET_PATH)
        self.assertTrue(own.wait_line("closed"), own.lines)
        self.assertTrue(wait_until(lambda: self.is_in_front_and_active(window)), self.front(window))


if __name__ == "__main__":
    unittest.main()
