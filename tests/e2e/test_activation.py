"""A later launch from a desktop's launcher raises the running window on Wayland with the launcher's own
activation token. The compositor is a headless sway: it grants focus to a valid activation (with
`focus_on_window_activation focus`), tells which window has the focus through `swaymsg -t get_tree`, and takes
key presses from `wtype`. Sway refuses to run as root, so as root the test runs sway, the program and the
launcher as a system user of its own."""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from harness import BINARY, CONFIG, OutputLines, Studio, StudioTestCase, html, stop_process_group, wait_until

SOCKET_PATH = "/tmp/com_orvanto_studio_si.sock"
TEST_USER = "orvanto-e2e"
LAUNCHER = os.path.join(CONFIG["build_dir"], "tests", "e2e", "launcher", "startup_launcher")
# A compositor ties a window to its launcher when the window's app id is the desktop entry's file name.
DESKTOP_ENTRY = os.path.join(CONFIG["source_dir"], "packaging", "orvanto-studio.desktop")
STUDIO_APP_ID = os.path.basename(DESKTOP_ENTRY).removesuffix(".desktop")
LAUNCHER_APP_ID = "startup_launcher"
SWAY_CONFIG = """
output HEADLESS-1 resolution 1920x1080
focus_on_window_activation focus
xwayland disable
"""


def test_account():
    """(uid, gid) to run sway and the program as, or a reason why there is none."""
    if os.geteuid() != 0:
        return (os.geteuid(), os.getegid()), None
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        created = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                                  "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER], capture_output=True,
                                 text=True)
        if created.returncode != 0:
            return None, f"cannot create the user {TEST_USER}: {created.stderr.strip()}"
        entry = pwd.getpwnam(TEST_USER)
    return (entry.pw_uid, entry.pw_gid), None


def as_user(account):
    """The command prefix that runs a program as `account`."""
    if account == (os.geteuid(), os.getegid()):
        return []
    return ["setpriv", f"--reuid={account[0]}", f"--regid={account[1]}", "--clear-groups"]


ACCOUNT, NO_ACCOUNT = test_account()
MISSING = [tool for tool in ("sway", "swaymsg", "wtype") if shutil.which(tool) is None]

# Shows the test build to the test user where a folder above it is closed to others (a checkout in root's home):
# in a mount namespace of its own, the closed folder ($1) is covered by an open tmpfs into which the folders that
# follow, up to "--", are bound back at their own paths; then runs the rest of the command line.
OPEN_VIEW = r"""
closed="$1"; shift
kept=$(mktemp -d)
mount --make-rprivate / && mount --rbind "$closed" "$kept" && mount -t tmpfs -o mode=755 orvanto-e2e "$closed" || exit 1
while [ "$1" != "--" ]; do
  mkdir -p "$closed/$1" && mount --rbind "$kept/$1" "$closed/$1" || exit 1
  shift
done
shift
exec "$@"
"""


def closed_folder():
    """The outermost folder above the test build that the test user cannot pass through, or None."""
    if not NO_ACCOUNT and as_user(ACCOUNT):
        for folder in (CONFIG["source_dir"], CONFIG["build_dir"]):
            parts = os.path.abspath(folder).split(os.sep)[1:]
            for depth in range(1, len(parts) + 1):
                path = os.sep + os.path.join(*parts[:depth])
                if subprocess.run([*as_user(ACCOUNT), "test", "-x", path]).returncode != 0:
                    return path
    return None


CLOSED = closed_folder()


def in_reach(account):
    """The command prefix that runs a program as `account` with the test build in its reach."""
    if CLOSED is None:
        return as_user(account)
    inside = sorted({os.path.relpath(folder, CLOSED) for folder in (CONFIG["source_dir"], CONFIG["build_dir"])})
    return ["unshare", "-m", "sh", "-c", OPEN_VIEW, "sh", CLOSED, *inside, "--", *as_user(account)]


def unusable_reason():
    if MISSING:
        return f"needs {', '.join(MISSING)}"
    if NO_ACCOUNT:
        return NO_ACCOUNT
    # The program, the folder of its trusted certificate and the launcher must be within the test user's reach.
    reachable = subprocess.run([*in_reach(ACCOUNT), "sh", "-c",
                                'test -x "$0" && test -x "$1" && test -x "$(dirname "$2")"',
                                BINARY, LAUNCHER, CONFIG["cert"]])
    if reachable.returncode != 0:
        return f"the user {TEST_USER} cannot reach the test build"
    return None


