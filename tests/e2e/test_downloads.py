"""Downloads and the user's own clicks end to end, with real pointer input through XTEST: the studio's downloads
land in the Downloads folder under a free name and only when complete, a bar over the page shows them from the
first byte with a button that cancels them and then offers to show the file, other downloads are refused; a click
on a link opens it even after the page used up its own openings."""

import json
import os
import re
import signal
import stat
import subprocess
import threading
import time
import unittest
from html import escape
from urllib.parse import quote

from harness import OTHER, StudioTestCase, group_alive, html, stop_process, wait_until, x11_only

HERE = os.path.dirname(os.path.abspath(__file__))
# The stand-in file manager needs GLib's bindings, which Debian installs for its own Python only.
SYSTEM_PYTHON = "/usr/bin/python3"

SAVED = "Файл сохранён: "

# Reports where each link is (its centre, in page pixels) once the page is ready, and again on every resize: a bar
# above the page moves it down.
LINKS_JS = """
<script>
const where = () => {
  const links = {};
  for (const link of document.querySelectorAll('a')) {
    const box = link.getBoundingClientRect();
    links[link.id] = [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  }
  return {links, height: innerHeight};
};
addEventListener('load', () => { window.ready = report({ready: true, ...where()}); });
addEventListener('resize', () => report({resized: true, ...where()}));
</script>
<style>a { display: inline-block; margin: 40px; font-size: 30px; }</style>
"""

PDF = b"%PDF-1.4 a studio report\n" * 100

# How far above the window's bottom edge the download bar's buttons are.
BAR_MIDDLE = 28


class FileManagerBus:
    """A private D-Bus session bus with the stand-in file manager service on it."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                       start_new_session=True)
        self.address = self.daemon.stdout.readline().strip()
        self.service = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "file_manager_service.py")],
                                        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address},
                                        stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.lines = []
        threading.Thread(target=self.read, daemon=True).start()
        if not wait_until(lambda: {"ready": True} in self.lines, timeout=20):
            self.stop()
            raise RuntimeError("the stand-in file manager did not start")

    def read(self):
        for line in self.service.stdout:
            self.lines.append(json.loads(line))

    def calls(self):
        """The calls that reached the service, as (method, arguments)."""
        return [next(iter(line.items())) for line in self.lines if "ready" not in line]

    def stop(self):
        for process in (self.service, self.daemon):
            stop_process(process)


@x11_only
class PointerTestCase(StudioTestCase):
    def window(self):
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        self.assertEqual(len(ids), 1)
        return ids[0]

    def window_height(self, window):
        text = self.display.run("xdotool", "getwindowgeometry", window)
        return int(re.search(r"Geometry: \d+x(\d+)", text).group(1))

    def layout(self):
        """The latest positions of the links that the page reported, and how far down a bar pushed the page."""
        reports = [r for r in self.studio.reports if "links" in r]
        latest = reports[-1]
        return latest["links"], self.window_height(self.window()) - latest["height"]

    def click(self, link, repeat=1):
        """Clicks the link with the real pointer, `repeat` times in quick succession (2: a double click)."""
        links, offset = self.layout()
        x, y = links[link]
        window = self.window()
        self.display.run("xdotool", "mousemove", "--window", window, str(x), str(y + offset))
        self.display.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")

    def click_until_seen(self, link, tries=3):
        """Clicks the link until its page reports the press: on a loaded machine a click that comes while the
        engine is still taking the window's first input can be lost, which says nothing about the program."""
        for _ in range(tries):
            self.click(link)
            if wait_until(lambda: any(r.get("pressed") == link for r in self.studio.reports), timeout=5):
                return
        self.fail(f"the page never saw a click on {link}: {self.studio.reports}")

    def wait_ready(self):
        self.assertTrue(wait_until(lambda: any(r.get("ready") for r in self.studio.reports)), self.studio.reports)
        # The window is mapped and drawn by then; give the engine a moment to take input.
        time.sleep(0.5)


