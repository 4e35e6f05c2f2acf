"""Faults end to end: full and read-only disks, a program killed in the middle of an export, many calls at once,
and descriptors or child processes that a long run must not leak."""

import os
import re
import signal
import subprocess
import unittest

from harness import GATE_JS, StudioTestCase, child_processes, html, open_descriptors, wait_until, web_processes

# Shared by the pages below: attempt() turns a call's outcome into {ok} or {error}.
ATTEMPT_JS = """
<script>
const bridge = window.__ORVANTO_BRIDGE__;
const attempt = (command, args) => bridge.invoke(command, args).then((ok) => ({ok}), (error) => ({error}));
// The bytes of one piece: a pattern that differs for every seed, so a piece out of place shows.
const pattern = (length, seed) => Array.from({length}, (_, i) => (i * 7 + seed * 31) % 256);
</script>
"""

PIECE = 262144
NOT_STARTED = "Сохранение результата ещё не началось"


def pattern(length, seed):
    """The bytes that the pages' pattern(length, seed) gives."""
    return bytes((i * 7 + seed * 31) % 256 for i in range(length))


def page(script):
    return html(GATE_JS + ATTEMPT_JS + script)


# Fills a 1 MiB file system with pieces of one file until a piece fails, then shows that the export is still
# pending, cancels it and saves a small export in the space that the cancel gave back.
DISK_FULL_PAGE = page("""
<script>
(async () => {
  const id = 'f0f0f0f0f0f0', title = 'Полный диск';
  const begin = await attempt('begin_report_export', {id, title});
  const small = await attempt('write_report_piece', {id, file: 'small.txt', bytes: [104, 105], first: true});
  const pieces = [];
  for (let n = 0; n < 8; n++) {
    pieces.push(await attempt('write_report_piece', {id, file: 'big.bin', bytes: pattern(262144, n), first: n === 0}));
    if ('error' in pieces[n]) break;
  }
  const empty = await attempt('write_report_piece', {id, file: 'empty.txt', bytes: [], first: true});
  const missing = await attempt('write_report_piece', {id, file: 'never.txt', bytes: [1], first: false});
  await report({begin, small, pieces, empty, missing});
  await gate('cancel');
  const cancel = await attempt('finish_report_export', {id, cancel: true});
  const again = await attempt('write_report_piece', {id, file: 'small.txt', bytes: [1], first: false});
  await report({cancel, again});
  await gate('retry');
  const retry = [
    await attempt('begin_report_export', {id, title}),
    await attempt('write_report_piece', {id, file: 'small.txt', bytes: [104, 105], first: true}),
    await attempt('finish_report_export', {id, cancel: false}),
  ];
  await report({retry});
})();
</script>
""")

REFUSED_START_PAGE = page("""
<script>
(async () => {
  const id = 'e0e0e0e0e0e0';
  await report([
    await attempt('begin_report_export', {id, title: 'Отказ'}),
    await attempt('write_report_piece', {id, file: 'a.txt', bytes: [1], first: true}),
  ]);
})();
</script>
""")

# Writes one 64 KiB piece after another, slowly, and reports each one; the test kills the program meanwhile.
SLOW_EXPORT_PAGE = page("""
<script>
(async () => {
  const id = 'd0d0d0d0d0d0';
  await report({begin: await attempt('begin_report_export', {id, title: 'Прерванный'})});
  for (let n = 0; n < 400; n++) {
    const written = await attempt('write_report_piece',
                                  {id, file: 'slow.bin', bytes: pattern(65536, n), first: n === 0});
    await report({piece: n, ...written});
    await new Promise((done) => setTimeout(done, 100));
  }
})();
</script>
""")

# The next run: the same identifier and title start afresh and can be saved.
RESTARTED_EXPORT_PAGE = page("""
<script>
(async () => {
  const id = 'd0d0d0d0d0d0';
  await report({begin: await attempt('begin_report_export', {id, title: 'Прерванный'})});
  await gate('finish');
  await report({
    piece: await attempt('write_report_piece', {id, file: 'fresh.bin', bytes: pattern(1000, 9), first: true}),
    finish: await attempt('finish_report_export', {id, cancel: false}),
  });
})();
</script>
""")

