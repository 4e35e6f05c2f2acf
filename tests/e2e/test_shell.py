"""The shell spine end to end: the window, the page bridge scripts, the navigation policy and start-up failures."""

import json
import os
import re
import time
import unittest
import urllib.parse

from harness import CONFIG, OTHER, STUDIO, STUDIO_PAGE, StudioTestCase, html, wait_until, x11_only

# Reports what the shell gave this document, then goes on to the address in `next` (if any).
OBSERVE = """
<script>
(async () => {
  await report({
    href: location.href,
    top: window === window.top,
    exportFlag: window.__ORVANTO_REPORT_EXPORT__ === undefined ? null : window.__ORVANTO_REPORT_EXPORT__,
    shellFlag: window.__ORVANTO_SHELL__ === undefined ? null : window.__ORVANTO_SHELL__,
    device: localStorage.getItem('vrt-studio-device'),
  });
  const next = location.search ? new URLSearchParams(location.search).get('next') : document.body.dataset.next;
  if (next) location.href = next;
})();
</script>
"""

DEVICE_ID = "dev_ice-0123456789"


class PageBridge(StudioTestCase):
    def observe_pages(self, *paths):
        for path in paths:
            self.studio.page(path, html(OBSERVE))

    def test_flags_and_device_identifier_on_the_studio_page_only(self):
        self.write_settings(json.dumps({"cloud": {"deviceId": DEVICE_ID}}))
        # Each address carries the rest of the chain in its `next` parameter.
        chain = ["/my-studio/?q=1&next={}#frag", "/my-studio?next={}", "/my-studio/sub/?next={}", "/"]
        address = chain[-1]
        for step in reversed(chain[:-1]):
            address = step.format(urllib.parse.quote(address, safe=""))
        self.studio.page("/my-studio/", html(f"<body data-next='{address}'>" + OBSERVE))
        self.observe_pages("/my-studio", "/my-studio/sub/", "/")
        self.launch()
        reports = self.studio.wait_reports(5)
        self.assertEqual(len(reports), 5, reports)
        seen = [(urllib.parse.urlsplit(r["href"]).path, r["exportFlag"], r["shellFlag"]) for r in reports]
        self.assertEqual(reports[0]["device"], DEVICE_ID)
        self.assertEqual(seen, [
            ("/my-studio/", True, True),
            ("/my-studio/", True, True),  # a query and a fragment do not matter for the flags
            ("/my-studio", None, None),
            ("/my-studio/sub/", None, None),
            ("/", None, None),
        ])

    def test_device_script_stays_away_from_addresses_with_a_query(self):
        # The first document is the start URL; the device identifier is stored there. Clearing it and loading the
        # page with a query must not store it again.
        self.write_settings(json.dumps({"cloud": {"deviceId": DEVICE_ID}}))
        self.studio.page("/my-studio/", html("""
<script>
(async () => {
  if (location.search === '') {
    await report({stage: 'start', device: localStorage.getItem('vrt-studio-device')});
    localStorage.removeItem('vrt-studio-device');
    location.href = '/my-studio/?again';
  } else {
    await report({stage: 'query', device: localStorage.getItem('vrt-studio-device')});
  }
})();
</script>"""))
        self.launch()
        reports = self.studio.wait_reports(2)
        self.assertEqual([(r["stage"], r["device"]) for r in reports], [("start", DEVICE_ID), ("query", None)])

    def test_an_existing_identifier_is_left_alone_and_survives_a_restart(self):
        self.write_settings(json.dumps({"cloud": {"deviceId": DEVICE_ID}}))
        self.studio.page("/my-studio/", html("""
<script>
(async () => {
  const stored = localStorage.getItem('vrt-studio-device');
  if (!sessionStorage.getItem('replaced')) {
    sessionStorage.setItem('replaced', '1');
    localStorage.setItem('vrt-studio-device', 'page-own-value');
    await report({stage: 'first', device: stored});
    location.reload();
  } else {
    await report({stage: 'reloaded', device: stored});
  }
})();
</script>"""))
        program = self.launch()
        reports = self.studio.wait_reports(2)
        self.assertEqual([(r["stage"], r["device"]) for r in reports],
                         [("first", DEVICE_ID), ("reloaded", "page-own-value")])
        program.stop()

        # Website data persists: a new launch without any settings file still sees the stored value.
        self.write_settings("not json")
        self.studio.clear()
        self.studio.page("/my-studio/", html(
            "<script>report({device: localStorage.getItem('vrt-studio-device')});</script>"))
        self.launch()
        reports = self.studio.wait_reports(1)
        self.assertEqual(reports[0]["device"], "page-own-value")

    def test_an_invalid_settings_file_gives_no_identifier(self):
        self.write_settings('{"cloud": {"deviceId": "short"}}')
        self.studio.page("/my-studio/", html(OBSERVE))
        self.launch()
        reports = self.studio.wait_reports(1)
        self.assertEqual((reports[0]["device"], reports[0]["shellFlag"]), (None, True))

    def test_frames_run_neither_script(self):
        self.write_settings(json.dumps({"cloud": {"deviceId": DEVICE_ID}}))
        # The frame loads the studio page address itself, and reports from inside.
        self.studio.page("/my-studio/", html("""
<script>
if (window !== window.top) {
  report({frame: true, exportFlag: window.__ORVANTO_REPORT_EXPORT__ ?? null,
          shellFlag: window.__ORVANTO_SHELL__ ?? null, device: localStorage.getItem('vrt-studio-device')});
} else {
  localStorage.clear();
  const frame = document.createElement('iframe');
  frame.src = '/my-studio/';
  document.documentElement.appendChild(frame);
}
</script>"""))
        self.launch()
        reports = self.studio.wait_reports(1)
        self.assertEqual(reports[0], {"frame": True, "exportFlag": None, "shellFlag": None, "device": None})


