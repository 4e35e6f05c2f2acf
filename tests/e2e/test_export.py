"""Report export end to end: the studio page saves a report through the real bridge, and nothing else can."""

import json
import os
import unittest

from harness import HOST, STUDIO, StudioTestCase, html

EXPORT_ID = "0123456789abcdefABCDEF"
TITLE = " . Отчёт: март/2024 . "
FOLDER = "Отчёт  март 2024 — " + EXPORT_ID

# attempt(command, args) answers {ok: result} or {error: text}, never throws.
ATTEMPT_JS = """
<script>
const bridge = window.__ORVANTO_BRIDGE__;
const attempt = async (command, args) => {
  try {
    return {ok: await bridge.invoke(command, args)};
  } catch (error) {
    return {error: error};
  }
};
</script>
"""

# Three files: one in three pieces, one in a nested folder, and one with a full 262144-byte piece.
EXPORT_PAGE = ATTEMPT_JS + """
<script>
const pattern = (n, seed) => Array.from({length: n}, (_, i) => (i * 31 + seed) % 256);
const utf8 = (text) => Array.from(new TextEncoder().encode(text));
(async () => {
  const id = 'EXPORT_ID', title = EXPORT_TITLE;
  const steps = [];
  steps.push(await attempt('begin_report_export', {id, title}));
  steps.push(await attempt('write_report_piece', {id, file: 'index.html', bytes: utf8('<h1>'), first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'index.html', bytes: utf8('Итоги'), first: false}));
  steps.push(await attempt('write_report_piece', {id, file: 'index.html', bytes: utf8('</h1>'), first: false}));
  steps.push(await attempt('write_report_piece', {id, file: 'img/charts/a.svg', bytes: [], first: true}));
  // Issued without waiting: they must still run in the order issued.
  const full = [
    attempt('write_report_piece', {id, file: 'отчёт/данные.bin', bytes: pattern(262144, 1), first: true}),
    attempt('write_report_piece', {id, file: 'отчёт/данные.bin', bytes: pattern(1000, 2), first: false}),
  ];
  for (const step of await Promise.all(full)) steps.push(step);
  steps.push(await attempt('write_report_piece', {id, file: 'too-big', bytes: pattern(262145, 0), first: true}));
  steps.push(await attempt('finish_report_export', {id, cancel: false}));
  steps.push(await attempt('begin_report_export', {id, title}));
  steps.push(await attempt('open_report_export', {id, title}));
  steps.push(await attempt('open_report_export', {id: 'nothex', title}));
  await report(steps);
})();
</script>
"""

ARGUMENT_ERRORS_PAGE = ATTEMPT_JS + """
<script>
(async () => {
  const id = 'aaaaaaaaaaaa';
  const steps = [await attempt('begin_report_export', {id, title: 'ошибки'})];
  steps.push(await attempt('write_report_piece', {id, file: 'a', bytes: [1, 2]}));
  steps.push(await attempt('write_report_piece', {id, file: 'b', bytes: [1, 256], first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'c', bytes: [1.5], first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'd', bytes: [-1], first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'e', bytes: [1], first: 1}));
  steps.push(await attempt('write_report_piece', {id, file: '../escape', bytes: [1], first: true}));
  steps.push(await attempt('no_such_command', {}));
  steps.push(await attempt('finish_report_export', {id: 'never-started', cancel: true}));
  // A name with U+0000 in it is another name, not the command before the NUL.
  steps.push(await attempt('finish_report_export\u0000', {id, cancel: true}));
  steps.push(await attempt('finish_report_export', {id, cancel: false, extra: 'ignored'}));
  await report(steps);
})();
</script>
"""

# Calls begin_report_export from the document it is in, and reports the outcome to the studio.
CALLER = """
<script>
window.__ORVANTO_BRIDGE__.invoke('begin_report_export', {id: 'bbbbbbbbbbbb', title: location.href})
  .then((value) => ({ok: value}), (error) => ({error: String(error)}))
  .then((outcome) => fetch('STUDIO/report', {method: 'POST', mode: 'no-cors',
                                                body: JSON.stringify({from: location.href, ...outcome})}));
</script>
"""


