"""Runs the side-by-side measurements of `bench/run` and prints one table.

Every subject of a row is measured in the same run, in alternating order (run i starts at subject i mod k), so
that all of them see the same background noise. Times of page events are taken by this process: it stamps the
launch with CLOCK_MONOTONIC right before it spawns a program, and the local studio stamps each mark that the page
posts with the same clock when the request arrives.

With more than one variant (`--toolkits gtk3,gtk4`: one build of each toolkit, or one toolkit twice with different
environments), the program and the bare program of every variant alternate in the same rounds, and the table gives
each variant's start-up, memory, process count and frame rate beside its own bare program and beside plain GTK 3's
(or the first variant's, where GTK 3 is not measured).

Called by bench/run, which builds the programs and holds the end-to-end lock; see there for the options.
"""

import argparse
import base64
import contextlib
import glob
import hashlib
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from local_studio import LoopbackServer, QuietHandler, start_virtual_display, tls_context  # noqa: E402
from window_pixels import WindowPixels  # noqa: E402

PIECE_SIZE = 262144
PIECE_COUNT = 256  # 64 MiB in all
EXPORT_BYTES = PIECE_SIZE * PIECE_COUNT
# Time left to the engines after the first frame before their memory is read: long enough for the loads that
# follow a first paint (fonts, caches) to settle, the same for every subject.
SETTLE_SECONDS = 2.0
MB = 1_000_000
# The program's first look (the boot page's loading state) runs from this warm near-white to the boot page's
# background. The bench's window is 1440×900, centred on the 1920×1080 display; the probe is inside its top-left.
FIRST_LOOK_RANGE = ((0xF4, 0xED, 0xE3), (0xFF, 0xFA, 0xF2))
FIRST_LOOK_PROBE = (240 + 24, 90 + 24)
OFFICE_SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo", "office-scene.js")


# ----------------------------------------------------------------------------------------------------------------
# The pages.

STUDIO_STYLE = """
body { margin: 0; font: 15px/1.4 sans-serif; background: #f4f5f7; color: #1d2330; }
header { display: flex; align-items: center; gap: 16px; padding: 12px 24px; background: #1d2330; color: #fff; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(220px, 1fr)); gap: 16px; padding: 24px; }
.card { background: #fff; border-radius: 10px; padding: 16px; box-shadow: 0 1px 3px rgba(0, 0, 0, .15); }
.card h2 { margin: 0 0 8px; font-size: 16px; }
.bar { height: 6px; border-radius: 3px; background: linear-gradient(90deg, #4f7cff, #9b5cff); }
"""

# Posts one mark to the studio; `keepalive` lets it leave even while the page is busy.
MARK_SCRIPT = """
<script>
const RUN = 'RUN_ID';
const mark = (kind, extra) => fetch('/mark', {method: 'POST', keepalive: true,
                                              body: JSON.stringify(Object.assign({run: RUN, kind}, extra || {}))});
</script>
"""

STARTUP_SCRIPT = """
<script>
addEventListener('load', () => {
  mark('load');
  requestAnimationFrame(() => requestAnimationFrame(() => mark('paint')));
});
</script>
"""

# Writes a 64 MiB report in 262144-byte pieces, each a `bytes` array, and reports the time of the whole export
# (begin, every piece, commit). Inside the program it goes through the shell's bridge; in the bare program through
# the page-world handler "plain", which gets JSON.stringify(args) of each piece (and has no begin or commit).
EXPORT_SCRIPT = """
<script>
const PIECE = PIECE_SIZE, COUNT = PIECE_COUNT;
const bridge = window.__ORVANTO_BRIDGE__;
const plain = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.plain;
const invoke = bridge ? bridge.invoke
    : (command, args) => command === 'write_report_piece' ? plain.postMessage(JSON.stringify(args))
                                                          : Promise.resolve(null);
addEventListener('load', () => setTimeout(async () => {
  const bytes = new Array(PIECE);
  for (let i = 0; i < PIECE; i++) bytes[i] = (i * 31 + 7) & 255;
  const id = '0123456789abcdef', file = 'report.bin';
  try {
    const start = performance.now();
    await invoke('begin_report_export', {id, title: 'bench'});
    for (let k = 0; k < COUNT; k++) await invoke('write_report_piece', {id, file, bytes, first: k === 0});
    await invoke('finish_report_export', {id, cancel: false});
    mark('export', {ms: performance.now() - start});
  } catch (error) {
    mark('export', {error: String(error)});
  }
}, 100));
</script>
"""


# The heavy 3D office of demo/office-scene.js over the whole window: 16 desks, 24 walking figures, a sun and two
# spot lights with shadow maps. Frames are counted in requestAnimationFrame; after a warm-up the page reports how
# many it drew in a span of at least FRAME_SPAN_MS, the WebGL renderer's name, and whether the picture has colour
# (a frame rate of a blank canvas would mean nothing).
FRAME_WARMUP_MS = 3000
FRAME_SPAN_MS = 10000
FRAMERATE_PAGE = """
<!doctype html><html lang=ru><meta charset=utf-8><title>Orvanto Studio bench</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { display: block; width: 100vw; height: 100vh; }</style>
MARK_SCRIPT
<canvas id=office></canvas>
<script src="/office-scene.js"></script>
<script>
let first = null, begin = null, frames = 0, counted = 0, scene = null;
function onFrame(now, gl) {
  frames++;
  if (first === null) first = now;
  if (begin === null) {
    if (now - first >= __WARMUP_MS__) { begin = now; counted = frames; }
    return;
  }
  if (now - begin < __SPAN_MS__) return;
  const pixel = new Uint8Array(4);
  gl.readPixels(gl.drawingBufferWidth >> 1, gl.drawingBufferHeight >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  scene.stop();
  mark('frames', {frames: frames - counted, ms: now - begin, renderer: scene.renderer,
                  drawn: pixel[0] + pixel[1] + pixel[2] > 0, width: gl.drawingBufferWidth,
                  height: gl.drawingBufferHeight});
}
try {
  scene = OfficeScene.start(document.getElementById('office'), {desks: 16, figures: 24, spots: 2, onFrame});
} catch (error) {
  mark('frames', {error: String(error)});
}
</script></html>
"""


