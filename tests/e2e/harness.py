"""Shared pieces of the end-to-end tests: a virtual display, the local HTTPS test studio and the program.

Every process started here is stopped again when its owner stops: the display and the studio when the test
class ends, the program (with its web processes) when the test ends.

The display server is X11 (Xvfb, with openbox where a test needs a window manager) unless the environment
variable ORVANTO_E2E_DISPLAY_SERVER says "wayland": then it is a headless mutter, and the program runs on it
with GTK's Wayland backend.
"""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CONFIG = json.load(open(os.environ["ORVANTO_E2E_CONFIG"], encoding="utf-8"))
sys.path.insert(0, os.path.join(CONFIG["source_dir"], "tools"))
from local_studio import LoopbackServer, QuietHandler, start_virtual_display, tls_context  # noqa: E402
HOST = CONFIG["host"]
PORT = int(CONFIG["port"])
BINARY = CONFIG["binary"]
STUDIO = f"https://{HOST}:{PORT}"
STUDIO_PAGE = f"{STUDIO}/my-studio/"
DISPLAY_SERVER = os.environ.get("ORVANTO_E2E_DISPLAY_SERVER", "x11")
# For tests that read windows with X11 tools (xdotool, xprop), which see nothing of a Wayland compositor.
x11_only = unittest.skipUnless(DISPLAY_SERVER == "x11", "reads the windows with X11 tools")
# Another host on the same server: the address literal is not the studio host.
OTHER = f"https://127.0.0.1:{PORT}"


def wait_until(predicate, timeout=20.0, interval=0.05):
    """Polls `predicate` until it returns a true value or the time runs out; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class Display:
    """An Xvfb server on a free display number, optionally with a small window manager."""

    server = "x11"

    def __init__(self, window_manager=False, size="1920x1080"):
        self.xvfb, self.name = start_virtual_display(size)
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)

    def environment(self):
        """What a client needs in its environment to reach this display."""
        return {"DISPLAY": self.name}

    def run(self, *command, check=True):
        """Runs an X client on this display and returns its standard output."""
        result = subprocess.run(list(command), env={**os.environ, "DISPLAY": self.name}, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command}: {result.stderr}")
        return result.stdout

    def stop(self):
        for process in (self.wm, self.xvfb):
            if process is not None:
                stop_process(process)


def stop_process(process, timeout=5):
    """Asks a process that the test started to end, and kills it when it does not within `timeout` seconds."""
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def stop_process_group(process, timeout=5):
    """Ends a process started with start_new_session=True, and everything that it started."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout)
            return
        except subprocess.TimeoutExpired:
            continue


class WaylandDisplay:
    """A headless mutter, GNOME's compositor, on a session bus of its own, with one 1920x1080 virtual monitor.

    It runs without X11 and is a window manager already, so `window_manager` changes nothing.
    """

    server = "wayland"

    def __init__(self, window_manager=False, size="1920x1080"):
        del window_manager
        self.runtime_dir = tempfile.mkdtemp(prefix="orvanto-wayland-")
        self.name = "orvanto-e2e-wayland"
        self.log = open(os.path.join(self.runtime_dir, "mutter.log"), "wb")
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("DISPLAY", "WAYLAND_", "DBUS_SESSION"))}
        environment["XDG_RUNTIME_DIR"] = self.runtime_dir
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", size,
             "--wayland-display", self.name],
            env=environment, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        socket_path = os.path.join(self.runtime_dir, self.name)
        if not wait_until(lambda: os.path.exists(socket_path) or self.process.poll() is not None, timeout=30) \
                or self.process.poll() is not None:
            self.stop()
            raise RuntimeError("mutter did not start")

    def environment(self):
        return {"WAYLAND_DISPLAY": self.name, "XDG_RUNTIME_DIR": self.runtime_dir, "GDK_BACKEND": "wayland"}

    def bus_address(self):
        """The address of the compositor's session bus, where its remote desktop service is."""
        for pid, name, _ in descendants(self.process.pid):
            if name == "mutter":
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    for entry in environ.read().split(b"\0"):
                        if entry.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                            return entry.split(b"=", 1)[1].decode()
        raise RuntimeError("no session bus of mutter found")

    def stop(self):
        stop_process_group(self.process)
        self.log.close()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


