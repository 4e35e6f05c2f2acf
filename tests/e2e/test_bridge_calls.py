"""Bridge calls in a real web view: a call is judged by where its document was loaded from, whatever the page
does to its address with the history API and whichever page frames it, and a reply's text arrives whole."""

import json
import os
import re
import unittest

from harness import STUDIO, StudioTestCase, html, script_literal

# Calls every step of an export through the page's bridge and gives the outcomes.
KIT = """
<script>
const call = (command, args) =>
  window.__ORVANTO_BRIDGE__.invoke(command, args).then((ok) => ({ok}), (error) => ({error: String(error)}));
async function export_all(id, title) {
  return [await call('begin_report_export', {id, title}),
          await call('write_report_piece', {id, file: 'a.txt', bytes: [104, 105], first: true}),
          await call('finish_report_export', {id, cancel: false})];
}
</script>
"""

# The studio page in its roles, chosen by its query: the first load leads to the pages of another path; a frame
# exports under the name of its query; the studio page proper exports with a query and a fragment, then again
# after rewriting its own address within /my-studio/, and holds a frame of itself.
STUDIO_PAGE = KIT + """
<body>
<script>
(async () => {
  const role = location.search.slice(1);
  if (role === '') {
    location.replace('/elsewhere/replace');
  } else if (role.startsWith('frame-in-')) {
    await report({page: role, results: await export_all(role === 'frame-in-studio' ? 'ffffffffffff' : 'eeeeeeeeeeee',
                                                         role)});
  } else {
    const results = await export_all('dddddddddddd', 'query');
    history.pushState(null, '', '/my-studio/?pushed#here');
    results.push(await call('begin_report_export', {id: 'dddddddddd01', title: 'pushed'}));
    history.replaceState(null, '', '/my-studio/#replaced');
    results.push(await call('begin_report_export', {id: 'dddddddddd02', title: 'replaced'}));
    const frame = document.createElement('iframe');
    frame.src = '/my-studio/?frame-in-studio';
    document.body.appendChild(frame);
    await report({page: 'studio', results});
  }
})();
</script>
"""

# A page of another path that gives itself a studio page address with `history[{method}]` before it calls, then
# goes on to the next page.
REWRITING = """
<script>
(async () => {{
  history[{method}](null, '', {address});
  await report({{page: {method}, href: location.href, results: await export_all({id}, {method})}});
  location.replace({next});
}})();
</script>
"""


def rewriting_page(method, address, export_id, next_page):
    values = {name: json.dumps(value) for name, value in
              (("method", method), ("address", address), ("id", export_id), ("next", next_page))}
    return html(KIT + REWRITING.format(**values))


# A page of another path that frames the studio page, then goes on to the studio page proper.
FRAMES = """
<body>
<script>
history.replaceState(null, '', '/my-studio/');
const frame = document.createElement('iframe');
frame.src = '/my-studio/?frame-in-elsewhere';
document.body.appendChild(frame);
setTimeout(() => location.replace('/my-studio/?studio#fragment'), 3000);
</script>
"""


class CallerAddress(StudioTestCase):
    def refusal(self, command, url, top=None):
        text = f"command {command} not allowed on window main, webview main, URL {url}"
        return {"error": text + (f", top document {top}" if top else "")}

    def refused_export(self, url, top=None):
        return [self.refusal(command, url, top)
                for command in ("begin_report_export", "write_report_piece", "finish_report_export")]

    def test_history_rewrites_and_frames_do_not_change_the_verdict(self):
        self.studio.page("/my-studio/", html(STUDIO_PAGE))
        self.studio.page("/elsewhere/replace",
                         rewriting_page("replaceState", "/my-studio/", "aaaaaaaaaaaa", "/elsewhere/push"))
        self.studio.page("/elsewhere/push",
                         rewriting_page("pushState", "/my-studio/?tab#x", "bbbbbbbbbbbb", "/elsewhere/frames"))
        self.studio.page("/elsewhere/frames", html(FRAMES))
        self.launch()
        reports = self.studio.wait_reports(5, timeout=60)
        by_page = {report.pop("page"): report for report in reports}
        self.assertEqual(sorted(by_page),
                         ["frame-in-elsewhere", "frame-in-studio", "pushState", "replaceState", "studio"])

        # The rewritten address took effect in the page, and changed nothing for the bridge.
        self.assertEqual(by_page["replaceState"]["href"], f"{STUDIO}/my-studio/")
        self.assertEqual(by_page["replaceState"]["results"], self.refused_export(f"{STUDIO}/elsewhere/replace"))
        self.assertEqual(by_page["pushState"]["href"], f"{STUDIO}/my-studio/?tab#x")
        self.assertEqual(by_page["pushState"]["results"], self.refused_export(f"{STUDIO}/elsewhere/push"))
        # The studio page framed by a page of another path.
        self.assertEqual(by_page["frame-in-elsewhere"]["results"],
                         self.refused_export(f"{STUDIO}/my-studio/?frame-in-elsewhere", f"{STUDIO}/elsewhere/frames"))

        # The studio page itself, with a query and a fragment, and after rewriting its address within /my-studio/;
        # a frame of it inside it.
        self.assertEqual(by_page["studio"]["results"],
                         [{"ok": True}, {"ok": None}, {"ok": None}, {"ok": True}, {"ok": True}])
        self.assertEqual(by_page["frame-in-studio"]["results"], [{"ok": True}, {"ok": None}, {"ok": None}])

        folder = os.path.join(self.home, "Desktop", "Orvanto Studio")
        saved = sorted(name for name in os.listdir(folder) if not name.startswith("."))
        self.assertEqual(saved, ["frame-in-studio — ffffffffffff", "query — dddddddddddd"])