def studio_page(run_id, kind):
    if kind == "framerate":
        return (FRAMERATE_PAGE.replace("MARK_SCRIPT", MARK_SCRIPT.replace("RUN_ID", run_id))
                .replace("__WARMUP_MS__", str(FRAME_WARMUP_MS)).replace("__SPAN_MS__", str(FRAME_SPAN_MS)))
    cards = "\n".join(
        f'<section class="card"><h2>Агент {i}</h2><p>Комната {i % 7}, задача {i * 13 % 97}.</p>'
        f'<div class="bar" style="width:{20 + i * 7 % 80}%"></div></section>' for i in range(48))
    script = STARTUP_SCRIPT if kind == "startup" else EXPORT_SCRIPT.replace("PIECE_SIZE", str(PIECE_SIZE)).replace(
        "PIECE_COUNT", str(PIECE_COUNT))
    return ("<!doctype html><html lang=ru><meta charset=utf-8><title>Orvanto Studio bench</title>"
            f"<style>{STUDIO_STYLE}</style>{MARK_SCRIPT.replace('RUN_ID', run_id)}{script}"
            f"<header><b>Orvanto Studio</b><span>живой офис</span></header><main>{cards}</main></html>")


# ----------------------------------------------------------------------------------------------------------------
# The display and the studio.

class Display:
    """An Xvfb server on a free display number."""

    def __init__(self):
        self.xvfb, self.name = start_virtual_display()

    def stop(self):
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()
            self.xvfb.wait()


class Studio:
    """The local HTTPS bench studio: serves the current page at /my-studio/ and stamps the marks it receives."""

    def __init__(self, port, cert, key):
        self.page = ""
        self.marks = []
        self.lock = threading.Condition()
        studio = self

        class Handler(QuietHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if self.path.split("?", 1)[0] == "/my-studio/":
                    with studio.lock:
                        body = studio.page.encode("utf-8")
                    self.answer(200, "text/html; charset=utf-8", body)
                elif self.path == "/office-scene.js":
                    with open(OFFICE_SCENE, "rb") as scene:
                        self.answer(200, "text/javascript; charset=utf-8", scene.read())
                else:
                    self.answer(404, "text/plain", b"not found")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                arrived = time.monotonic_ns()
                if self.path == "/mark":
                    try:
                        mark = json.loads(body)
                    except ValueError:
                        mark = None
                    if isinstance(mark, dict):
                        with studio.lock:
                            studio.marks.append((arrived, mark))
                            studio.lock.notify_all()
                self.answer(204, "text/plain", b"")

        self.server = LoopbackServer(port, Handler, tls_context(cert, key))
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def serve(self, page):
        with self.lock:
            self.page = page
            self.marks.clear()

    def wait_mark(self, run_id, kind, timeout):
        """Returns (arrival ns, mark) of the first mark of that kind from run `run_id`, or None."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for arrived, mark in self.marks:
                    if mark.get("run") == run_id and mark.get("kind") == kind:
                        return arrived, mark
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def make_certificate(cert, key):
    os.makedirs(os.path.dirname(cert), exist_ok=True)
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"],
        check=True, capture_output=True)


def spki_hash(cert):
    """The Base64 SHA-256 of the certificate's public key, as Chromium's --ignore-certificate-errors-spki-list wants."""
    public = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True, capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public.stdout, check=True,
                         capture_output=True)
    return base64.b64encode(hashlib.sha256(der.stdout).digest()).decode("ascii")


# ----------------------------------------------------------------------------------------------------------------
# Processes.

def holds_export_bytes(path):
    """Whether the file holds exactly what the export page sent: the same piece PIECE_COUNT times."""
    piece = bytes((i * 31 + 7) & 255 for i in range(PIECE_SIZE))
    with open(path, "rb") as f:
        for _ in range(PIECE_COUNT):
            if f.read(PIECE_SIZE) != piece:
                return False
        return f.read(1) == b""


def session_pids(leader):
    """Every process of the session that `leader` started (the engines' helper processes included)."""
    pids = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat, encoding="utf-8", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == leader:  # fields after the name: state, ppid, pgrp, session
            pids.append(int(stat.split("/")[2]))
    return pids


def tree_memory(leader):
    """(Pss, Rss) in bytes, summed over the session of `leader`."""
    pss = rss = 0
    for pid in session_pids(leader):
        try:
            with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1]) * 1024
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1]) * 1024
        except OSError:
            continue
    return pss, rss


def keep_smaps(leader, prefix):
    """Copies /proc/PID/smaps of every process of the session of `leader` to PREFIX-NAME-PID.smaps, for summing
    the memory by mapping."""
    for pid in session_pids(leader):
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                name = comm.read().strip().replace("/", "_")
            with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as source:
                text = source.read()
        except OSError:
            continue
        with open(f"{prefix}-{name}-{pid}.smaps", "w", encoding="utf-8") as target:
            target.write(text)


def stop_session(process):
    """Ends a program politely, then whatever of its session is left."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            pass
    deadline = time.monotonic() + 5
    while True:
        left = session_pids(process.pid)
        if not left:
            break
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL if time.monotonic() > deadline - 3 else signal.SIGTERM)
            except ProcessLookupError:
                pass
        if time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if process.poll() is None:
        process.kill()
    process.wait()


class FirstLookWatch:
    """Watches one pixel of the screen, every 2 ms on a thread of its own, for the first look's colours.

    Xlib's XGetImage of one pixel takes a fraction of a millisecond and grabs nothing, so the program draws as
    it would unwatched.
    """

    def __init__(self, display_name):
        self.pixels = WindowPixels(display_name)
        self.seen_ns = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.poll, daemon=True)
        self.thread.start()

    def poll(self):
        root = self.pixels.root()
        low, high = FIRST_LOOK_RANGE
        while not self.done.is_set():
            value = self.pixels.read(root, *FIRST_LOOK_PROBE, 1, 1)
            if value and all(a - 2 <= v <= b + 2 for v, a, b in zip(value, low, high)):
                self.seen_ns = time.monotonic_ns()
                return
            time.sleep(0.002)

    def stop(self):
        """Ends the watch; returns the CLOCK_MONOTONIC time in ns at which the look was first seen, or None."""
        self.done.set()
        self.thread.join()
        self.pixels.close()
        return self.seen_ns


class Variant:
    """One build's program and bare program, with the environment that all of its launches get.

    `name` is what --toolkits named it: a toolkit ("gtk4"), or a toolkit and a label ("gtk4/cairo") for a second
    variant of one build.
    """

    def __init__(self, name, build, env):
        self.name = name
        self.toolkit = name.split("/", 1)[0]
        self.build = build
        self.program = os.path.join(build, "orvanto-studio")
        self.bare = os.path.join(build, "bench", "bare_webview")
        self.env = env


def build_toolkit(build):
    """The toolkit that a build tree was configured with (ORVANTO_TOOLKIT in its CMake cache)."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("ORVANTO_TOOLKIT:"):
                return line.split("=", 1)[1].strip()
    return "gtk3"  # trees configured before the choice existed