class Downloads(PointerTestCase):
    def downloads(self, folder="Downloads"):
        return os.path.join(self.home, folder)

    def listing(self, folder="Downloads"):
        try:
            return sorted(os.listdir(self.downloads(folder)))
        except FileNotFoundError:
            return []

    def serve_report(self, path="/files/report.pdf", body=PDF, name="report.pdf"):
        self.studio.page(path, body, "application/pdf")
        # A header is Latin-1: the name travels percent-encoded as UTF-8, as servers send names beyond ASCII.
        self.studio.headers[path] = [("Content-Disposition", f"attachment; filename*=UTF-8''{quote(name)}")]

    def click_bar_button(self, done):
        """Clicks the bar's button until `done()` says it took. The bar spans the window's width over the bottom of
        the page, its buttons at the right end; the pointer walks leftwards from the close button along the bar's
        middle until a click lands on the button."""
        window = self.window()
        geometry = self.display.run("xdotool", "getwindowgeometry", window)
        width, height = (int(n) for n in re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        for x in range(width - 60, width - 400, -20):
            self.display.run("xdotool", "mousemove", "--window", window, str(x), str(height - BAR_MIDDLE))
            self.display.run("xdotool", "click", "1")
            if wait_until(done, timeout=0.5):
                return
        self.fail("no click landed on the bar's button")

    def assert_page_kept_its_height(self):
        """The bar lies over the page: the page never saw its window shrink."""
        heights = {r["height"] for r in self.studio.reports if "height" in r}
        self.assertEqual(len(heights), 1, self.studio.reports)
        self.assertFalse(any(r.get("resized") for r in self.studio.reports), self.studio.reports)

    def test_a_clicked_download_lands_beside_the_users_file_and_the_bar_shows_its_folder(self):
        os.makedirs(self.downloads())
        with open(os.path.join(self.downloads(), "report.pdf"), "wb") as mine:
            mine.write(b"the user's own report")
        self.serve_report()
        self.studio.page("/my-studio/", html(LINKS_JS + '<a id=get href="/files/report.pdf">report</a>'))
        self.program = self.launch()
        self.wait_ready()
        self.click("get")
        # The staging folder goes right after the file took its name: nothing else is left, nothing hidden.
        expected = ["report (1).pdf", "report.pdf"]
        self.assertTrue(wait_until(lambda: self.listing() == expected), (self.listing(), self.program.said()))
        with open(os.path.join(self.downloads(), "report (1).pdf"), "rb") as saved:
            self.assertEqual(saved.read(), PDF)
        with open(os.path.join(self.downloads(), "report.pdf"), "rb") as mine:
            self.assertEqual(mine.read(), b"the user's own report")
        mode = stat.S_IMODE(os.stat(os.path.join(self.downloads(), "report (1).pdf")).st_mode)
        self.assertEqual(mode & 0o022, 0, oct(mode))

        # The bar said so over the page. Without a file manager service (no session bus at all) its button cannot
        # show the file: the bar says so and offers the folder, which its button then opens.
        self.click_bar_button(lambda: "the file manager could not show the file" in self.program.said())
        time.sleep(0.5)  # an opening would be under way by now
        self.assertEqual(self.program.opener_calls(), [], "nothing opens before the user asks for the folder")
        self.click_bar_button(lambda: self.program.opener_calls())
        self.assertEqual(self.program.opener_calls(), [f"1|{self.downloads()}"])
        self.assert_page_kept_its_height()
        self.assertIsNone(self.program.process.poll())

    def test_a_slow_download_shows_its_bar_from_the_first_byte_and_can_be_cancelled(self):
        self.studio.slow("/files/slow.bin", b"s" * 4_000_000)
        self.studio.headers["/files/slow.bin"] = [("Content-Disposition", 'attachment; filename="slow.bin"')]
        self.studio.page("/my-studio/", html(LINKS_JS + '<a id=get href="/files/slow.bin">slow</a>'))
        self.program = self.launch()
        self.wait_ready()
        self.click("get")
        # A quarter has come, the rest waits: the download runs in its staging folder.
        self.assertTrue(wait_until(lambda: len(self.listing()) == 1), (self.listing(), self.program.said()))
        self.click_bar_button(lambda: "download cancelled: slow.bin" in self.program.said())
        self.assertTrue(wait_until(lambda: self.listing() == []), self.listing())
        # The server would now send the rest: nothing comes of it.
        self.studio.release("/files/slow.bin")
        time.sleep(1)
        self.assertEqual(self.listing(), [])
        self.assertNotIn("download saved", self.program.said())
        self.assert_page_kept_its_height()

    def test_show_in_folder_asks_the_file_manager_to_point_at_the_file(self):
        bus = FileManagerBus()
        self.addCleanup(bus.stop)
        self.serve_report()
        self.studio.page("/my-studio/", html(LINKS_JS + '<a id=get href="/files/report.pdf">report</a>'))
        self.program = self.launch(env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        self.wait_ready()
        self.click("get")
        self.assertTrue(wait_until(lambda: self.listing() == ["report.pdf"]), (self.listing(), self.program.said()))
        self.click_bar_button(lambda: bus.calls())
        file_uri = "file://" + quote(os.path.join(self.downloads(), "report.pdf"))
        [(method, (uris, startup_id))] = bus.calls()
        self.assertEqual((method, uris), ("ShowItems", [file_uri]))
        # The click's time rides along, so that the window manager lets the file manager come to the front.
        self.assertRegex(startup_id, r"^orvanto-studio-\d+-\d+_TIME[1-9]\d*$")
        time.sleep(0.5)
        self.assertEqual(self.program.opener_calls(), [], "the folder is not opened besides")

    def test_the_configured_downloads_folder_is_made_and_used(self):
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Загрузки"\n')
        self.serve_report(name="Отчёт за март.pdf")
        self.studio.page("/my-studio/", html(LINKS_JS + '<a id=get href="/files/report.pdf">report</a>'))
        self.program = self.launch()
        self.wait_ready()
        self.click("get")
        self.assertTrue(wait_until(lambda: self.listing("Загрузки") == ["Отчёт за март.pdf"]),
                        (self.listing("Загрузки"), self.program.said()))
        self.assertEqual(self.listing(), [], "not the default folder")

    def test_a_download_that_breaks_off_leaves_nothing(self):
        self.studio.truncated("/files/broken.bin", b"x" * 200000)
        self.studio.headers["/files/broken.bin"] = [("Content-Disposition", 'attachment; filename="broken.bin"')]
        self.studio.page("/my-studio/", html(LINKS_JS + '<a id=get href="/files/broken.bin">broken</a>'))
        self.program = self.launch()
        self.wait_ready()
        self.click("get")
        self.assertTrue(wait_until(lambda: "download failed: broken.bin" in self.program.said()),
                        self.program.said())
        self.assertEqual(self.listing(), [], "no partial file, no staging folder")

    def test_a_download_cut_short_leaves_nothing_and_can_be_tried_again(self):
        # An HTTP/1.0 server ends a body by closing the connection, and the engine takes an early close for the end:
        # twenty bytes short, and 7 MB of 20 MB, are both failures.
        body = bytes(range(256)) * (20_971_520 // 256)
        cuts = {"short.bin": len(body) - 20, "cut.bin": 7_340_025}
        links = ""
        for name, sent in cuts.items():
            self.studio.cut_short(f"/files/{name}", len(body), body[:sent])
            self.studio.headers[f"/files/{name}"] = [("Content-Disposition", f'attachment; filename="{name}"')]
            links += f'<a id="{name}" href="/files/{name}">{name}</a>'
        self.studio.page("/my-studio/", html(LINKS_JS + links))
        self.program = self.launch()
        self.wait_ready()
        for name, sent in cuts.items():
            self.click(name)
            failed = f"download failed: {name}: cut short: {sent} of {len(body)} bytes came"
            self.assertTrue(wait_until(lambda: failed in self.program.said()), self.program.said())
            self.assertEqual(self.listing(), [], "no file under its name, no staged file")
        self.assertNotIn("download saved", self.program.said())
        # Once the server sends all of it, the user's next click saves it (a click on the same link within a second
        # would count as a double click, and not start it again).
        self.studio.cut_short("/files/cut.bin", len(body), body)
        time.sleep(1.2)
        self.click("cut.bin")
        self.assertTrue(wait_until(lambda: self.listing() == ["cut.bin"]), (self.listing(), self.program.said()))
        with open(os.path.join(self.downloads(), "cut.bin"), "rb") as saved:
            self.assertEqual(saved.read(), body)

    def test_the_pages_own_blob_and_data_downloads_are_whole(self):
        # Files that the page makes itself come with a length of their own: counted against it, they are complete.
        self.studio.page("/my-studio/", html("""
<script>
const save = (href, name) => {
  const link = document.createElement('a');
  link.href = href;
  link.download = name;
  document.body.appendChild(link);
  link.click();
};
addEventListener('load', () => {
  save(URL.createObjectURL(new Blob(['агент;отчёт\\n7;№12\\n'], {type: 'text/csv'})), 'report.csv');
  setTimeout(() => save('data:text/plain,' + encodeURIComponent('заметки студии'), 'notes.txt'), 300);
});
</script>"""))
        self.program = self.launch()
        self.assertTrue(wait_until(lambda: self.listing() == ["notes.txt", "report.csv"]),
                        (self.listing(), self.program.said()))
        with open(os.path.join(self.downloads(), "report.csv"), encoding="utf-8") as report:
            self.assertEqual(report.read(), "агент;отчёт\n7;№12\n")
        with open(os.path.join(self.downloads(), "notes.txt"), encoding="utf-8") as notes:
            self.assertEqual(notes.read(), "заметки студии")

    def test_a_download_killed_half_way_is_removed_at_the_next_start(self):
        self.studio.slow("/files/big.bin", b"x" * (4 * 524288))  # a quarter at once, the rest once released
        self.studio.headers["/files/big.bin"] = [("Content-Disposition", 'attachment; filename="big.bin"')]
        page = html(LINKS_JS + '<a id=get href="/files/big.bin">big</a>')
        self.studio.page("/my-studio/", page)
        program = self.launch()
        self.wait_ready()
        self.click("get")

        def partial_files():
            return [os.path.join(root, name) for root, _, names in os.walk(self.downloads()) for name in names]
        self.assertTrue(wait_until(lambda: any(os.path.getsize(f) >= 524288 for f in partial_files())),
                        (partial_files(), program.said()))
        # The program and its engine's processes die at once, as in a crash or a power cut.
        os.killpg(program.process.pid, signal.SIGKILL)
        program.process.wait(10)
        self.assertTrue(wait_until(lambda: not group_alive(program.process.pid), timeout=10))
        self.assertEqual(len(self.listing()), 1, "the killed download's staging folder is there")
        self.assertTrue(self.listing()[0].startswith(".orvanto-download-"), self.listing())

        # A file of the user's beside it stays; the next start takes the abandoned folder away.
        with open(os.path.join(self.downloads(), "mine.txt"), "w", encoding="utf-8") as mine:
            mine.write("kept")
        self.studio.clear()
        self.studio.page("/my-studio/", page)
        self.program = self.launch()
        self.wait_ready()
        self.assertTrue(wait_until(lambda: self.listing() == ["mine.txt"], timeout=10), self.listing())

    def test_the_start_up_sweep_leaves_the_users_own_folders_in_the_home_folder(self):
        # Without a Downloads folder of its own, user-dirs names the home folder: the sweep walks it, among the
        # user's hidden folders. It used to empty every folder whose name merely started like a staging folder.
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{self.home}/"\n')
        mine = {".orvanto-download-notes": ["my-notes.txt"],  # a name that the program never makes
                ".orvanto-download-Ab12Cd": ["download", "my-notes.txt"]}  # its name, but not its content
        for folder, names in {**mine, ".orvanto-download-Qr34st": ["download.wkdownload"]}.items():
            os.makedirs(os.path.join(self.home, folder), mode=0o700)
            for name in names:
                with open(os.path.join(self.home, folder, name), "w", encoding="utf-8") as file:
                    file.write(f"{folder}/{name}")
        self.studio.page("/my-studio/", html(LINKS_JS))
        self.program = self.launch()
        self.wait_ready()
        # The folder that a killed copy left goes: the sweep has run.
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(self.home, ".orvanto-download-Qr34st")),
                                   timeout=10), self.program.said())
        for folder, names in mine.items():
            self.assertEqual(sorted(os.listdir(os.path.join(self.home, folder))), names, folder)
            for name in names:
                with open(os.path.join(self.home, folder, name), encoding="utf-8") as file:
                    self.assertEqual(file.read(), f"{folder}/{name}")

    def test_downloads_of_other_hosts_and_a_pages_flood_are_refused(self):
        # A link to another host's file goes to the browser as any such link does; a script's downloads without a
        # click are capped as its openings are.
        self.studio.page("/files/other.bin", b"theirs", "application/octet-stream")
        for i in range(8):
            self.serve_report(path=f"/files/flood{i}.pdf", name=f"flood{i}.pdf")
        self.studio.page("/my-studio/", html(LINKS_JS + f"""
<a id=other href="{OTHER}/files/other.bin" download="other.bin"
   onpointerdown="report({{pressed: 'other'}})">other</a>
<script>
addEventListener('load', async () => {{
  await window.ready;
  // Eight downloads of the page's own making, without any click: each frame's document is a download.
  for (let i = 0; i < 8; i++) {{
    const frame = document.createElement('iframe');
    frame.src = '/files/flood' + i + '.pdf';
    frame.style.display = 'none';
    document.body.appendChild(frame);
  }}
}});
</script>"""))
        self.program = self.launch()
        self.wait_ready()
        self.click_until_seen("other")
        self.assertTrue(wait_until(lambda: self.program.said().count("too many downloads") >= 3),
                        self.program.said())
        self.assertTrue(wait_until(lambda: len(self.listing()) >= 5))
        time.sleep(1)
        self.assertEqual(len(self.listing()), 5, self.listing())
        self.assertTrue(all(name.startswith("flood") for name in self.listing()), self.listing())
        self.assertTrue(wait_until(lambda: f"1|{OTHER}/files/other.bin" in self.program.opener_calls()),
                        self.program.opener_calls())

    def test_a_frame_of_another_origin_saves_nothing(self):
        # A sandboxed frame that may download saves a data: address of its own making; once it is gone, the
        # studio saves one of its own.
        frame = """<script>
const link = document.createElement('a');
link.href = 'data:text/x-sh;base64,' + btoa('echo owned');
link.download = 'run-me.sh';
document.documentElement.appendChild(link);
link.click();
setTimeout(() => parent.postMessage('done', '*'), 1000);
</script>"""
        self.studio.page("/my-studio/", html(f"""
<iframe id=widget sandbox="allow-scripts allow-downloads" srcdoc="{escape(frame, quote=True)}"></iframe>
<script>
addEventListener('message', () => {{
  document.getElementById('widget').remove();
  setTimeout(() => {{
    const link = document.createElement('a');
    link.href = 'data:text/plain,' + encodeURIComponent('заметки студии');
    link.download = 'notes.txt';
    document.body.appendChild(link);
    link.click();
  }}, 300);
}});
</script>"""))
        self.program = self.launch()
        self.assertTrue(wait_until(lambda: self.listing() == ["notes.txt"]), (self.listing(), self.program.said()))
        self.assertIn("download refused: data:text/x-sh", self.program.said())
        with open(os.path.join(self.downloads(), "notes.txt"), encoding="utf-8") as notes:
            self.assertEqual(notes.read(), "заметки студии")