class Sway:
    """A headless sway of the test user, with a runtime folder of its own."""

    server = "wayland"

    def __init__(self):
        self.runtime_dir = tempfile.mkdtemp(prefix="orvanto-sway-")
        os.chown(self.runtime_dir, *ACCOUNT)
        config = os.path.join(self.runtime_dir, "config")
        with open(config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG)
        self.log = open(os.path.join(self.runtime_dir, "sway.log"), "wb")
        self.base = {key: value for key, value in os.environ.items()
                     if not key.startswith(("DISPLAY", "WAYLAND_", "DBUS_SESSION", "XDG_", "SWAYSOCK"))}
        self.base.update({"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir})
        self.process = subprocess.Popen(
            [*as_user(ACCOUNT), "sway", "--config", config],
            env={**self.base, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"},
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)

        def sockets():
            names = os.listdir(self.runtime_dir)
            wayland = [name for name in names if name.startswith("wayland-") and not name.endswith(".lock")]
            ipc = [name for name in names if name.startswith("sway-ipc.")]
            return wayland and ipc and (wayland[0], os.path.join(self.runtime_dir, ipc[0]))

        found = wait_until(lambda: sockets() or self.process.poll() is not None, timeout=30)
        if not found or self.process.poll() is not None:
            self.stop()
            raise RuntimeError("sway did not start")
        self.name, self.ipc = found

    def environment(self):
        return {"WAYLAND_DISPLAY": self.name, "XDG_RUNTIME_DIR": self.runtime_dir, "GDK_BACKEND": "wayland"}

    def run(self, *command):
        """Runs a client of this sway as the test user and returns its standard output."""
        result = subprocess.run([*as_user(ACCOUNT), *command], env={**self.base, **self.environment(),
                                                                    "SWAYSOCK": self.ipc},
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"{command}: {result.stderr}")
        return result.stdout

    def focused_app(self):
        """The app_id of the window that has the keyboard focus, or None."""
        def find(node):
            if node.get("focused") and node.get("app_id"):
                return node["app_id"]
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        return find(json.loads(self.run("swaymsg", "-t", "get_tree")))

    def app_ids(self, title):
        """The app_id of every window with this title."""
        def find(node):
            found = [node.get("app_id")] if node.get("name") == title and node.get("pid") else []
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found += find(child)
            return found
        return find(json.loads(self.run("swaymsg", "-t", "get_tree")))

    def stop(self):
        stop_process_group(self.process)
        self.log.close()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


class Launcher:
    """The test's desktop launcher (tests/e2e/launcher): a window that starts a desktop entry on a key press."""

    def __init__(self, sway, desktop_file, env):
        self.process = subprocess.Popen([*in_reach(ACCOUNT), LAUNCHER, desktop_file, "launcher"],
                                        env={**env, **sway.environment()}, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.output = OutputLines(self.process.stdout)
        self.lines = self.output.lines

    def stop(self):
        stop_process_group(self.process)
        self.output.thread.join(5)
        self.process.stdout.close()


@unittest.skipIf(unusable_reason(), unusable_reason())
class RaiseWithToken(StudioTestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Sway()
        try:
            cls.studio = Studio()
        except Exception:
            cls.display.stop()
            raise

    def setUp(self):
        super().setUp()
        os.chown(self.home, *ACCOUNT)
        # A socket left by a copy of another user (an earlier test as root) would keep this user's copy from
        # listening.
        if os.path.lexists(SOCKET_PATH) and os.lstat(SOCKET_PATH).st_uid != ACCOUNT[0]:
            os.unlink(SOCKET_PATH)

    def launch_as_user(self, env=None):
        prefix = in_reach(ACCOUNT)
        if not prefix:
            return self.launch(env=env)
        return self.launch([*prefix[1:], BINARY], env=env, binary=prefix[0])

    def test_the_app_id_is_the_desktop_entry_name(self):
        self.assertTrue(os.path.exists(DESKTOP_ENTRY), DESKTOP_ENTRY)
        self.studio.page("/my-studio/", html("<script>report({loaded: true});</script>"))
        program = self.launch_as_user()
        self.assertEqual(self.studio.wait_reports(1), [{"loaded": True}], program.said())
        self.assertEqual(wait_until(lambda: self.display.app_ids("Orvanto Studio")), [STUDIO_APP_ID])

    # GTK 4 (seen with 4.8) focuses a shown window with a token that it asks the compositor for itself, not with
    # the launcher's, and the compositor refuses a token that follows no input event of ours: a known gap of the
    # GTK 4 build, left open.
    @unittest.skipIf(CONFIG["toolkit"] == "gtk4", "GTK 4 does not raise a shown window with a launcher's token")
    def test_a_launch_from_the_launcher_brings_the_window_to_the_front(self):
        sway = self.display
        self.studio.page("/my-studio/", html("<script>report({loaded: true});</script>"))
        program = self.launch_as_user()
        self.assertEqual(self.studio.wait_reports(1), [{"loaded": True}], program.said())
        self.assertTrue(wait_until(lambda: sway.focused_app() == STUDIO_APP_ID), sway.focused_app())

        desktop_file = os.path.join(self.home, "orvanto-studio.desktop")
        with open(desktop_file, "w", encoding="utf-8") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=Orvanto Studio\nExec={BINARY}\n"
                        "StartupNotify=true\n")
        os.chown(desktop_file, *ACCOUNT)
        launcher = Launcher(sway, desktop_file, program.environment)
        self.addCleanup(launcher.stop)
        self.assertTrue(wait_until(lambda: "ready" in launcher.lines), launcher.lines)
        self.assertTrue(wait_until(lambda: sway.focused_app() == LAUNCHER_APP_ID), sway.focused_app())

        # A launch without a token hands over but may not take the focus from the window that has it.
        untokened = self.launch_as_user()
        self.assertEqual(untokened.wait(timeout=20)[0], 0)
        self.assertFalse(wait_until(lambda: sway.focused_app() == STUDIO_APP_ID, timeout=3),
                         "focus moved without a token")

        # The user presses a key in the launcher, which starts the program with a token for that key press.
        # wtype's virtual keyboard must live a moment before and after the key, or the key never reaches the
        # window; a key can still be lost while the compositor sets the keyboard up, so press until one lands.
        for _ in range(10):
            sway.run("wtype", "-s", "200", "x", "-s", "200")
            if wait_until(lambda: any(line.startswith(("launched", "failed")) for line in launcher.lines),
                          timeout=1):
                break
        self.assertIn("launched", launcher.lines)
        self.assertTrue(wait_until(lambda: sway.focused_app() == STUDIO_APP_ID, timeout=15),
                        f"focus is on {sway.focused_app()}; launcher: {launcher.lines}")
        self.assertIsNone(program.process.poll(), "the running copy runs on")
        self.assertEqual(self.studio.reports, [{"loaded": True}], "no second window, no reload")


if __name__ == "__main__":
    unittest.main()
