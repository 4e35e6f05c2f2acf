"""CPU time of the program's own process (the UI process) while the studio page opens FRAMES frames (default 150)
with 1.4 MB data: addresses, each of which makes one bridge call (CALL=1, the default) or none (CALL=0). Runs on
the e2e harness against a test build, like an e2e module:

    cd tests/e2e && ORVANTO_E2E_CONFIG=$PWD/../../build-ci/e2e/config.json \
        PYTHONPATH=$PWD:$PWD/../../bench FRAMES=150 CALL=1 python3 -m unittest frame_addresses

It prints one line, e.g. "FRAMES=150 CALL=True ui_cpu_s=42.9 page_ms=53865". A figure, not a test: it checks
nothing but that every frame was answered."""
import os
import sys
import unittest

from harness import StudioTestCase, html, script_literal

FRAMES = int(os.environ.get("FRAMES", "150"))
CALL = os.environ.get("CALL", "1") == "1"

FRAME = """<script>
if (CALL) window.__ORVANTO_BRIDGE__.invoke('begin_report_export', {id: 'cccccccccccc', title: 'x'})
    .then(() => parent.postMessage('done', '*'), () => parent.postMessage('done', '*'));
else parent.postMessage('done', '*');
</script>"""

PAGE = """<body><script>
let done = 0;
const start = performance.now();
addEventListener('message', () => { if (++done === FRAMES) report({ms: performance.now() - start}); });
for (let i = 0; i < FRAMES; i++) {
  const frame = document.createElement('iframe');
  frame.src = 'data:text/html,' + encodeURIComponent(BODY) + '<!--' + String(i % 10).repeat(1400 * 1000) + '-->';
  document.body.appendChild(frame);
}
</script>"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Measure(StudioTestCase):
    def test_cpu(self):
        body = FRAME.replace("CALL", "true" if CALL else "false")
        self.studio.page("/my-studio/", html(PAGE.replace("FRAMES", str(FRAMES))
                                             .replace("BODY", script_literal(body))))
        program = self.launch()
        reports = self.studio.wait_reports(1, timeout=580)
        self.assertTrue(reports)
        print(f"\nFRAMES={FRAMES} CALL={CALL} ui_cpu_s={cpu_seconds(program.process.pid):.1f} "
              f"page_ms={reports[0]['ms']:.0f}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