class Navigation(StudioTestCase):
    def test_other_hosts_go_to_the_browser_and_the_window_stays(self):
        self.studio.page("/my-studio/", html(f"""
<a id=out href="{OTHER}/elsewhere?x=1">out</a>
<a id=mail href="mailto:someone@example.org">mail</a>
<script>
(async () => {{
  document.getElementById('mail').click();
  document.getElementById('out').click();
  await new Promise((done) => setTimeout(done, 1500));
  await report({{still: location.href}});
  location.href = '/inside';
}})();
</script>"""))
        self.studio.page("/inside", html("<script>report({inside: location.href});</script>"))
        program = self.launch()
        reports = self.studio.wait_reports(2)
        self.assertEqual(reports[0], {"still": STUDIO_PAGE})
        self.assertEqual(reports[1], {"inside": f"{STUDIO}/inside"})
        self.assertEqual(program.opener_calls(), [f"1|{OTHER}/elsewhere?x=1"])

    def test_new_windows_are_refused_and_web_addresses_open_in_the_browser(self):
        self.studio.page("/my-studio/", html(f"""
<a id=blank target=_blank href="{STUDIO}/my-studio/?tab">tab</a>
<script>
(async () => {{
  document.getElementById('blank').click();
  const popup = window.open('{OTHER}/popup');
  window.open('about:blank');
  window.open('data:text/html,hello');
  await new Promise((done) => setTimeout(done, 1500));
  await report({{popup: popup === null, href: location.href}});
}})();
</script>"""))
        program = self.launch()
        reports = self.studio.wait_reports(1)
        self.assertEqual(reports[0], {"popup": True, "href": STUDIO_PAGE})
        calls = wait_until(lambda: len(program.opener_calls()) >= 2 and program.opener_calls())
        time.sleep(0.5)
        self.assertEqual(sorted(program.opener_calls()), sorted([f"1|{STUDIO}/my-studio/?tab", f"1|{OTHER}/popup"]))
        self.assertTrue(calls)
        if self.display.server == "x11":
            windows = self.display.run("xdotool", "search", "--name", "Orvanto Studio", check=False).split()
            self.assertEqual(len(windows), 1)

    def test_a_burst_of_openings_opens_a_few_distinct_addresses_only(self):
        # Without any user gesture: many new windows, the same address again and again, and frames of other hosts.
        self.studio.page("/my-studio/", html(f"""
<body>
<script>
(async () => {{
  for (let i = 0; i < 40; i++) window.open('{OTHER}/popup/' + i);
  for (let i = 0; i < 20; i++) window.open('{OTHER}/same');
  for (let i = 0; i < 20; i++) {{
    const frame = document.createElement('iframe');
    frame.src = '{OTHER}/frame/' + i;
    document.body.appendChild(frame);
  }}
  await new Promise((done) => setTimeout(done, 2000));
  await report({{href: location.href}});
}})();
</script>"""))
        program = self.launch()
        self.assertEqual(self.studio.wait_reports(1), [{"href": STUDIO_PAGE}])
        note = "not opening: more lines like this are left out for a while"
        wait_until(lambda: note in program.said(), timeout=10)
        calls = program.opener_calls()
        # The openers run side by side, so their lines may come in any order.
        self.assertEqual(sorted(calls), [f"1|{OTHER}/popup/{i}" for i in range(5)], "the first five, each once")
        # Of the 75 refusals, the first 20 are written, then a note: the flood does not flood standard error.
        self.assertEqual(program.said().count(": not opening "), 20, program.said())
        self.assertIn(f"not opening {OTHER}/popup/5: too many openings in a short time", program.said())
        self.assertEqual(program.said().count(note), 1, program.said())
        self.assertIsNone(program.process.poll())

    def test_a_frame_of_another_host_is_denied_and_opened_in_the_browser(self):
        self.studio.page("/my-studio/", html(f"""
<iframe src="{OTHER}/framed"></iframe>
<script>setTimeout(() => report({{done: true}}), 1500);</script>"""))
        program = self.launch()
        self.studio.wait_reports(1)
        self.assertEqual(program.opener_calls(), [f"1|{OTHER}/framed"])
        self.assertNotIn("/framed", self.studio.requests)