def parse_variants(parser, args):
    """The variants of --toolkits with their --env settings; the builds come from --build TOOLKIT=DIR or DIR."""
    builds = {}
    for item in args.build:
        toolkit, equals, directory = item.partition("=")
        if not equals or toolkit not in ("gtk3", "gtk4"):
            toolkit, directory = "", item
        directory = os.path.abspath(directory)
        builds[toolkit or build_toolkit(directory)] = directory
    names = [name for name in (args.toolkits or "").split(",") if name] or list(builds)
    if len(set(names)) != len(names):
        parser.error("--toolkits names a variant twice")
    env = {name: {} for name in names}
    for setting in args.env:
        target, _, assignment = setting.rpartition(":") if ":" in setting.split("=", 1)[0] else ("", "", setting)
        key, equals, value = assignment.partition("=")
        if not equals or not key:
            parser.error(f"--env wants [VARIANT:]NAME=VALUE: {setting}")
        if target and target not in env:
            parser.error(f"--env names a variant that --toolkits does not: {target}")
        for name in [target] if target else names:
            env[name][key] = value
    variants = []
    for name in names:
        toolkit = name.split("/", 1)[0]
        if toolkit not in builds:
            parser.error(f"no build for {toolkit} (--build {toolkit}=DIR)")
        variants.append(Variant(name, builds[toolkit], env[name]))
    return variants