# A frame that calls two export commands and tells the page that framed it what it got and how long its own
# address is.
LONG_FRAME = """
(async () => {
  const results = [await call('begin_report_export', {id: 'cccccccccccc', title: 'long'}),
                   await call('open_report_export', {id: 'cccccccccccc', title: 'long'})];
  parent.postMessage({bytes: location.href.length, results}, '*');
})();
"""

# The studio page frames documents with long addresses: data: documents of 1.2 MB (below the longest request,
# so that a relay would post them) and the studio page itself under a query longer than the relay sends; then
# it exports itself.
LONG_ADDRESSES = KIT + """
<body>
<script>
if (location.search.startsWith('?frame')) {
  FRAME_SCRIPT
} else {
  const answers = [];
  addEventListener('message', async (event) => {
    answers.push(event.data);
    if (answers.length < FRAMES + 1) return;
    await report({frames: answers, own: await export_all('bbbbbbbbbbbb', 'own')});
  });
  for (let i = 0; i < FRAMES; i++) {
    const frame = document.createElement('iframe');
    frame.src = 'data:text/html,' + encodeURIComponent(DATA_FRAME) + '<!--' + String(i).repeat(1200 * 1000) + '-->';
    document.body.appendChild(frame);
  }
  const studio = document.createElement('iframe');
  studio.src = '/my-studio/?frame-' + 'q'.repeat(12000);
  document.body.appendChild(studio);
}
</script>
"""


class LongAddresses(StudioTestCase):
    def test_a_long_address_reaches_the_shell_cut_and_comes_back_cut(self):
        frames = 3
        data_frame = html(KIT + "<script>" + LONG_FRAME + "</script>")
        self.studio.page("/my-studio/", html(LONG_ADDRESSES.replace("FRAME_SCRIPT", LONG_FRAME)
                                             .replace("FRAMES", str(frames))
                                             .replace("DATA_FRAME", script_literal(data_frame))))
        self.launch()
        report = self.studio.wait_reports(1, timeout=90)[0]
        self.assertEqual(report["own"], [{"ok": True}, {"ok": None}, {"ok": None}], "the studio page still exports")
        self.assertEqual(len(report["frames"]), frames + 1)
        for frame in report["frames"]:
            with self.subTest(bytes=frame["bytes"]):
                self.assertGreater(frame["bytes"], 8192)
                for command, result in zip(("begin_report_export", "open_report_export"), frame["results"]):
                    error = result.get("error", "")
                    # The shell names the address by its start and its whole length, as a log line does, instead
                    # of repeating megabytes in every answer.
                    self.assertLess(len(error), 1024, error[:300])
                    found = re.fullmatch(rf"command {command} not allowed on window main, webview main, URL "
                                         rf"((?:data:text/html,|{re.escape(STUDIO)}/my-studio/\?frame-)[^…]*)"
                                         rf"… \({frame['bytes']} bytes\)", error)
                    self.assertIsNotNone(found, error[:300])
                    self.assertLessEqual(len(found.group(1).encode()), 200)
        # The studio page under a query longer than the relay sends reached the shell cut, so it was granted
        # nothing, although its whole address matches the studio's grant.
        folder = os.path.join(self.home, "Desktop", "Orvanto Studio")
        saved = sorted(name for name in os.listdir(folder) if not name.startswith("."))
        self.assertEqual(saved, ["own — bbbbbbbbbbbb"])


class ReplyText(StudioTestCase):
    def test_an_error_text_with_u0000_arrives_whole(self):
        self.studio.page("/my-studio/", html(KIT + """
<script>
call('no\\u0000such', {}).then((outcome) => report(outcome));
</script>"""))
        self.launch()
        self.assertEqual(self.studio.wait_reports(1, timeout=30), [{"error": "command no\x00such not found"}])


if __name__ == "__main__":
    unittest.main()