def start_display(window_manager=False, size="1920x1080"):
    """A display of the display server that this run tests."""
    if DISPLAY_SERVER == "wayland":
        return WaylandDisplay(window_manager, size)
    return Display(window_manager, size)


# The content type under which Studio.redirect keeps a redirection among the pages.
REDIRECT = "redirect"
# The content type under which Studio.truncated keeps a page whose server drops the connection mid-body.
TRUNCATED = "truncated"
# The content type under which Studio.slow keeps a file whose rest waits for the test.
SLOW = "slow"
# The content type under which Studio.cut_short keeps a file that an HTTP/1.0 answer ends before its length.
CUT_SHORT = "cut-short"


class Studio:
    """The local HTTPS test studio.

    Pages are registered by path (`pages`), with "/my-studio/" served for any query. A page reports what it
    observed by posting JSON to "/report"; the test reads the reports in order. `visits` holds the Host header and
    the path of every page request, so a test can tell which host the engine asked for. `headers` adds response
    headers to a page by path. While `resetting` is set, every connection is reset as soon as it is accepted, and
    one that was open already at its next request (but for reports), as a server that is down or restarting does;
    `resets` counts them. While `silent` is set (`set_silent`), every connection is accepted and never answered,
    not even its TLS handshake, as a stuck server's are.
    `connections` counts every connection.
    A page that the test `hold`s is answered only once the test `release`s it, as a slow studio's is; a `slow`
    file sends its first part at once and the rest only then.
    """

    def __init__(self):
        self.pages = {}
        self.reports = []
        self.requests = []
        self.visits = []
        self.headers = {}
        self.held = {}
        self.resetting = False
        self.resets = 0
        self.silent = False
        self.connections = 0
        self.lock = threading.Condition()
        self.plain_server = None
        self.certificate_dir = tempfile.mkdtemp(prefix="orvanto-cert-")
        key = os.path.join(self.certificate_dir, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", CONFIG["cert"],
             "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
            check=True, capture_output=True)
        context = tls_context(CONFIG["cert"], key)
        self.context = context
        self.other_server = None
        studio = self

        class Handler(QuietHandler):
            protocol_version = "HTTP/1.1"

            def handle(self):
                with studio.lock:
                    studio.connections += 1
                if studio.resetting:
                    self.reset()
                    return
                if studio.silent:
                    with studio.lock:
                        studio.lock.wait_for(lambda: not studio.silent, 300)
                    return
                super().handle()

            def reset(self):
                """Resets this connection, as a server that is down or restarting does."""
                with studio.lock:
                    studio.resets += 1
                # A zero linger time makes close() send a reset instead of an orderly end.
                self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.request.close()
                self.close_connection = True

            def do_GET(self):
                path = self.path.split("?", 1)[0].split("#", 1)[0]
                with studio.lock:
                    studio.requests.append(self.path)
                    studio.visits.append((self.headers.get("Host", ""), self.path))
                    page = studio.pages.get(path)
                    held = studio.held.get(path)
                if studio.resetting:
                    self.reset()  # a request on a connection that was open before the server went away
                    return
                if held is not None and (page is None or page[0] != SLOW):
                    held.wait(60)
                if page is None:
                    self.answer(404, "text/plain", b"not found")
                    return
                content_type, body = page
                extra = studio.headers.get(path, ())
                if content_type == REDIRECT:
                    self.send_response(302)
                    self.send_header("Location", body)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if content_type == SLOW:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(body)))
                    for name, value in extra:
                        self.send_header(name, value)
                    self.end_headers()
                    first = len(body) // 4
                    self.wfile.write(body[:first])
                    self.wfile.flush()
                    if held is not None:
                        held.wait(60)
                    self.wfile.write(body[first:])
                    return
                if content_type == CUT_SHORT:
                    # An HTTP/1.0 answer, as small servers and some proxies still give: the end of the connection
                    # ends the body, whatever length it announced.
                    announced, sent = body
                    head = ["HTTP/1.0 200 OK", "Content-Type: application/octet-stream",
                            f"Content-Length: {announced}", "Cache-Control: no-store"]
                    head += [f"{name}: {value}" for name, value in extra]
                    self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
                    self.wfile.write(sent)
                    self.wfile.flush()
                    self.close_connection = True
                    return
                if content_type == TRUNCATED:
                    # Promises twice the body, sends half of that, and hangs up.
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(2 * len(body)))
                    for name, value in extra:
                        self.send_header(name, value)
                    self.end_headers()
                    self.wfile.write(body)
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.answer(200, content_type, body.encode("utf-8") if isinstance(body, str) else body, extra)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.path == "/report":
                    with studio.lock:
                        studio.reports.append(json.loads(body))
                        studio.lock.notify_all()
                elif studio.resetting:
                    self.reset()
                    return
                self.answer(204, "text/plain", b"")

        self.handler = Handler
        self.server = LoopbackServer(PORT, Handler, context)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def serve_plain(self):
        """Also serves the same pages over plain HTTP on a free port of every loopback address; returns the port.

        Without TLS nothing but the navigation policy stands between a page's address and this server, so its
        `visits` show exactly what the window was allowed to load.
        """
        if self.plain_server is None:
            self.plain_server = LoopbackServer(0, self.handler)
            threading.Thread(target=self.plain_server.serve_forever, daemon=True).start()
        return self.plain_server.port

    def serve_other_port(self):
        """Also serves the same pages over HTTPS on a free port of every loopback address; returns the port. Its pages
        are of the studio's host, which the window shows, but of another origin."""
        if self.other_server is None:
            self.other_server = LoopbackServer(0, self.handler, self.context)
            threading.Thread(target=self.other_server.serve_forever, daemon=True).start()
        return self.other_server.port

    def set_silent(self, silent):
        with self.lock:
            self.silent = silent
            self.lock.notify_all()

    def redirect(self, path, location):
        """Answers requests for `path` with a redirection to `location`."""
        self.page(path, location, REDIRECT)

    def hold(self, path):
        """Keeps the answers to requests for `path` waiting until `release(path)`."""
        with self.lock:
            self.held[path] = threading.Event()

    def release(self, path):
        with self.lock:
            held = self.held.pop(path, None)
        if held is not None:
            held.set()

    def slow(self, path, body):
        """Answers requests for `path` with a quarter of `body` (bytes) at once and the rest once the test calls
        `release(path)`, as a slow download's server does."""
        self.page(path, body, SLOW)
        self.hold(path)

    def truncated(self, path, body):
        """Answers requests for `path` with half of a body of twice the length of `body` (bytes), then hangs up."""
        self.page(path, body, TRUNCATED)

    def cut_short(self, path, announced, sent):
        """Answers requests for `path` over HTTP/1.0 with a length of `announced` bytes, sends `sent` (bytes, fewer or
        more than that) and closes the connection."""
        self.page(path, (announced, sent), CUT_SHORT)

    def open_gate(self, name):
        """Lets a page that waits in `gate(name)` (GATE_JS) go on."""
        self.page(f"/gate/{name}", "open", "text/plain")

    def page(self, path, body, content_type="text/html; charset=utf-8"):
        with self.lock:
            self.pages[path] = (content_type, body)

    def clear(self):
        with self.lock:
            self.pages.clear()
            self.headers.clear()
            for held in self.held.values():
                held.set()
            self.held.clear()
            self.resetting = False
            self.resets = 0
            self.silent = False
            self.lock.notify_all()
            self.connections = 0
            self.reports.clear()
            self.requests.clear()
            self.visits.clear()

    def wait_reports(self, count, timeout=30.0):
        """Waits until at least `count` reports arrived and returns all of them."""
        with self.lock:
            self.lock.wait_for(lambda: len(self.reports) >= count, timeout)
            return list(self.reports)

    def stop(self):
        with self.lock:
            self.silent = False
            self.lock.notify_all()
        for server in (self.server, self.plain_server, self.other_server):
            if server is not None:
                server.shutdown()
                server.server_close()
        shutil.rmtree(self.certificate_dir, ignore_errors=True)