class Bench:
    def __init__(self, args, display, studio, scratch, variant):
        self.args = args
        self.variant = variant
        self.smaps_prefix = ""  # the variant's name where several are measured
        self.display = display
        self.studio = studio
        self.scratch = scratch
        self.url = f"https://localhost:{args.port}/my-studio/"
        self.spki = spki_hash(args.cert)
        self.counter = 0
        self.renderer_line, self.renderer_env, self.renderer_flags = "", {}, []
        self.frame_sizes = set()

    def environment(self, home, extra=None):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "WAYLAND_", "DBUS_SESSION", "LD_", "WEBKIT_", "ORVANTO_"))}
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": os.path.join(home, ".run"),
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
            "DISPLAY": self.display.name,
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        env.update(self.variant.env)
        env.update(extra or {})
        return env

    def probe_program_renderer(self):
        """Starts the program once and reads the renderer choice that it writes on standard error at start.

        Sets `renderer_line`, and `renderer_env` and `renderer_flags`: what the bare program needs to draw the
        same way (the DMA-BUF variable, the hardware-acceleration policy).
        """
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        run_id = "renderer-probe"
        self.studio.serve(studio_page(run_id, "startup"))
        process = subprocess.Popen([self.variant.program], env=self.environment(home), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        # The toolkit may warn before the program speaks (GTK 4 without a session bus, for one), so the line is
        # looked for among the first lines rather than taken as the first.
        lines, said = [], threading.Event()

        def read():
            for text in process.stderr:
                lines.append(text.strip())
                if "renderer: " in text:
                    said.set()
                    return

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            said.wait(60)
            self.studio.wait_mark(run_id, "load", 60)
        finally:
            stop_session(process)
            reader.join(5)
            process.stderr.close()
            shutil.rmtree(home, ignore_errors=True)
        line = next((text for text in lines if "renderer: " in text), "")
        if not line:
            raise RuntimeError(f"the program did not say which renderer it chose: {lines[:5]!r}")
        self.renderer_line = line.split("renderer: ", 1)[1]
        self.renderer_env = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"} if "DMA-BUF renderer off" in line else {}
        choice = line.split("renderer: ", 1)[1].split(" (", 1)[0]
        self.renderer_flags = (["--hardware-acceleration=never"] if choice.startswith("not accelerated") else
                               ["--hardware-acceleration=always"] if choice.startswith("accelerated") else [])

    def bare_like_program(self):
        """Whether "bare" (drawing as the program chose) is the same as the engine's defaults here."""
        return not self.renderer_env and not self.renderer_flags

    def command(self, subject, home, kind):
        """The command line of one subject.

        "program"; "bare" (the engine's floor, drawing as the program chose), "bare-default" (the engine's own
        defaults), "bare-never" (the non-accelerated policy), "bare-sandbox" (the engine's defaults with its
        bubblewrap sandbox on, as the program runs where it can), "bare-json" and "bare-null" (the plain bridges,
        drawing as the program chose); "chromium".
        """
        bare = [self.variant.bare, f"--url={self.url}", "--size=1440x900", f"--trusted-cert={self.args.cert}",
                "--trusted-host=localhost"]
        like_program = bare + self.renderer_flags
        if subject == "program":
            return [self.variant.program]
        if subject == "bare":
            return like_program
        if subject == "bare-default":
            return bare
        if subject == "bare-never":
            return bare + ["--hardware-acceleration=never"]
        if subject == "bare-sandbox":
            return bare + ["--sandbox=on"]
        if subject == "bare-json":
            return like_program + ["--bridge=json", f"--out-dir={home}"]
        if subject == "bare-null":
            return like_program + ["--bridge=null"]
        if subject == "chromium":
            command = [self.args.chromium, f"--app={self.url}", f"--user-data-dir={os.path.join(home, 'chromium')}",
                       "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync", "--password-store=basic",
                       f"--ignore-certificate-errors-spki-list={self.spki}", "--window-size=1440,900"]
            if os.geteuid() == 0:
                command.append("--no-sandbox")  # the sandbox refuses to run as root
            if kind == "framerate":
                # Without a GPU Chromium offers WebGL only on its software rasteriser, and only when asked to. Naming
                # that rasteriser for ANGLE keeps the page's viewport from staying 0×0, as it did in about half of
                # the launches without it; the test type hides the bar that warns of --no-sandbox, which would take
                # 56 pixels of the canvas.
                command += ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--test-type"]
            return command
        raise ValueError(subject)

    def launch(self, subject, kind, extra_env=None):
        """Starts one subject on a fresh page and home; returns (run id, process, launch ns, home)."""
        self.counter += 1
        run_id = f"{self.counter}-{random.randrange(1 << 30):x}"
        home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        self.studio.serve(studio_page(run_id, kind))
        base = subject.split(":")[0]
        command = self.command(base, home, kind)
        like_program = self.renderer_env if base in ("bare", "bare-json", "bare-null") else {}
        env = self.environment(home, {**like_program, **(extra_env or {})})
        launched = time.monotonic_ns()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        return run_id, process, launched, home

    def startup_run(self, subject, extra_env):
        """One launch: (load ms, paint ms, Pss, Rss, first look ms, process count) or None when the page did not
        report.

        The first look is the time until the window shows the boot page's look, by its pixels, for the program
        only (None for the others).
        """
        watch = FirstLookWatch(self.display.name) if subject == "program" else None
        run_id, process, launched, home = self.launch(subject, "startup", extra_env)
        try:
            load = self.studio.wait_mark(run_id, "load", 60)
            paint = self.studio.wait_mark(run_id, "paint", 30) if load else None
            if load is None or paint is None:
                print(f"  {subject}: the page did not report its {'paint' if load else 'load'}", file=sys.stderr)
                return None
            time.sleep(SETTLE_SECONDS)
            pss, rss = tree_memory(process.pid)
            processes = len(session_pids(process.pid))
            if self.args.smaps:
                keep_smaps(process.pid, os.path.join(self.args.smaps, f"{self.smaps_prefix}{subject}-{run_id}"))
            first_look = None
            if watch is not None:
                seen = watch.stop()
                if seen is None:
                    print(f"  {subject}: the first look was never seen", file=sys.stderr)
                    return None
                first_look = (seen - launched) / 1e6
            return (load[0] - launched) / 1e6, (paint[0] - launched) / 1e6, pss, rss, first_look, processes
        finally:
            if watch is not None:
                watch.stop()
            stop_session(process)
            shutil.rmtree(home, ignore_errors=True)

    def frame_run(self, subject, extra_env, attempts=2):
        """One launch on the 3D office: frames per second over the counted span, or None with a reason printed.

        A launch whose canvas never got a size is tried once more: Chromium's first window on a fresh display
        sometimes keeps a viewport of 0×0 while it goes on calling requestAnimationFrame.
        """
        run_id, process, _, home = self.launch(subject, "framerate", extra_env)
        try:
            done = self.studio.wait_mark(run_id, "frames", (FRAME_WARMUP_MS + FRAME_SPAN_MS) / 1000 + 60)
        finally:
            stop_session(process)
            shutil.rmtree(home, ignore_errors=True)
        result = done[1] if done else {}
        if result.get("width") == 0 and attempts > 1:
            print(f"  {subject}: the canvas had no size; once more", file=sys.stderr)
            return self.frame_run(subject, extra_env, attempts - 1)
        if not result or "error" in result or not result.get("drawn"):
            reason = "no answer" if not result else result.get("error", "the canvas stayed black")
            print(f"  {subject}: frame rate failed: {reason}", file=sys.stderr)
            return None
        self.frame_sizes.add((result["width"], result["height"]))
        return result["frames"] * 1000 / result["ms"]

    def export_run(self, subject):
        """One whole export: payload MB/s, or None with a reason printed."""
        run_id, process, _, home = self.launch(subject, "export")
        try:
            done = self.studio.wait_mark(run_id, "export", 300)
            if done is None or "ms" not in done[1]:
                print(f"  {subject}: export failed: {done[1] if done else 'no answer'}", file=sys.stderr)
                return None
            if subject == "program":
                written = glob.glob(os.path.join(home, "Desktop", "Orvanto Studio", "*", "report.bin"))
            elif subject == "bare-json":
                written = [os.path.join(home, "report.bin")]
            else:
                written = None
            if written is not None and (len(written) != 1 or not holds_export_bytes(written[0])):
                print(f"  {subject}: the report on disk is not the page's {EXPORT_BYTES} bytes", file=sys.stderr)
                return None
            return EXPORT_BYTES / MB / (done[1]["ms"] / 1000)
        finally:
            stop_session(process)
            shutil.rmtree(home, ignore_errors=True)


def alternate(subjects, runs, measure):
    """Runs `measure(subject)` `runs` times per subject, rotating the order; returns {subject: [results]}."""
    results = {subject: [] for subject in subjects}
    for i in range(runs):
        for j in range(len(subjects)):
            subject = subjects[(i + j) % len(subjects)]
            value = measure(subject)
            if value is not None:
                results[subject].append(value)
    return results


# ----------------------------------------------------------------------------------------------------------------
# Native measurements.

def google_benchmark(binary, runs, name_filter=None):
    """{benchmark name: [per-iteration real time in ms, one per repetition]}."""
    command = [binary, "--benchmark_format=json", f"--benchmark_repetitions={runs}"]
    if name_filter:
        command.append(f"--benchmark_filter={name_filter}")
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    results = {}
    for entry in json.loads(output)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        if entry.get("error_occurred"):
            raise RuntimeError(f"{entry['name']}: {entry.get('error_message')}")
        results.setdefault(entry["run_name"], []).append(entry["real_time"] * scale[entry["time_unit"]])
    return results


def time_to_main(binary, clock_library, env):
    """Milliseconds from spawning `binary` until it reaches main() (where the preloaded clock ends it)."""
    with tempfile.NamedTemporaryFile(prefix="main-clock-", delete=False) as f:
        path = f.name
    try:
        run_env = {**env, "LD_PRELOAD": clock_library, "ORVANTO_MAIN_CLOCK_FILE": path}
        launched = time.monotonic_ns()
        subprocess.run([binary], env=run_env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, encoding="ascii") as clock:
            reached = int(clock.read())
        return (reached - launched) / 1e6
    finally:
        os.unlink(path)


def hyperfine_to_main(binaries, clock_library, env, runs, scratch):
    """{subject: [ms]} from hyperfine: each program run until the preloaded clock ends it at main()."""
    if shutil.which("hyperfine") is None:
        return {}
    out = os.path.join(scratch, "hyperfine.json")
    commands = [f"env LD_PRELOAD={clock_library} {binary}" for binary in binaries.values()]
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "3", "--runs", str(runs), "--export-json", out,
                    *commands], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, encoding="utf-8") as f:
        results = json.load(f)["results"]
    return {s: [t * 1000 for t in r["times"]] for s, r in zip(binaries, results)}


def loader_statistics(binary, clock_library, env):
    """The dynamic loader's own account (LD_DEBUG=statistics): startup cycles and relocations."""
    run_env = {**env, "LD_PRELOAD": clock_library, "LD_DEBUG": "statistics"}
    text = subprocess.run([binary], env=run_env, capture_output=True, text=True).stderr
    cycles = re.search(r"total startup time in dynamic loader:\s*(\d+) cycles", text)
    relocations = re.search(r"number of relocations:\s*(\d+)", text)
    return int(cycles.group(1)) if cycles else None, int(relocations.group(1)) if relocations else None


def needed_libraries(binary):
    """The shared libraries that the dynamic loader maps for `binary`, by file name."""
    output = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return {line.split()[0] for line in output.splitlines() if "=>" in line}