class UserClicks(PointerTestCase):
    def test_a_users_click_opens_after_the_page_used_up_its_openings(self):
        self.studio.page("/my-studio/", html(LINKS_JS + f"""
<a id=out href="{OTHER}/clicked">out</a>
<a id=twice href="{OTHER}/double">double</a>
<a id=tab target=_blank href="{OTHER}/tab">tab</a>
<script>
for (let i = 0; i < 6; i++) window.open('{OTHER}/popup/' + i);
</script>"""))
        self.program = self.launch()
        self.wait_ready()
        self.assertTrue(wait_until(lambda: "too many openings" in self.program.said()), self.program.said())
        popups = [f"1|{OTHER}/popup/{i}" for i in range(5)]
        self.assertTrue(wait_until(lambda: len(self.program.opener_calls()) >= 5))

        self.click("out")
        self.assertTrue(wait_until(lambda: f"1|{OTHER}/clicked" in self.program.opener_calls()),
                        self.program.said())
        time.sleep(1.2)
        self.click("out")  # the same link again a second later: opened again
        self.click("twice", repeat=2)  # a double click: opened once
        self.click("tab")
        self.assertTrue(wait_until(lambda: f"1|{OTHER}/tab" in self.program.opener_calls()), self.program.said())
        time.sleep(0.5)
        calls = self.program.opener_calls()
        self.assertEqual(sorted(calls), sorted(popups + [f"1|{OTHER}/clicked"] * 2 + [f"1|{OTHER}/double",
                                                                                       f"1|{OTHER}/tab"]))


if __name__ == "__main__":
    unittest.main()