# A script for test pages: report(obj) posts one observation to the studio.
REPORT_JS = """
<script>
function report(value) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(value)});
}
</script>
"""


# A script for test pages: `await gate(name)` waits until the test calls `studio.open_gate(name)`, so that the
# test can look at the disk or at the program between two steps of a page.
GATE_JS = """
<script>
async function gate(name) {
  while (!(await fetch('/gate/' + name, {cache: 'no-store'})).ok) {
    await new Promise((done) => setTimeout(done, 50));
  }
}
</script>
"""


def html(body):
    return "<!doctype html><meta charset=utf-8><title>test studio</title>" + REPORT_JS + body


def script_literal(text):
    """`text` as a JavaScript string literal that can stand inside a script element."""
    return json.dumps(text).replace("</", "<\\/")


class OutputLines:
    """The lines of a process's standard output, collected as they arrive by a thread of their own."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in stream:
            self.lines.append(line.strip())


class Program:
    """The real program, started with its own home folder, on a virtual display."""

    def __init__(self, display, home, arguments=(), env=None, binary=BINARY, cwd=None):
        self.home = home
        self.opener_log = os.path.join(home, "opener.log")
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("XDG_", "WAYLAND_", "DBUS_SESSION"))}
        environment.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "ORVANTO_OPENER_LOG": self.opener_log,
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "LANG": "C.UTF-8",
        })
        environment.pop("DISPLAY", None)
        if display is not None:
            environment.update(display.environment())
        environment.update(env or {})
        self.environment = environment
        self.process = subprocess.Popen([binary, *arguments], env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True, cwd=cwd)
        # The streams are read as they come, so that a test can look at what the program said while it runs.
        self.output = {"stdout": [], "stderr": []}
        self.readers = [threading.Thread(target=drain, args=(stream, self.output[name]), daemon=True)
                        for name, stream in (("stdout", self.process.stdout), ("stderr", self.process.stderr))]
        for reader in self.readers:
            reader.start()

    def opener_calls(self):
        try:
            with open(self.opener_log, encoding="utf-8") as log:
                return [line.rstrip("\n") for line in log]
        except FileNotFoundError:
            return []

    def said(self, stream="stderr"):
        """What the program wrote to `stream` so far."""
        return b"".join(self.output[stream]).decode("utf-8", "replace")

    def wait(self, timeout=30.0):
        """Waits for the program to end and returns (status, stdout, stderr)."""
        # As communicate() does: both streams to their end (every process of the session has let go), then the
        # program's status.
        deadline = time.monotonic() + timeout
        for reader in self.readers:
            reader.join(max(0.0, deadline - time.monotonic()))
        self.process.wait(max(0.001, deadline - time.monotonic()))
        return self.process.returncode, self.said("stdout"), self.said("stderr")

    def stop(self):
        """Stops the program and every process of its session (web and network processes)."""
        if self.process.poll() is None:
            self.process.terminate()  # the program ends its loop and lets the engine finish writing
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                pass
        # The engine's network process writes website data out after the program has ended; give it time to
        # finish before anything left is killed.
        wait_until(lambda: not group_alive(self.process.pid), timeout=5)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.process.poll() is None:
            self.process.wait(5)
        for reader in self.readers:
            reader.join(5)
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()


def drain(stream, chunks):
    """Reads `stream` to its end into the list `chunks`."""
    try:
        for chunk in iter(lambda: stream.read1(65536), b""):
            chunks.append(chunk)
    except (OSError, ValueError):
        pass  # closed by stop()


def group_alive(group):
    """Whether any process of the process group is left."""
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def process_status(pid):
    """The fields of /proc/PID/status as a dictionary of strings."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        return dict(line.rstrip("\n").split(":\t", 1) for line in status if ":\t" in line)