def stripped_size(binary, scratch):
    copy = os.path.join(scratch, "stripped")
    subprocess.run(["strip", "-o", copy, binary], check=True)
    size = os.path.getsize(copy)
    os.unlink(copy)
    return size


# ----------------------------------------------------------------------------------------------------------------
# The table.

class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, subject, values, unit, fmt, ratio="", goal="", verdict=""):
        if values:
            cell = fmt.format(statistics.median(values))
            spread = f"{fmt.format(min(values))}–{fmt.format(max(values))}" if len(values) > 1 else ""
            count = str(len(values))
        else:
            cell, spread, count = "failed", "", "0"
        self.rows.append([measure, subject, f"{cell} {unit}".strip(), spread, count, ratio, goal, verdict])

    def note(self, measure, subject, text, ratio="", goal="", verdict=""):
        """A row with one free text in place of median, spread and count."""
        self.rows.append([measure, subject, text, None, None, ratio, goal, verdict])

    def print(self):
        header = ["measure", "subject", "median", "min–max", "n", "ratio", "goal", "result"]
        measured = [row for row in self.rows if row[3] is not None] + [header]
        widths = [max(len(str(row[i])) for row in measured) for i in range(len(header))]
        for i in (0, 1):
            widths[i] = max(len(str(row[i])) for row in self.rows + [header])
        line = "  ".join("-" * w for w in widths)
        print(line)
        print("  ".join(h.ljust(w) for h, w in zip(header, widths)).rstrip())
        print(line)
        previous = None
        for row in self.rows:
            shown = list(row)
            if row[0] == previous:
                shown[0] = ""
            previous = row[0]
            if row[3] is None:  # a note: its text spans median to n; ratio, goal and result as usual
                text = str(row[2])
                span = sum(widths[2:5]) + 4
                cells = [str(shown[0]).ljust(widths[0]), str(shown[1]).ljust(widths[1])]
                if any(row[5:]):
                    cells.append(text.ljust(span))
                    cells += [str(c).ljust(w) for c, w in zip(row[5:], widths[5:])]
                else:
                    cells.append(text)
                print("  ".join(cells).rstrip())
            else:
                print("  ".join(str(c).ljust(w) for c, w in zip(shown, widths)).rstrip())
        print(line)


def median(values):
    return statistics.median(values) if values else float("nan")


def verdict(ok):
    return "PASS" if ok else "MISS"


def ratio_interval(a, b, resamples=4000):
    """A 95 % bootstrap interval of median(a) / median(b): how far the runs let the ratio be trusted.

    The runs of one subject differ by up to a fifth on this kind of machine, so a ratio of medians a few
    per cent off 1 may be noise; the interval tells that apart from a real difference. Seeded, so that one set
    of runs always prints the same interval.
    """
    draw = random.Random(20261217)
    ratios = sorted(median(draw.choices(a, k=len(a))) / median(draw.choices(b, k=len(b)))
                    for _ in range(resamples))
    return ratios[int(0.025 * resamples)], ratios[int(0.975 * resamples) - 1]


def ratio_text(a, b, name, interval=False):
    """The ratio of the medians as a table cell, and the ratio; with `interval`, its 95 % interval as well."""
    if not a or not b:
        return "", None
    r = median(a) / median(b)
    text = f"{r:.2f}× {name}"
    if interval and len(a) > 1 and len(b) > 1:
        low, high = ratio_interval(a, b)
        text += f" (95 %: {low:.2f}–{high:.2f})"
    return text, r


# ----------------------------------------------------------------------------------------------------------------
# Variants side by side.

def reference_variant(variants):
    """The variant that the others are held against: plain GTK 3 where it is measured, else the first."""
    return next((v for v in variants if v.name == "gtk3"), variants[0])


def ratio_of_ratios(a, b, c, d, resamples=4000):
    """(median(a) / median(b)) / (median(c) / median(d)) with its 95 % bootstrap interval: how one variant's
    program stands to its bare program, against how the reference's does."""
    r = median(a) / median(b) / (median(c) / median(d))
    draw = random.Random(20261218)
    pick = lambda values: median(draw.choices(values, k=len(values)))
    ratios = sorted(pick(a) / pick(b) / (pick(c) / pick(d)) for _ in range(resamples))
    return r, ratios[int(0.025 * resamples)], ratios[int(0.975 * resamples) - 1]