# Starts an export and writes its first piece, then waits; the test kills the page's process meanwhile.
EXPORT_BEFORE_CRASH_PAGE = page("""
<script>
(async () => {
  const id = 'c0c0c0c0c0c0';
  await report({
    begin: await attempt('begin_report_export', {id, title: 'Сбой'}),
    piece: await attempt('write_report_piece', {id, file: 'a.txt', bytes: [1, 2], first: true}),
  });
})();
</script>
""")

# The page as it comes back after the crash: the same report, from the start.
EXPORT_AFTER_CRASH_PAGE = page("""
<script>
(async () => {
  const id = 'c0c0c0c0c0c0';
  await report({
    begin: await attempt('begin_report_export', {id, title: 'Сбой'}),
    piece: await attempt('write_report_piece', {id, file: 'a.txt', bytes: [3], first: true}),
    finish: await attempt('finish_report_export', {id, cancel: false}),
  });
})();
</script>
""")

DOCUMENTS = 5
FILES = 3
PIECES = 4
CONCURRENT_PIECE = 65536

# The studio page and its frames at the same address each run an export of their own. They all wait at one gate
# and then issue every piece of every file at once, without waiting for an answer in between.
CONCURRENT_PAGE = page("""
<script>
(async () => {
  const frame = Number(new URLSearchParams(location.search).get('frame') || '0');
  if (frame === 0) {
    for (let n = 1; n < DOCUMENTS; n++) {
      const child = document.createElement('iframe');
      child.src = '/my-studio/?frame=' + n;
      document.documentElement.appendChild(child);
    }
  }
  const id = 'c0c0c0c0c0c' + frame;
  const begin = await attempt('begin_report_export', {id, title: 'Одновременно ' + frame});
  await report({frame, ready: true});
  await gate('go');
  const calls = [];
  for (let piece = 0; piece < PIECES; piece++) {
    for (let file = 0; file < FILES; file++) {
      const seed = frame * 100 + file * 10 + piece;
      calls.push(attempt('write_report_piece', {id, file: 'part-' + file + '.bin', bytes: pattern(PIECE_SIZE, seed),
                                                first: piece === 0}));
    }
  }
  const pieces = await Promise.all(calls);
  const finish = await attempt('finish_report_export', {id, cancel: false});
  const again = await attempt('begin_report_export', {id, title: 'Одновременно ' + frame});
  await report({frame, begin, pieces, finish, again});
})();
</script>
""".replace("DOCUMENTS", str(DOCUMENTS)).replace("PIECES", str(PIECES)).replace("FILES", str(FILES))
                       .replace("PIECE_SIZE", str(CONCURRENT_PIECE)))


def export_loop_page(total, checkpoints, files=20, pieces=3, piece_size=700, open_every=10, cancel_every=10):
    """A studio page that runs `total` exports of `files` files in `pieces` pieces each, one export after another.

    Every `cancel_every`-th export is cancelled instead of saved and every `open_every`-th saved one is opened. The
    page waits at gate "start" first; after each checkpoint (a number of exports done) it reports {done, errors}
    and waits at gate "after-<checkpoint>".
    """
    return page(f"""
<script>
(async () => {{
  const errors = [];
  const note = (step, outcome) => {{
    if ('error' in outcome && errors.length < 10) errors.push([step, outcome.error]);
  }};
  await gate('start');
  for (let n = 0; n < {total}; n++) {{
    const id = 'ab' + n.toString(16).padStart(10, '0'), title = 'Отчёт ' + n;
    note('begin ' + n, await attempt('begin_report_export', {{id, title}}));
    const calls = [];
    for (let file = 0; file < {files}; file++) {{
      for (let piece = 0; piece < {pieces}; piece++) {{
        const bytes = pattern({piece_size}, n + file + piece);
        calls.push(attempt('write_report_piece', {{id, file: 'f' + file + '/data.bin', bytes, first: piece === 0}}));
      }}
    }}
    for (const outcome of await Promise.all(calls)) note('piece ' + n, outcome);
    const cancel = n % {cancel_every} === {cancel_every} - 1;
    note('finish ' + n, await attempt('finish_report_export', {{id, cancel}}));
    if (!cancel && n % {open_every} === 0) note('open ' + n, await attempt('open_report_export', {{id, title}}));
    if ({list(checkpoints)}.includes(n + 1)) {{
      await report({{done: n + 1, errors}});
      await gate('after-' + (n + 1));
    }}
  }}
}})();
</script>
""")


