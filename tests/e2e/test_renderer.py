"""The renderer choice end to end: the start-up line, and the DMA-BUF switch that reaches the engine only.

The engine reads WEBKIT_DISABLE_DMABUF_RENDERER once, when its first web view is created; the program sets it
for that moment only. These tests start a real program, let the page save and open a report (which starts the
system opener), and look at the opener's environment and at the engine's web process.
"""

import glob
import os
import shutil
import subprocess
import time
import unittest

from harness import BINARY, CONFIG, SANDBOX_OFF_LINE, StudioTestCase, html, wait_until, web_processes

VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"
# The engine's development files for each toolkit the program builds with.
ENGINE_MODULES = {"gtk3": "webkit2gtk-4.1", "gtk4": "webkitgtk-6.0"}


def build_toolkit():
    """The toolkit that the build under test was configured with (ORVANTO_TOOLKIT in its CMake cache)."""
    try:
        with open(os.path.join(CONFIG["build_dir"], "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith("ORVANTO_TOOLKIT:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "gtk3"  # builds older than the choice had only GTK 3


def engine_version():
    """The (major, minor) version of the WebKitGTK that the program is built with, from its development files;
    (0, 0) when unknown."""
    module = ENGINE_MODULES.get(build_toolkit())
    if module is None:
        return (0, 0)
    found = subprocess.run(["pkg-config", "--modversion", module], capture_output=True, text=True)
    try:
        return tuple(int(part) for part in found.stdout.strip().split(".")[:2])
    except ValueError:
        return (0, 0)


# Up to WebKitGTK 2.50 (Debian 12) only the DMA-BUF renderer puts shared memory into the web process where no
# render node exists; 2.54 (Debian 13) paints into shared memory with it off as well, so there the web process
# cannot show whether the engine read the variable.
SHARED_MEMORY_SHOWS_THE_RENDERER = (2, 0) <= engine_version() <= (2, 50)

# Saves a one-file report and opens its folder, then reports the outcome.
OPEN_PAGE = """
<script>
(async () => {
  const bridge = window.__ORVANTO_BRIDGE__, id = '00112233445566', title = 'renderer';
  const steps = [];
  for (const [command, args] of [['begin_report_export', {id, title}],
                                 ['write_report_piece', {id, file: 'a.txt', bytes: [104, 105], first: true}],
                                 ['finish_report_export', {id, cancel: false}],
                                 ['open_report_export', {id, title}]]) {
    try { steps.push({ok: await bridge.invoke(command, args)}); } catch (error) { steps.push({error: String(error)}); }
  }
  await report(steps);
})();
</script>
"""


def shared_memory_in_web_process(leader):
    """Whether the engine's web process holds the shared-memory buffers of its DMA-BUF renderer (the form it takes
    where no render node can give real DMA-BUFs); None when no web process was found."""
    for pid in web_processes(leader):
        try:
            targets = [os.readlink(fd) for fd in glob.glob(f"/proc/{pid}/fd/*")]
        except OSError:
            continue
        return any("WebKitSharedMemory" in target for target in targets)
    return None


class Renderer(StudioTestCase):
    def setUp(self):
        super().setUp()
        self.env_log = os.path.join(self.home, "opener.env")

    def open_a_report(self, env=None, binary=BINARY, arguments=()):
        """Starts the program, lets the page save and open a report; returns (program, opener environment)."""
        self.studio.page("/my-studio/", html(OPEN_PAGE))
        env = {"ORVANTO_OPENER_ENV_LOG": self.env_log, **(env or {})}
        program = self.launch(arguments=arguments, binary=binary, env=env)
        steps = self.studio.wait_reports(1, timeout=60)[0]
        self.assertEqual(steps, [{"ok": True}, {"ok": None}, {"ok": None}, {"ok": None}])
        self.assertTrue(wait_until(lambda: os.path.exists(self.env_log), timeout=10), "the opener did not run")
        with open(self.env_log, encoding="utf-8") as log:
            opener_env = dict(line.split("=", 1) for line in log.read().splitlines() if "=" in line)
        return program, opener_env

    def test_software_override_is_announced_once_and_stays_with_the_engine(self):
        program, opener_env = self.open_a_report(env={"ORVANTO_STUDIO_RENDERER": "software"})
        self.assertNotIn(VARIABLE, opener_env)
        self.assertEqual(opener_env.get("ORVANTO_STUDIO_RENDERER"), "software", "the user's own variable is passed on")
        self.assertEqual(self.start_up_lines_of(program),
                         ["orvanto-studio: renderer: not accelerated, DMA-BUF renderer off "
                          "(ORVANTO_STUDIO_RENDERER=software: the GPU is left alone)"])

    def test_unknown_override_is_reported_and_counts_as_auto(self):
        program, _ = self.open_a_report(env={"ORVANTO_STUDIO_RENDERER": "fastest"})
        lines = self.start_up_lines_of(program)
        self.assertEqual(lines[0], "orvanto-studio: ORVANTO_STUDIO_RENDERER=fastest is not one of auto, gpu, "
                                   "software; choosing automatically")
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[1].startswith("orvanto-studio: renderer: engine default"), lines)

    def test_users_own_engine_variable_is_left_alone(self):
        _, opener_env = self.open_a_report(env={"ORVANTO_STUDIO_RENDERER": "software", VARIABLE: "1"})
        self.assertEqual(opener_env.get(VARIABLE), "1")

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"), "needs root to stage the NVIDIA driver")
    def test_nvidia_workaround_reaches_the_engine_but_not_the_opener(self):
        # In a mount namespace of its own the program sees /sys/module/nvidia_drm, as on a machine with the
        # proprietary driver loaded, and nothing else changes.
        stage = 'mount -t tmpfs tmpfs /sys/module && mkdir /sys/module/nvidia_drm && exec "$0"'
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /sys/module"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"cannot mount in a new namespace: {probe.stderr.decode().strip()}")
        program, opener_env = self.open_a_report(binary="unshare", arguments=["-m", "sh", "-c", stage, BINARY])
        self.assertNotIn(VARIABLE, opener_env)
        if not glob.glob("/dev/dri/renderD*") and SHARED_MEMORY_SHOWS_THE_RENDERER:
            # Without a render node the DMA-BUF renderer hands its frames over in shared memory; turned off, the
            # web process holds none. Its absence shows that the engine read the variable before it was removed.
            time.sleep(1)
            self.assertIs(shared_memory_in_web_process(program.process.pid), False)
        self.assertEqual(self.start_up_lines_of(program),
                         ["orvanto-studio: renderer: engine default, DMA-BUF renderer off (the proprietary NVIDIA "
                          "driver is loaded, on which the engine's DMA-BUF renderer leaves the window blank)"])

    @unittest.skipIf(glob.glob("/dev/dri/renderD*"), "the shared-memory form shows only without a render node")
    def test_without_a_render_node_the_engine_keeps_its_dmabuf_renderer(self):
        # The counterpart of the check above: the same observation does show the renderer when it is on.
        program, opener_env = self.open_a_report()
        self.assertNotIn(VARIABLE, opener_env)
        self.assertTrue(wait_until(lambda: shared_memory_in_web_process(program.process.pid), timeout=10))
        self.assertEqual(self.start_up_lines_of(program),
                         ["orvanto-studio: renderer: engine default (no GPU render node: the engine's default draws "
                          "WebGL with a software rasteriser, faster than its non-accelerated policy)"])

    def start_up_lines_of(self, program):
        """The program's own lines on standard error, after it has been stopped, but for the sandbox's, which
        depends on the machine."""
        program.process.terminate()
        _, _, err = program.wait(timeout=30)
        return [line for line in err.splitlines()
                if line.startswith("orvanto-studio: ") and not line.startswith(SANDBOX_OFF_LINE)]


if __name__ == "__main__":
    unittest.main()