@x11_only
class Window(StudioTestCase):
    def test_the_main_window_as_defined(self):
        self.studio.page("/my-studio/", html("<title>Page title</title><script>report({loaded: true});</script>"))
        program = self.launch(arguments=["--display=:12345", "--new-window", "file.txt"])
        self.studio.wait_reports(1)
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        self.assertEqual(len(ids), 1, "exactly one window, with its own title")
        window = ids[0]
        geometry = self.display.run("xdotool", "getwindowgeometry", window)
        self.assertIn("Geometry: 1440x900", geometry)
        position = re.search(r"Position: (\d+),(\d+)", geometry)
        self.assertEqual((int(position.group(1)), int(position.group(2))), (240, 90))  # centred on 1920x1080
        hints = self.display.run("xprop", "-id", window, "WM_NORMAL_HINTS", "WM_CLASS", "_NET_WM_ICON")
        self.assertIn("minimum size: 820 by 560", hints)
        self.assertNotIn("maximum size", hints)
        self.assertIn('"orvanto-studio"', hints)
        self.assertIsNone(program.process.poll())

    def test_the_window_class_is_the_launchers_startup_class(self):
        # Task switchers and docks group a window with its launcher when WM_CLASS matches StartupWMClass.
        entry = os.path.join(CONFIG["source_dir"], "packaging", "orvanto-studio.desktop")
        with open(entry, encoding="utf-8") as file:
            wm_class = re.search(r"^StartupWMClass=(.*)$", file.read(), re.MULTILINE).group(1)
        self.studio.page("/my-studio/", html("<script>report({loaded: true});</script>"))
        self.launch()
        self.studio.wait_reports(1)
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        text = self.display.run("xprop", "-id", ids[0], "WM_CLASS")
        self.assertEqual(re.findall(r'"([^"]*)"', text), [wm_class, wm_class], text)


@x11_only
class HighDensity(StudioTestCase):
    # Room for the window at twice its size; GDK_SCALE applies to X11 only.
    display_size = "3840x2160"

    def test_a_scale_of_two_keeps_the_logical_size_and_doubles_the_pixels(self):
        self.studio.page("/my-studio/", html(
            "<script>report({width: innerWidth, height: innerHeight, ratio: devicePixelRatio});</script>"))
        self.launch(env={"GDK_SCALE": "2"})
        self.assertEqual(self.studio.wait_reports(1), [{"width": 1440, "height": 900, "ratio": 2}])
        ids = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                  check=False).split())
        self.assertIn("Geometry: 2880x1800", self.display.run("xdotool", "getwindowgeometry", ids[0]),
                      "twice as many device pixels each way")


class FitsTheScreen:
    """The window with its frame and its minimum size fit the screen (mixed into classes that set the screen)."""

    window_manager = True
    scale = 1

    def frame(self, window):
        """The window's rectangle with the window manager's frame around it: (x, y, width, height)."""
        info = self.display.run("xwininfo", "-id", window)
        x, y, width, height = (int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
                               for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        extents = self.display.run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (map(int, re.findall(r"\d+", extents.split("=", 1)[1])) if "=" in extents
                                    else (0, 0, 0, 0))
        return x - left, y - top, width + left + right, height + top + bottom

    def test_the_window_and_its_minimum_fit_the_screen(self):
        screen_width, screen_height = map(int, self.display_size.split("x"))
        self.studio.page("/my-studio/", html("<script>report({loaded: true});</script>"))
        self.launch(env={"GDK_SCALE": str(self.scale)})
        self.studio.wait_reports(1)
        window = wait_until(lambda: self.display.run("xdotool", "search", "--name", "^Orvanto Studio$",
                                                     check=False).split())[0]

        def inside():
            x, y, width, height = self.frame(window)
            return x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height

        self.assertTrue(wait_until(inside, timeout=5), (self.frame(window), self.display_size))
        hints = self.display.run("xprop", "-id", window, "WM_NORMAL_HINTS")
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
        self.assertLessEqual(int(minimum.group(1)), screen_width, hints)
        self.assertLessEqual(int(minimum.group(2)), screen_height, hints)


@x11_only
class FitsFullHdAtScaleTwo(FitsTheScreen, StudioTestCase):
    # 960×540 logical pixels: the 820×560 minimum alone would be 1120 device pixels high.
    display_size = "1920x1080"
    scale = 2


@x11_only
class FitsASmallScreen(FitsTheScreen, StudioTestCase):
    display_size = "800x600"


class Startup(StudioTestCase):
    def test_no_display_is_a_fatal_start_up_failure(self):
        program = self.launch(display=False)
        status, _, err = program.wait()
        self.assertEqual(status, 101)
        self.assertTrue(err.startswith("не удалось открыть Orvanto Studio: "), err)


if __name__ == "__main__":
    unittest.main()