def resident_kib(pid):
    """The resident memory (VmRSS) of a process in KiB."""
    return int(process_status(pid)["VmRSS"].split()[0])


def open_descriptors(pid):
    """The targets of the process's open file descriptors, by descriptor number."""
    folder = f"/proc/{pid}/fd"
    targets = {}
    for name in os.listdir(folder):
        try:
            targets[int(name)] = os.readlink(os.path.join(folder, name))
        except FileNotFoundError:
            pass  # closed while we looked
    return targets


def process_table():
    """Every process in /proc as a list of (pid, command name, state, parent pid), zombies included."""
    table = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        # The command name is in parentheses and may itself hold spaces or parentheses.
        command = text[text.index("(") + 1:text.rindex(")")]
        state, parent = text[text.rindex(")") + 2:].split()[:2]
        table.append((int(name), command, state, int(parent)))
    return table


def child_processes(pid):
    """The direct children of a process, zombies included, as a list of (pid, command name, state)."""
    return sorted((child, command, state) for child, command, state, parent in process_table() if parent == pid)


def descendants(pid):
    """Every process below `pid`, however deep, as a list of (pid, command name, parent pid)."""
    table = process_table()
    parents = {child: parent for child, _, _, parent in table}
    names = {child: command for child, command, _, _ in table}
    found = []
    for child, parent in parents.items():
        ancestor = parent
        while ancestor in parents and ancestor != pid:
            ancestor = parents[ancestor]
        if ancestor == pid:
            found.append((child, names[child], parent))
    return sorted(found)