def compare_variants(args, variants):
    """Start-up, memory, process count and frame rate of the program and the bare program of every variant, all
    alternating in the same rounds; returns the table.

    Each variant's program is held against its own bare program with the goals of the shipped build; the other
    variants' ratios are also held against the reference's (plain GTK 3), and their bare programs against its bare
    program, which shows where the toolkit itself gains or loses.
    """
    table = Table()
    reference = reference_variant(variants)
    with bench_session(args) as (display, studio, scratch):
        benches = {v.name: Bench(args, display, studio, scratch, v) for v in variants}
        for v in variants:
            benches[v.name].smaps_prefix = v.name.replace("/", "_") + "-"
        for v in variants:
            if v.env:
                table.note("environment", v.name, " ".join(f"{k}={value}" for k, value in v.env.items()))
        for v in variants:
            benches[v.name].probe_program_renderer()
            table.note("renderer chosen", f"{v.name}: orvanto-studio", benches[v.name].renderer_line)

        # "bare" draws as the program chose; "bare-default" is added where that is not the engine's default.
        kinds = {v.name: ["program", "bare", "bare-sandbox"] + ([] if benches[v.name].bare_like_program()
                                                                else ["bare-default"]) for v in variants}
        names = {"program": "orvanto-studio", "bare": "bare WebKitGTK", "bare-sandbox": "bare, engine sandbox on",
                 "bare-default": "bare, engine defaults"}
        subjects = [(v.name, kind) for v in variants for kind in kinds[v.name]]
        print(f"start-up and memory: {args.runs} launches each of {len(subjects)} subjects ...", file=sys.stderr)
        runs = alternate(subjects, args.runs, lambda s: benches[s[0]].startup_run(s[1], None))
        column = lambda subject, i: [r[i] for r in runs[subject] if r[i] is not None]
        ref = reference.name

        def against_reference(label, v, program, bare, ref_program, ref_bare, goal_text):
            """A row holding a variant's program-to-bare ratio against the reference's (the ratio of the two
            ratios, which is at most 1 where the variant's program adds no more to its bare program)."""
            if v is reference or not (program and bare and ref_program and ref_bare):
                return
            r, low, high = ratio_of_ratios(program, bare, ref_program, ref_bare)
            table.note(label, f"{v.name} against {ref}",
                       f"{median(program) / median(bare):.2f}× against {median(ref_program) / median(ref_bare):.2f}×",
                       f"{r:.2f}× (95 %: {low:.2f}–{high:.2f})", goal_text, verdict(r <= 1.0))

        def bare_rows(label, v, values_of, unit, fmt):
            """The variant's bare programs: each against its own bare, the bare against the reference's."""
            for kind in kinds[v.name][1:]:
                if kind == "bare" and v is not reference:
                    text, _ = ratio_text(values_of(v.name, "bare"), values_of(ref, "bare"), f"{ref} bare",
                                         interval=True)
                elif kind == "bare":
                    text = ""
                else:
                    text, _ = ratio_text(values_of(v.name, kind), values_of(v.name, "bare"), "bare")
                table.add(label, f"{v.name}: {names[kind]}", values_of(v.name, kind), unit, fmt, text)

        ms = lambda index: (lambda name, kind: column((name, kind), index))
        for index, label in ((0, "start-up to load event"), (1, "start-up to first paint")):
            for v in variants:
                values = ms(index)
                text, r = ratio_text(values(v.name, "program"), values(v.name, "bare"), "bare", interval=True)
                goal, ok = ("≤ 1.05× bare", r is not None and r <= 1.05) if v is reference else (f"as {ref}", None)
                table.add(label, f"{v.name}: orvanto-studio", values(v.name, "program"), "ms", "{:.0f}", text, goal,
                          verdict(ok) if ok is not None else "")
                against_reference(label, v, values(v.name, "program"), values(v.name, "bare"),
                                  values(ref, "program"), values(ref, "bare"), f"≤ {ref}'s ratio")
                bare_rows(label, v, values, "ms", "{:.0f}")

        label = "start-up to first look"
        for v in variants:
            look, paint = column((v.name, "program"), 4), column((v.name, "bare"), 1)
            text, r = ratio_text(look, paint, "bare first paint", interval=True)
            goal, ok = (("≤ 0.5× bare first paint", r is not None and r <= 0.5) if v is reference
                        else (f"as {ref}", None))
            table.add(label, f"{v.name}: orvanto-studio", look, "ms", "{:.0f}", text, goal,
                      verdict(ok) if ok is not None else "")
            against_reference(label, v, look, paint, column((ref, "program"), 4), column((ref, "bare"), 1),
                              f"≤ {ref}'s ratio")

        mib = lambda name, kind: [value / 2**20 for value in column((name, kind), 2)]
        label = "memory, whole tree (Pss)"
        for v in variants:
            text, r = ratio_text(mib(v.name, "program"), mib(v.name, "bare"), "bare", interval=True)
            table.add(label, f"{v.name}: orvanto-studio", mib(v.name, "program"), "MiB", "{:.1f}", text,
                      "≤ 1.03× bare", verdict(r is not None and r <= 1.03))
            bare_rows(label, v, mib, "MiB", "{:.1f}")

        for v in variants:
            for kind in kinds[v.name]:
                table.add("processes in the tree", f"{v.name}: {names[kind]}", column((v.name, kind), 5), "",
                          "{:.0f}")

        # The frame rate of the 3D office against the engine's defaults, as the shipped build's goal has it.
        if args.frame_runs:
            fps_kinds = {v.name: ["program", "bare-default"] + ([] if benches[v.name].bare_like_program()
                                                                  else ["bare"]) for v in variants}
            fps_subjects = [(v.name, kind) for v in variants for kind in fps_kinds[v.name]]
            seconds = (FRAME_WARMUP_MS + FRAME_SPAN_MS) / 1000
            print(f"frame rate: {args.frame_runs} runs each of {len(fps_subjects)} subjects, {seconds:.0f} s a run ...",
                  file=sys.stderr)
            fps = alternate(fps_subjects, args.frame_runs, lambda s: benches[s[0]].frame_run(s[1], None))
            label = "frame rate, 3D office"
            for v in variants:
                program, base = fps[(v.name, "program")], fps[(v.name, "bare-default")]
                text, r = ratio_text(program, base, "bare defaults", interval=True)
                table.add(label, f"{v.name}: orvanto-studio", program, "fps", "{:.2f}", text,
                          "≥ 0.97× bare defaults", verdict(r is not None and r >= 0.97))
                if v is not reference:
                    text, _ = ratio_text(program, fps[(ref, "program")], f"{ref} program", interval=True)
                    table.note(label, f"{v.name} against {ref}", "program", text)
                text = ("" if v is reference else
                        ratio_text(base, fps[(ref, "bare-default")], f"{ref} bare defaults", interval=True)[0])
                table.add(label, f"{v.name}: bare, engine defaults", base, "fps", "{:.2f}", text)
                if "bare" in fps_kinds[v.name]:
                    text, _ = ratio_text(fps[(v.name, "bare")], base, "bare defaults")
                    table.add(label, f"{v.name}: bare WebKitGTK", fps[(v.name, "bare")], "fps", "{:.2f}", text)
            sizes = sorted({f"{w}×{h}" for bench in benches.values() for w, h in bench.frame_sizes})
            table.note(label, "", f"canvas {', '.join(sizes)}; {FRAME_WARMUP_MS / 1000:.0f} s warm-up, then "
                                  f"{FRAME_SPAN_MS / 1000:.0f} s counted")
    return table