def temporary_folders(folder, export_id):
    return sorted(name for name in os.listdir(folder) if re.fullmatch(rf"\.orvanto-{export_id}-[1-9][0-9]{{18}}", name))


class Faults(StudioTestCase):
    def setUp(self):
        super().setUp()
        self.mounts = []

    def tearDown(self):
        # The program goes first: nothing may hold the file system when it is unmounted, and the home folder is
        # only removed once nothing is mounted inside it.
        for program in self.programs:
            program.stop()
        for mount_point in reversed(self.mounts):
            subprocess.run(["umount", mount_point], check=False, capture_output=True)
        super().tearDown()

    def desktop(self):
        return os.path.join(self.home, "Desktop")

    def desktop_folder(self):
        return os.path.join(self.desktop(), "Orvanto Studio")

    def mount_tmpfs(self, path, options):
        """Mounts a fresh tmpfs at `path`, or skips the test where that is impossible."""
        if os.geteuid() != 0:
            self.skipTest("mounting a file system needs root")
        os.makedirs(path, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "orvanto-e2e", path],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs at {path}: {mounted.stderr.strip()}")
        self.mounts.append(path)

    def remount(self, path, options):
        subprocess.run(["mount", "-o", f"remount,{options}", path], check=True, capture_output=True)

    def wait_report(self, index, timeout=30):
        reports = self.studio.wait_reports(index + 1, timeout=timeout)
        self.assertGreater(len(reports), index, reports)
        return reports[index]

    def test_a_full_disk_fails_the_piece_and_leaves_the_export_pending(self):
        self.mount_tmpfs(self.desktop(), "size=1m")
        self.studio.page("/my-studio/", DISK_FULL_PAGE)
        self.launch()
        full = self.wait_report(0)
        self.assertEqual(full["begin"], {"ok": True})
        self.assertEqual(full["small"], {"ok": None})
        self.assertEqual(full["pieces"][:-1], [{"ok": None}] * (len(full["pieces"]) - 1))
        self.assertEqual(full["pieces"][-1], {"error": "No space left on device (os error 28)"})
        # Still pending: a new empty file needs no space, and a missing file is reported as missing.
        self.assertEqual(full["empty"], {"ok": None})
        self.assertEqual(full["missing"], {"error": "No such file or directory (os error 2)"})

        [temporary] = temporary_folders(self.desktop_folder(), "f0f0f0f0f0f0")
        self.assertEqual(os.listdir(self.desktop_folder()), [temporary], "nothing outside the temporary folder")
        with open(os.path.join(self.desktop_folder(), temporary, "big.bin"), "rb") as big:
            written = big.read()
        # The failed piece was cut off again: the file holds exactly the pieces that succeeded, so a page that
        # sends the piece again doubles nothing.
        full_pieces = len(full["pieces"]) - 1
        self.assertEqual(written, b"".join(pattern(PIECE, n) for n in range(full_pieces)))

        self.studio.open_gate("cancel")
        cancelled = self.wait_report(1)
        self.assertEqual(cancelled, {"cancel": {"ok": None}, "again": {"error": NOT_STARTED}})
        self.assertEqual(os.listdir(self.desktop_folder()), [], "the cancel removed the temporary folder")

        self.studio.open_gate("retry")
        self.assertEqual(self.wait_report(2), {"retry": [{"ok": True}, {"ok": None}, {"ok": None}]})
        saved = os.path.join(self.desktop_folder(), "Полный диск — f0f0f0f0f0f0")
        with open(os.path.join(saved, "small.txt"), "rb") as small:
            self.assertEqual(small.read(), b"hi")

    def test_a_desktop_that_refuses_the_start_gets_nothing_created(self):
        cases = [
            # The folder "Orvanto Studio" cannot be created.
            {"name": "read-only", "options": "size=64k", "prepare": [], "read_only": True,
             "error": "Read-only file system (os error 30)", "after": []},
            # The folder is there; the temporary folder inside it cannot be created.
            {"name": "read-only with folder", "options": "size=64k", "prepare": ["Orvanto Studio"], "read_only": True,
             "error": "Read-only file system (os error 30)", "after": ["Orvanto Studio"]},
            # Room for the folder "Orvanto Studio" but for no further name: the temporary folder fails, and no
            # export is registered without one.
            {"name": "no inode left", "options": "size=64k,nr_inodes=2", "prepare": [], "read_only": False,
             "error": "No space left on device (os error 28)", "after": ["Orvanto Studio"]},
        ]
        for case in cases:
            with self.subTest(case["name"]):
                self.studio.clear()
                self.mount_tmpfs(self.desktop(), case["options"])
                for folder in case["prepare"]:
                    os.mkdir(os.path.join(self.desktop(), folder))
                if case["read_only"]:
                    self.remount(self.desktop(), "ro")
                self.studio.page("/my-studio/", REFUSED_START_PAGE)
                program = self.launch()
                self.assertEqual(self.wait_report(0), [{"error": case["error"]}, {"error": NOT_STARTED}])
                self.assertEqual(sorted(os.listdir(self.desktop())), case["after"])
                for folder in case["after"]:
                    self.assertEqual(os.listdir(os.path.join(self.desktop(), folder)), [])
                program.stop()
                subprocess.run(["umount", self.desktop()], check=True)
                self.mounts.remove(self.desktop())

    def test_a_killed_program_leaves_its_temporary_folder_and_the_next_run_starts_afresh(self):
        self.studio.page("/my-studio/", SLOW_EXPORT_PAGE)
        program = self.launch()
        self.assertEqual(self.wait_report(0), {"begin": {"ok": True}})
        pieces = self.studio.wait_reports(6)[1:]
        os.kill(program.process.pid, signal.SIGKILL)
        program.process.wait(10)
        program.stop()  # its web processes
        reported = [r for r in self.studio.reports if "piece" in r]
        self.assertTrue(all(r["ok"] is None for r in reported), reported)
        self.assertGreaterEqual(len(pieces), 5)

        [first] = temporary_folders(self.desktop_folder(), "d0d0d0d0d0d0")
        self.assertEqual(os.listdir(self.desktop_folder()), [first], "no final folder appeared")
        with open(os.path.join(self.desktop_folder(), first, "slow.bin"), "rb") as slow:
            written = slow.read()
        # Every reported piece is there whole; a piece in flight at the kill may be there in part.
        acknowledged = b"".join(pattern(65536, n) for n in range(len(reported)))
        self.assertEqual(written[:len(acknowledged)], acknowledged)
        self.assertLessEqual(len(written), len(acknowledged) + 65536)

        self.studio.clear()
        self.studio.page("/my-studio/", RESTARTED_EXPORT_PAGE)
        self.launch()
        self.assertEqual(self.wait_report(0), {"begin": {"ok": True}})
        folders = temporary_folders(self.desktop_folder(), "d0d0d0d0d0d0")
        self.assertEqual(len(folders), 2, "a second temporary folder beside the first")
        self.assertIn(first, folders)
        self.studio.open_gate("finish")
        self.assertEqual(self.wait_report(1), {"piece": {"ok": None}, "finish": {"ok": None}})
        final = "Прерванный — d0d0d0d0d0d0"
        self.assertEqual(sorted(os.listdir(self.desktop_folder())), sorted([first, final]))
        self.assertEqual(os.listdir(os.path.join(self.desktop_folder(), final)), ["fresh.bin"])
        with open(os.path.join(self.desktop_folder(), final, "fresh.bin"), "rb") as fresh:
            self.assertEqual(fresh.read(), pattern(1000, 9))

    def test_a_crashed_page_process_cancels_its_exports_and_the_page_starts_afresh(self):
        self.studio.page("/my-studio/", EXPORT_BEFORE_CRASH_PAGE)
        program = self.launch()
        self.assertEqual(self.wait_report(0), {"begin": {"ok": True}, "piece": {"ok": None}})
        self.assertEqual(len(temporary_folders(self.desktop_folder(), "c0c0c0c0c0c0")), 1)
        # A pending export holds no descriptor of its own between calls; only the shared Desktop folder's.
        held = lambda: [t for t in open_descriptors(program.process.pid).values() if ".orvanto-c0c0c0c0c0c0" in t]
        self.assertEqual(held(), [], "the pending export holds its hidden folder open between calls")

        self.studio.page("/my-studio/", EXPORT_AFTER_CRASH_PAGE)
        web = web_processes(program.process.pid)
        self.assertTrue(web)
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        # The page comes back by itself; the dead page's export is gone, so the same report starts afresh.
        self.assertEqual(self.wait_report(1), {"begin": {"ok": True}, "piece": {"ok": None}, "finish": {"ok": None}})
        final = "Сбой — c0c0c0c0c0c0"
        self.assertEqual(os.listdir(self.desktop_folder()), [final], "the hidden folder outlived the export")
        with open(os.path.join(self.desktop_folder(), final, "a.txt"), "rb") as saved:
            self.assertEqual(saved.read(), bytes([3]))
        self.assertEqual(held(), [], "a descriptor of the dead page's export is still open")

    def test_many_documents_writing_at_once_keep_every_file_whole(self):
        self.studio.page("/my-studio/", CONCURRENT_PAGE)
        self.launch()
        ready = wait_until(lambda: len(self.studio.reports) >= DOCUMENTS, timeout=30)
        self.assertTrue(ready, self.studio.reports)
        self.assertEqual(sorted(r["frame"] for r in self.studio.reports), list(range(DOCUMENTS)))
        self.studio.open_gate("go")
        reports = [r for r in self.studio.wait_reports(2 * DOCUMENTS, timeout=60) if "pieces" in r]
        self.assertEqual(len(reports), DOCUMENTS)
        for result in sorted(reports, key=lambda r: r["frame"]):
            frame = result["frame"]
            with self.subTest(frame=frame):
                self.assertEqual(result["begin"], {"ok": True})
                self.assertEqual(result["pieces"], [{"ok": None}] * (FILES * PIECES))
                self.assertEqual(result["finish"], {"ok": None})
                self.assertEqual(result["again"], {"ok": False}, "saved, and no longer pending")
                folder = os.path.join(self.desktop_folder(), f"Одновременно {frame} — c0c0c0c0c0c{frame}")
                for file in range(FILES):
                    with open(os.path.join(folder, f"part-{file}.bin"), "rb") as part:
                        expected = b"".join(pattern(CONCURRENT_PIECE, frame * 100 + file * 10 + piece)
                                            for piece in range(PIECES))
                        self.assertEqual(part.read(), expected, f"part-{file}.bin")
        self.assertEqual(len(os.listdir(self.desktop_folder())), DOCUMENTS, "no temporary folder is left")

    def test_a_hundred_exports_leak_no_descriptors_and_no_children(self):
        # Five folders in all: more in a short run would be refused as a flood of openings.
        self.studio.page("/my-studio/", export_loop_page(110, [10, 110], open_every=25))
        program = self.launch()
        pid = program.process.pid
        wait_until(lambda: "/gate/start" in self.studio.requests)
        self.studio.open_gate("start")
        self.assertEqual(self.wait_report(0, timeout=60), {"done": 10, "errors": []})
        warm = settled(pid)
        self.studio.open_gate("after-10")
        self.assertEqual(self.wait_report(1, timeout=120), {"done": 110, "errors": []})
        after = settled(pid)
        # Every tenth export is cancelled; of the others, every 25th is opened.
        self.assertEqual(len(program.opener_calls()), 5)
        self.assertEqual(after["children"], warm["children"], "the openers were collected, nothing else started")
        # The engine may hold a transient descriptor or two at any moment; a leak per export or piece is hundreds.
        self.assertLessEqual(len(after["descriptors"]), len(warm["descriptors"]) + 2,
                             (warm["descriptors"], after["descriptors"]))


def settled(pid):
    """The program's children and open descriptors once the openers that it started have ended (or at most ten
    seconds later: an opener that nobody collects stays behind as a zombie).

    Descriptors of files under /proc and /sys are left out: the engine's memory monitor opens a handful of them
    once, some seconds into the run, and keeps them.
    """
    wait_until(lambda: not [child for child in child_processes(pid) if child[1].startswith("opener")], timeout=10)
    descriptors = [target for target in open_descriptors(pid).values() if not target.startswith(("/proc/", "/sys/"))]
    # Children by identity; their run state changes from moment to moment, except for a zombie's.
    children = [(child, name) if state != "Z" else (child, name, "zombie")
                for child, name, state in child_processes(pid)]
    return {"children": children, "descriptors": sorted(descriptors)}


if __name__ == "__main__":
    unittest.main()