class Export(StudioTestCase):
    def desktop_folder(self):
        return os.path.join(self.home, "Desktop", "Orvanto Studio")

    def test_a_complete_export_lands_byte_for_byte(self):
        self.studio.page("/my-studio/", html(EXPORT_PAGE.replace("EXPORT_ID", EXPORT_ID).replace("EXPORT_TITLE", json.dumps(TITLE))))
        program = self.launch()
        steps = self.studio.wait_reports(1, timeout=60)[0]
        folder = os.path.join(self.desktop_folder(), FOLDER)
        self.assertEqual(steps[0], {"ok": True})
        self.assertEqual(steps[1:7], [{"ok": None}] * 6)
        self.assertEqual(steps[7], {"error": "Слишком большой фрагмент файла"})
        self.assertEqual(steps[8], {"ok": None})
        self.assertEqual(steps[9], {"ok": False}, "a saved export is not started again")
        self.assertEqual(steps[10], {"ok": None})
        self.assertEqual(steps[11], {"error": "Неверный номер отчёта"})

        with open(os.path.join(folder, "index.html"), encoding="utf-8") as index:
            self.assertEqual(index.read(), "<h1>Итоги</h1>")
        self.assertEqual(os.path.getsize(os.path.join(folder, "img", "charts", "a.svg")), 0)
        with open(os.path.join(folder, "отчёт", "данные.bin"), "rb") as data:
            expected = bytes((i * 31 + 1) % 256 for i in range(262144)) + bytes((i * 31 + 2) % 256 for i in range(1000))
            self.assertEqual(data.read(), expected)
        self.assertEqual(sorted(os.listdir(self.desktop_folder())), [FOLDER], "no temporary folder is left")
        self.assertEqual(program.opener_calls(), [f"1|{folder}"])

    def test_argument_errors_write_nothing(self):
        self.studio.page("/my-studio/", html(ARGUMENT_ERRORS_PAGE))
        self.launch()
        steps = self.studio.wait_reports(1, timeout=60)[0]
        self.assertEqual(steps[0], {"ok": True})
        self.assertEqual(steps[1], {"error": "invalid args `first` for command `write_report_piece`: "
                                             "command write_report_piece missing required key first"})
        for step in steps[2:5]:
            self.assertTrue(step["error"].startswith("invalid args `bytes` for command `write_report_piece`: "), step)
        self.assertTrue(steps[5]["error"].startswith("invalid args `first` for command `write_report_piece`: "))
        self.assertEqual(steps[6], {"error": "Недопустимый путь к файлу результата"})
        self.assertIn("no_such_command", steps[7]["error"])
        self.assertEqual(steps[8], {"error": "Сохранение результата ещё не началось"})
        self.assertIn("not found", steps[9]["error"])
        self.assertEqual(steps[10], {"ok": None})
        folder = os.path.join(self.desktop_folder(), "ошибки — aaaaaaaaaaaa")
        self.assertEqual(os.listdir(folder), [], "no argument error wrote anything")

    def test_only_the_studio_page_itself_may_export(self):
        caller = CALLER.replace("STUDIO", STUDIO)
        for path in ("/my-studio", "/my-studio/sub/", "/elsewhere"):
            self.studio.page(path, html(caller))
        srcdoc = caller.replace('"', "&quot;")
        self.studio.page("/my-studio/", html(f"""
<iframe src="/my-studio"></iframe>
<iframe src="/my-studio/sub/"></iframe>
<iframe src="/elsewhere"></iframe>
<iframe srcdoc="{srcdoc}"></iframe>
<iframe sandbox="allow-scripts" srcdoc="{srcdoc}"></iframe>
<iframe src="data:text/html,{caller.replace('"', '&quot;').replace('#', '%23').replace(chr(10), ' ')}"></iframe>
"""))
        self.launch()
        reports = self.studio.wait_reports(6, timeout=60)
        by_origin = {report["from"]: report for report in reports}
        self.assertEqual(len(reports), 6, reports)
        for origin, outcome in by_origin.items():
            self.assertIn("error", outcome, origin)
            self.assertIn("not allowed", outcome["error"], origin)
        self.assertFalse(os.path.exists(self.desktop_folder()), "a refused call touches nothing")

    def test_the_studio_page_over_http_may_not_export(self):
        plain_page = f"http://{HOST}:{self.studio.serve_plain()}/my-studio/"
        caller = CALLER.replace("STUDIO", STUDIO).replace("<script>", "").replace("</script>", "")
        self.studio.page("/my-studio/", html(f"""
<script>
if (location.protocol === 'http:') {{
  {caller}
}} else {{
  location.href = '{plain_page}';
}}
</script>"""))
        self.launch()
        report = self.studio.wait_reports(1, timeout=60)[0]
        self.assertEqual(report["from"], plain_page)
        self.assertIn("not allowed", report.get("error", ""))
        self.assertFalse(os.path.exists(self.desktop_folder()), "a refused call touches nothing")


if __name__ == "__main__":
    unittest.main()