# ----------------------------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", action="append", required=True, metavar="[TOOLKIT=]DIR",
                        help="a Release tree; the toolkit is read from its cache unless named")
    parser.add_argument("--toolkits", metavar="LIST",
                        help="the variants to measure side by side, e.g. gtk3,gtk4 or gtk4,gtk4/cairo; "
                             "default: the one build")
    parser.add_argument("--env", action="append", default=[], metavar="[VARIANT:]NAME=VALUE",
                        help="environment for every launch of one variant (of all without VARIANT)")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--no-renderer", action="store_true", help="skip the renderer comparison rows")
    parser.add_argument("--frame-runs", type=int, default=8, help="frame-rate runs per subject; 0 skips the row")
    parser.add_argument("--export-only", action="store_true",
                        help="only the export rows: the whole export, the native handler and argument reading")
    parser.add_argument("--memory-only", action="store_true",
                        help="only start-up and memory of the program, the bare program and the bare program with "
                             "the sandbox")
    parser.add_argument("--smaps", metavar="DIR",
                        help="keep /proc/PID/smaps of every process of each start-up run in DIR")
    args = parser.parse_args()
    if args.memory_only:
        args.no_renderer = True
        args.frame_runs = 0
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    if args.frame_runs and args.frame_runs < 3:
        parser.error("--frame-runs must be 0 or at least 3")
    variants = parse_variants(parser, args)
    if len(variants) > 1 and args.export_only:
        parser.error("--export-only measures one build: name one toolkit")
    if len(variants) > 1:
        print_table(args, compare_variants(args, variants))
        return
    variant = variants[0]
    args.build, args.program, args.bare = variant.build, variant.program, variant.bare
    clock_library = os.path.join(args.build, "bench", "libbench_main_clock.so")

    table = Table()
    with bench_session(args) as (display, studio, scratch):
        bench = Bench(args, display, studio, scratch, variant)
        n = args.runs
        if variant.env:
            table.note("environment", variant.name, " ".join(f"{k}={v}" for k, v in variant.env.items()))

        # The renderer that the program chooses on this machine; "bare" draws the same way, so that the start-up
        # and memory goals compare like with like.
        bench.probe_program_renderer()
        same = bench.bare_like_program()
        table.note("renderer chosen", "orvanto-studio", bench.renderer_line)

        if not args.export_only:
            # Start-up and memory: one launch gives the load mark, the paint mark and the tree's memory.
            print(f"start-up and memory: {n} launches each ...", file=sys.stderr)
            dmabuf_off = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
            extra_env = {"bare-default:nodmabuf": dmabuf_off}
            browser = [] if args.memory_only else ["chromium"]
            subjects = ["program", "bare", *browser, "bare-sandbox"] + ([] if same else ["bare-default"])
            if not args.no_renderer:
                subjects += ["bare-default:nodmabuf", "bare-never"]
            runs = alternate(subjects, n, lambda s: bench.startup_run(s, extra_env.get(s)))
            if same:
                runs["bare-default"] = runs["bare"]
            column = lambda subject, i: [r[i] for r in runs[subject]]
            names = {"program": "orvanto-studio",
                     "bare": "bare WebKitGTK (engine defaults)" if same else "bare WebKitGTK (drawing as the program)",
                     "chromium": "Chromium --app", "bare-default": "bare WebKitGTK (engine defaults)",
                     "bare-default:nodmabuf": "bare, WEBKIT_DISABLE_DMABUF_RENDERER=1",
                     "bare-never": "bare, hardware acceleration NEVER",
                     "bare-sandbox": "bare, engine sandbox on"}
            shown = ["bare", *browser, "bare-sandbox"] + ([] if same else ["bare-default"])

            for index, label in ((0, "start-up to load event"), (1, "start-up to first paint")):
                text, r = ratio_text(column("program", index), column("bare", index), "bare", interval=True)
                table.add(label, names["program"], column("program", index), "ms", "{:.0f}", text, "≤ 1.05× bare",
                          verdict(r is not None and r <= 1.05))
                for s in shown:
                    text, _ = ratio_text(column(s, index), column("bare", index), "bare") if s != "bare" else ("", None)
                    table.add(label, names[s], column(s, index), "ms", "{:.0f}", text)

            # The window's first look against the bare program's first painted frame.
            text, r = ratio_text(column("program", 4), column("bare", 1), "bare first paint", interval=True)
            table.add("start-up to first look", names["program"], column("program", 4), "ms", "{:.0f}", text,
                      "≤ 0.5× bare first paint", verdict(r is not None and r <= 0.5))

            pss = {s: [v / 2**20 for v in column(s, 2)] for s in runs}
            rss = {s: [v / 2**20 for v in column(s, 3)] for s in runs}
            text, r_bare = ratio_text(pss["program"], pss["bare"], "bare", interval=True)
            text_c, r_chromium = (ratio_text(pss["program"], pss["chromium"], "Chromium") if browser
                                  else ("", None))
            table.add("memory, whole tree (Pss)", names["program"], pss["program"], "MiB", "{:.1f}", text,
                      "≤ 1.03× bare", verdict(r_bare is not None and r_bare <= 1.03))
            if browser:
                table.note("memory, whole tree (Pss)", "", "", text_c, "≤ 0.60× Chromium",
                           verdict(r_chromium is not None and r_chromium <= 0.60))
            for s in shown:
                text, _ = ratio_text(pss[s], pss["bare"], "bare") if s != "bare" else ("", None)
                table.add("memory, whole tree (Pss)", names[s], pss[s], "MiB", "{:.1f}", text)
            for s in ["program"] + shown:
                text, _ = ratio_text(rss[s], rss["bare"], "bare") if s != "bare" else ("", None)
                table.add("memory, whole tree (Rss)", names[s], rss[s], "MiB", "{:.1f}", text)
            for s in ["program"] + shown:
                table.add("processes in the tree", names[s], column(s, 5), "", "{:.0f}")

            # The renderer: the engine's defaults beside its cheaper choices on this machine.
            if not args.no_renderer:
                for index, label in ((0, "renderer: load event"), (1, "renderer: first paint"), (2, "renderer: Pss")):
                    unit, fmt, scale = ("MiB", "{:.1f}", 2**-20) if index == 2 else ("ms", "{:.0f}", 1)
                    base = [v * scale for v in column("bare-default", index)]
                    table.add(label, "bare, engine defaults", base, unit, fmt)
                    for s in ("bare-default:nodmabuf", "bare-never"):
                        values = [v * scale for v in column(s, index)]
                        text, _ = ratio_text(values, base, "defaults")
                        table.add(label, names[s], values, unit, fmt, text)

            # Frame rate of the heavy 3D office, the figure that wins when it pulls against start-up or memory.
            if args.frame_runs:
                fps_subjects = ["program", "bare-default", "bare-default:nodmabuf", "chromium", "bare-sandbox"]
                fps_subjects += ([] if same else ["bare"]) + ([] if args.no_renderer else ["bare-never"])
                seconds = (FRAME_WARMUP_MS + FRAME_SPAN_MS) / 1000
                print(f"frame rate: {args.frame_runs} runs each, {seconds:.0f} s a run ...", file=sys.stderr)
                fps = alternate(fps_subjects, args.frame_runs, lambda s: bench.frame_run(s, extra_env.get(s)))
                label = "frame rate, 3D office"
                text, r = ratio_text(fps["program"], fps["bare-default"], "bare defaults", interval=True)
                table.add(label, names["program"], fps["program"], "fps", "{:.2f}", text, "≥ 0.97× bare defaults",
                          verdict(r is not None and r >= 0.97))
                for s in fps_subjects[1:]:
                    text, _ = (ratio_text(fps[s], fps["bare-default"], "bare defaults") if s != "bare-default"
                               else ("", None))
                    table.add(label, names[s], fps[s], "fps", "{:.2f}", text)
                sizes = sorted({f"{w}×{h}" for w, h in bench.frame_sizes})
                table.note(label, "", f"canvas {', '.join(sizes)}; {FRAME_WARMUP_MS / 1000:.0f} s warm-up, then "
                                      f"{FRAME_SPAN_MS / 1000:.0f} s counted")

        if not args.memory_only:
            # The whole export through each bridge.
            print(f"export: {n} runs each ...", file=sys.stderr)
            exports = alternate(["program", "bare-json", "bare-null"], n, bench.export_run)
            text, r = ratio_text(exports["program"], exports["bare-json"], "JSON+simdjson", interval=True)
            table.add("export 64 MiB, payload", "orvanto-studio (bridge, Base64)", exports["program"], "MB/s", "{:.1f}",
                      text, "≥ 1.6× JSON+simdjson", verdict(r is not None and r >= 1.6))
            table.add("export 64 MiB, payload", "bare, JSON string + simdjson", exports["bare-json"], "MB/s", "{:.1f}")
            text, _ = ratio_text(exports["program"], exports["bare-null"], "null bridge")
            table.add("export 64 MiB, payload", "bare, JSON string to a null handler", exports["bare-null"], "MB/s",
                      "{:.1f}", "")
            table.rows[-1][5] = f"program: {text}" if text else ""

            # The native handler per full piece (Google Benchmark).
            print("native handler and manifest (Google Benchmark) ...", file=sys.stderr)
            pieces = google_benchmark(os.path.join(args.build, "bench", "bench_export_handler"), n)
            label = "native handler, one 262144-byte piece"
            base64_times = pieces.get("BM_HandlerBase64", [])
            text, _ = ratio_text(base64_times, pieces.get("BM_PlainWrite", []), "write()")
            table.add(label, "handler, Base64 bytes (the bridge's path)", base64_times, "ms", "{:.3f}", text,
                      "≤ 2 ms", verdict(bool(base64_times) and median(base64_times) <= 2.0))
            # The page sends every well-formed byte array as Base64; only forged requests take this path.
            array_times = pieces.get("BM_HandlerJsonArray", [])
            text, _ = ratio_text(array_times, pieces.get("BM_PlainWrite", []), "write()")
            table.add(label, "handler, JSON array bytes (forged calls only)", array_times, "ms", "{:.3f}", text)
            table.add(label, "decoding only, JSON array", pieces.get("BM_DecodeJsonArray", []), "ms", "{:.3f}")
            table.add(label, "plain write() of the bytes", pieces.get("BM_PlainWrite", []), "ms", "{:.3f}")

            # Argument reading time per MB: flat from 100 KB to the longest text that is read.
            reading = google_benchmark(os.path.join(args.build, "bench", "bench_args"), n)
            for name, what in (("BM_RepeatedArrayKeys", "`bytes` repeated, arrays"),
                               ("BM_RepeatedKeysBesideBinary", "`bytes` repeated, beside binary bytes"),
                               ("BM_RepeatedBase64Keys", "`bytes` repeated, Base64 (former builds)"),
                               ("BM_OneLongArray", "one long array")):
                for size in ("100000", "1114112"):
                    if f"{name}/{size}" not in reading:
                        continue  # a benchmark of another build
                    times = reading.get(f"{name}/{size}", [])
                    table.add("argument reading, per MB", f"{what}, {int(size) // 1000} KB",
                              [ms * 1e6 / int(size) for ms in times], "ms/MB", "{:.2f}")

            if not args.export_only:
                manifest = google_benchmark(os.path.join(args.build, "bench", "bench_manifest"), n)
                table.add("manifest build", "build_application_manifest",
                          [ms * 1000 for ms in manifest.get("BM_BuildApplicationManifest", [])], "µs", "{:.1f}")

                # Binary size.
                for name, binary in (("orvanto-studio", args.program), ("bare_webview", args.bare)):
                    unstripped = os.path.getsize(binary)
                    stripped = stripped_size(binary, scratch)
                    table.note("binary size", name,
                               f"{unstripped / 1024:.0f} KiB unstripped, {stripped / 1024:.0f} KiB stripped")

                # Time before main().
                print(f"time before main(): {3 * n} runs each ...", file=sys.stderr)
                env = bench.environment(tempfile.mkdtemp(prefix="home-", dir=scratch))
                binaries = {"program": args.program, "bare": args.bare}
                before_main = alternate(list(binaries), 3 * n, lambda s: time_to_main(binaries[s], clock_library, env))
                added = median(before_main["program"]) - median(before_main["bare"])
                main_names = {"program": "orvanto-studio", "bare": "bare_webview"}
                table.add("time to main()", main_names["program"], before_main["program"], "ms", "{:.2f}",
                          f"{added:+.2f} ms vs bare", "≤ +5 ms", verdict(added <= 5.0))
                table.add("time to main()", main_names["bare"], before_main["bare"], "ms", "{:.2f}")
                hyperfine = hyperfine_to_main(binaries, clock_library, env, 3 * n, scratch)
                for s in binaries:
                    table.add("time to main(), hyperfine", main_names[s], hyperfine.get(s, []), "ms", "{:.2f}",
                              "not alternating: cross-check")
                for s, binary in binaries.items():
                    stats = [loader_statistics(binary, clock_library, env) for _ in range(n)]
                    cycles = [c for c, _ in stats if c is not None]
                    relocations = [r for _, r in stats if r is not None]
                    text = (f"{median(cycles) / 1e6:.1f} M cycles, {int(median(relocations))} relocations"
                            if cycles and relocations else "no statistics")
                    table.note("loader (LD_DEBUG=statistics)", main_names[s], text)
                extra = sorted(needed_libraries(args.program) - needed_libraries(args.bare))
                table.note("libraries beyond the bare", main_names["program"], ", ".join(extra) if extra else "none")
    print_table(args, table)


@contextlib.contextmanager
def bench_session(args):
    """The virtual display and the bench studio with a fresh certificate; yields (display, studio, scratch)."""
    scratch = tempfile.mkdtemp(prefix="orvanto-bench-")
    key = os.path.join(os.path.dirname(args.cert), "key.pem")
    make_certificate(args.cert, key)
    display = Display()
    studio = Studio(args.port, args.cert, key)
    try:
        yield display, studio, scratch
    finally:
        studio.stop()
        display.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def print_table(args, table):
    print()
    print(f"Orvanto Studio bench: {args.runs} runs per subject, alternating; {os.cpu_count()} CPUs, "
          f"load average {os.getloadavg()[0]:.2f}")
    table.print()


if __name__ == "__main__":
    main()