def web_processes(pid):
    """The engine's page processes of the program `pid`: its children, or further down when the engine's sandbox
    launcher stands between them."""
    return [child for child, name, _ in descendants(pid) if name.startswith("WebKitWebProces")]


# The engine's sandbox launcher, at the fixed path where the engine looks for it.
SANDBOX_LAUNCHER = "/usr/bin/bwrap"
# The program's line on standard error where the sandbox cannot start; the tests of anything else ignore it.
SANDBOX_OFF_LINE = "orvanto-studio: web sandbox: off"


def sandbox_failure():
    """Why the engine's sandbox cannot start on this machine, or None where it can: a trial of the launcher with
    the namespaces the engine asks for, as the program makes one at start. In a container, or in a root whose / is
    not a mount point (bwrap: "Failed to make / slave"), it cannot."""
    if not os.access(SANDBOX_LAUNCHER, os.X_OK):
        return f"{SANDBOX_LAUNCHER} is not installed (the package bubblewrap)"
    trial = subprocess.run([SANDBOX_LAUNCHER, "--die-with-parent", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
                            "--unshare-net", "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "true"],
                           capture_output=True, text=True, timeout=30)
    if trial.returncode != 0:
        return f"a trial sandbox did not start: {trial.stderr.strip() or f'status {trial.returncode}'}"
    return None


def private_mount_namespace_failure():
    """Why no mount namespace with private propagation can be made here (not root, or / is not a mount point),
    or None where it can."""
    if os.geteuid() != 0:
        return "needs root"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True, text=True)
    return probe.stderr.strip() or f"status {probe.returncode}" if probe.returncode != 0 else None


class StudioTestCase(unittest.TestCase):
    """A test class with one display and one studio, and a fresh home folder for every test."""

    window_manager = False
    display_size = "1920x1080"

    @classmethod
    def setUpClass(cls):
        cls.display = start_display(window_manager=cls.window_manager, size=cls.display_size)
        cls.studio = Studio()

    @classmethod
    def tearDownClass(cls):
        cls.studio.stop()
        cls.display.stop()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="orvanto-e2e-home-")
        self.programs = []
        self.studio.clear()

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def launch(self, arguments=(), env=None, display=True, binary=BINARY, cwd=None):
        program = Program(self.display if display else None, self.home, arguments, env, binary, cwd)
        self.programs.append(program)
        return program

    def write_settings(self, text):
        folder = os.path.join(self.home, "Orvanto-Studio")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as settings:
            settings.write(text)
