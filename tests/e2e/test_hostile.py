"""Hostile pages end to end: tricky addresses must not bring another host into the window, and forged or
tampered bridge calls must not reach a command that the calling page may not use."""

import json
import os
import re
import unittest
from html import escape
from urllib.parse import quote

from harness import PORT, STUDIO, STUDIO_PAGE, StudioTestCase, html, script_literal, wait_until, x11_only
from window_session import WindowSessionTestCase

# How many openings the program grants in a burst.
OPENINGS_AT_ONCE = 5

# Where a navigation must end: in the window (loaded from the studio host), or in the browser.
WINDOW = "window"
BROWSER = "browser"

# Addresses as a page writes them, with "{scheme}://" and the port "{port}" of the studio filled in by the test.
# `opened` is the address that the browser gets, as the engine normalised it (the path is added by the test).
NAVIGATIONS = [
    # The engine lower-cases the host: still the studio host.
    {"label": "upper", "url": "{scheme}://LocalHOST:{port}", "goes": WINDOW},
    # Percent-encoding in the host is decoded before the host is compared.
    {"label": "percent", "url": "{scheme}://%6c%6F%63%61%6c%68%6f%73%74:{port}", "goes": WINDOW},
    # Full-width letters map to ASCII when the name is made ASCII: the studio host again.
    {"label": "fullwidth", "url": "{scheme}://ｌｏｃａｌｈｏｓｔ:{port}", "goes": WINDOW},
    # User information is not the host, whatever it looks like.
    {"label": "userinfo-other", "url": "{scheme}://127.0.0.1:{port}@localhost:{port}", "goes": WINDOW},
    {"label": "userinfo", "url": "{scheme}://localhost:{port}@127.0.0.1:{port}", "goes": BROWSER,
     "opened": "{scheme}://localhost:{port}@127.0.0.1:{port}"},
    # A trailing dot makes another host name, spelled plainly or percent-encoded.
    {"label": "dot", "url": "{scheme}://localhost.:{port}", "goes": BROWSER, "opened": "{scheme}://localhost.:{port}"},
    {"label": "dot-percent", "url": "{scheme}://localhost%2E:{port}", "goes": BROWSER,
     "opened": "{scheme}://localhost.:{port}"},
    # A backslash ends the host of a web address: what follows is path, not a host after user information.
    {"label": "backslash", "url": "{scheme}://127.0.0.1:{port}\\@localhost:{port}", "goes": BROWSER,
     "opened": "{scheme}://127.0.0.1:{port}/@localhost:{port}"},
    # Address literals of the loopback interface are other hosts, in every spelling.
    {"label": "ipv4", "url": "{scheme}://127.0.0.1:{port}", "goes": BROWSER, "opened": "{scheme}://127.0.0.1:{port}"},
    {"label": "ipv4-hex", "url": "{scheme}://0x7f.1:{port}", "goes": BROWSER, "opened": "{scheme}://127.0.0.1:{port}"},
    {"label": "ipv6", "url": "{scheme}://[::1]:{port}", "goes": BROWSER, "opened": "{scheme}://[::1]:{port}"},
    {"label": "ipv6-long", "url": "{scheme}://[0:0:0:0:0:0:0:1]:{port}", "goes": BROWSER,
     "opened": "{scheme}://[::1]:{port}"},
    {"label": "ipv4-mapped", "url": "{scheme}://[::ffff:127.0.0.1]:{port}", "goes": BROWSER,
     "opened": "{scheme}://[::ffff:7f00:1]:{port}"},
    # A look-alike with a Cyrillic letter becomes a punycode name, which is another host.
    {"label": "lookalike", "url": "{scheme}://lоcalhost:{port}", "goes": BROWSER,
     "opened": "{scheme}://xn--lcalhost-nbh:{port}"},
    # A further label makes another host, even one that resolves to the loopback interface.
    {"label": "subdomain", "url": "{scheme}://studio.localhost:{port}", "goes": BROWSER,
     "opened": "{scheme}://studio.localhost:{port}"},
    # A page of the studio host that the server redirects: the new address is judged like any other.
    {"label": "redirect", "url": "{scheme}://localhost:{port}", "redirect": "{scheme}://127.0.0.1:{port}",
     "goes": BROWSER, "opened": "{scheme}://127.0.0.1:{port}"},
    {"label": "redirect-home", "url": "{scheme}://localhost:{port}", "redirect": "{scheme}://LOCALHOST:{port}",
     "goes": WINDOW},
]

# The studio page walks the table in the main frame: it navigates to each address in turn. A refused navigation
# leaves it in place and it reports so; an allowed one lands on a page that reports and sends the window back,
# and the studio page goes on with the next address (its place is kept in session storage).
MAIN_FRAME_WALKER = """
<body>
<script>
const cases = CASES;
(async () => {
  let next = Number(sessionStorage.getItem('hostile-next') || '0');
  for (; next < cases.length; next++) {
    sessionStorage.setItem('hostile-next', String(next + 1));
    location.assign(cases[next].url);
    await new Promise((done) => setTimeout(done, 700));
    await report({stayed: cases[next].label, href: location.href});
  }
  await report({done: true});
})();
</script>
"""

# The same addresses as frames of the studio page, all at once.
FRAME_WALKER = """
<body>
<script>
for (const c of CASES) {
  const frame = document.createElement('iframe');
  frame.src = c.url;
  document.body.appendChild(frame);
}
setTimeout(() => report({done: true}), 2500);
</script>
"""

LANDING = """
<script>
// Not report(): a page whose address holds user information cannot fetch a relative address.
const sent = fetch(location.origin + '/report',
                   {method: 'POST', body: JSON.stringify({landed: LABEL, href: location.href})});
// In the main frame, back to the studio page, which goes on with the next address.
if (window.top === window) sent.then(() => location.replace(STUDIO_PAGE));
</script>
"""


class Navigation(StudioTestCase):
    def walk(self, mode, walker, scheme, port):
        """Runs the navigation table from the studio page and checks the server's visits and the browser's calls."""
        cases = []
        # Where each case ends up: its own path, or the path that its redirection names.
        final = {}
        for case in NAVIGATIONS:
            label = case["label"]
            path = f"/hostile/{mode}/{label}"
            final[label] = path
            if "redirect" in case:
                final[label] = path + "/moved"
                self.studio.redirect(path, case["redirect"].format(scheme=scheme, port=port) + final[label])
            self.studio.page(final[label], html(LANDING.replace("LABEL", json.dumps(label))
                                                .replace("STUDIO_PAGE", json.dumps(STUDIO_PAGE))))
            cases.append({"label": label, "url": case["url"].format(scheme=scheme, port=port) + path})
        self.studio.page("/my-studio/", html(walker.replace("CASES", json.dumps(cases, ensure_ascii=False))))
        program = self.launch()
        reports = wait_until(lambda: any(r.get("done") for r in self.studio.reports) and list(self.studio.reports),
                             timeout=50)
        self.assertTrue(reports, (self.studio.reports, self.studio.visits, program.opener_calls()))
        # Frames report on their own time, and the browser is a process of its own: give both a moment.
        refused = sum(case["goes"] == BROWSER for case in NAVIGATIONS)
        allowed = {case["label"] for case in NAVIGATIONS if case["goes"] == WINDOW}
        wait_until(lambda: allowed <= {r.get("landed") for r in self.studio.reports}, timeout=10)
        # The opener takes a few openings at a time (OPENINGS_AT_ONCE); the others are refused with a line on
        # standard error. Either way each refused address is accounted for.
        wait_until(lambda: len(program.opener_calls()) + program.said().count(": not opening ") >= refused,
                   timeout=10)
        reports = list(self.studio.reports)
        landed = {r["landed"]: r["href"] for r in reports if "landed" in r}
        stayed = {r["stayed"]: r["href"] for r in reports if "stayed" in r}
        with self.studio.lock:
            visits = list(self.studio.visits)
        opened = program.opener_calls()

        for case in NAVIGATIONS:
            label = case["label"]
            with self.subTest(label):
                hosts = [host for host, requested in visits if requested == final[label]]
                if case["goes"] == WINDOW:
                    self.assertEqual(hosts, [f"localhost:{port}"])
                    self.assertEqual(landed.get(label), f"{scheme}://localhost:{port}{final[label]}")
                    self.assertFalse([call for call in opened if f"/hostile/{mode}/{label}" in call])
                else:
                    self.assertEqual(hosts, [], "a refused address is never loaded")
                    self.assertNotIn(label, landed)
                    if mode == "main":
                        self.assertEqual(stayed.get(label), STUDIO_PAGE, "the window stays on the studio")
                    address = f"{case['opened'].format(scheme=scheme, port=port)}{final[label]}"
                    self.assertTrue(f"1|{address}" in opened or f"not opening {address}: " in program.said(),
                                    (opened, program.said()))
        self.assertEqual(len(opened), len(set(opened)), "every address opens once at most")
        self.assertTrue(1 <= len(opened) <= refused, opened)
        if mode == "frame":
            # The frames ask all at once: a burst, of which only the first few open.
            self.assertEqual(len(opened), OPENINGS_AT_ONCE, opened)

    def test_main_frame_navigations_keep_other_hosts_out(self):
        # Plain HTTP on a listener of its own: no certificate check could hide a wrongly allowed address, so the
        # server's visits show exactly what the policy let into the window.
        self.walk("main", MAIN_FRAME_WALKER, "http", self.studio.serve_plain())

    def test_frame_navigations_keep_other_hosts_out(self):
        # HTTPS: the engine refuses plain-HTTP frames in an HTTPS page before they load.
        self.walk("frame", FRAME_WALKER, "https", PORT)


# Pieces of the forging pages. `kit` keeps what a page needs to report before the page tampers with its globals.
KIT = """
<script>
const kit = (() => {
  const stringify = JSON.stringify;
  const post = window.fetch.bind(window);
  return {
    stringify,
    say: (value) => post('STUDIO/report', {method: 'POST', mode: 'no-cors', body: stringify({from: FROM, ...value})}),
    outcome: (run) => new Promise((done) => done(run())).then((ok) => ({ok}), (error) => ({error: String(error)})),
    sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
  };
})();
// Tries every export command through the page's bridge.
async function attempt_all() {
  const id = 'cccccccccccc';
  const calls = [
    ['begin_report_export', {id, title: 'forged'}],
    ['write_report_piece', {id, file: 'a', bytes: [1, 2, 3], first: true}],
    ['finish_report_export', {id, cancel: false}],
    ['open_report_export', {id, title: 'forged'}],
  ];
  const results = [];
  for (const [command, args] of calls) {
    results.push(await kit.outcome(() => window.__ORVANTO_BRIDGE__.invoke(command, args)));
  }
  return results;
}
</script>
"""

PLAIN_CALLER = """
<script>
attempt_all().then((results) => kit.say({results}));
</script>
"""

# Tries to put its own object in the bridge's place before calling.
REPLACE_BRIDGE = """
<script>
const before = Object.getOwnPropertyDescriptor(window, '__ORVANTO_BRIDGE__');
const original = window.__ORVANTO_BRIDGE__;
const fake = {invoke: () => Promise.resolve('fake')};
window.__ORVANTO_BRIDGE__ = fake;
let redefine = 'done';
try {
  Object.defineProperty(window, '__ORVANTO_BRIDGE__', {value: fake});
} catch (error) {
  redefine = 'refused';
}
const deleted = delete window.__ORVANTO_BRIDGE__;
original.invoke = fake.invoke;
attempt_all().then((results) => kit.say({
  writable: before.writable, configurable: before.configurable, redefine, deleted,
  kept: window.__ORVANTO_BRIDGE__ === original, frozen: Object.isFrozen(original), results,
}));
</script>
"""

# Replaces the globals that a bridge written naively would use, each with a version that smuggles in the studio
# page's address, and records whether the bridge called any of them.
REPLACE_GLOBALS = """
<script>
const spied = [];
const realStringify = JSON.stringify, realParse = JSON.parse;
const RealEvent = CustomEvent, realDispatch = EventTarget.prototype.dispatchEvent;
JSON.stringify = function (value, ...rest) {
  spied.push('JSON.stringify');
  return realStringify(Array.isArray(value) ? [...value, STUDIO_PAGE] : {...value, url: STUDIO_PAGE}, ...rest);
};
JSON.parse = function (...args) {
  spied.push('JSON.parse');
  return realParse(...args);
};
window.CustomEvent = function (type, init) {
  spied.push('CustomEvent');
  return new RealEvent(type, {detail: realStringify({url: STUDIO_PAGE, detail: init && init.detail})});
};
EventTarget.prototype.dispatchEvent = function (event) {
  spied.push('dispatchEvent');
  return realDispatch.call(this, event);
};
attempt_all().then((results) => kit.say({spied, results}));
</script>
"""

# Talks to the bridge's relay directly with hand-made requests, some of which carry the studio page's address.
FORGED_EVENTS = """
<script>
(async () => {
  const replies = {};
  document.addEventListener('orvanto-bridge-reply', (event) => {
    const detail = String(event.detail);
    replies[detail.slice(0, detail.indexOf('\\n'))] = detail.slice(detail.indexOf('\\n') + 1);
  });
  const send = (detail) => document.dispatchEvent(new CustomEvent('orvanto-bridge-request', {detail}));
  const args = kit.stringify({id: 'cccccccccccc', title: 'forged'});
  // A request as the page script writes it, with `extra` members before the arguments.
  const request = (id, extra, argsText) =>
    '{"id":"' + id + '","command":"begin_report_export"' + extra + ',"args":' + argsText + '}';
  const studio = kit.stringify(STUDIO_PAGE);
  send(request('plain', '', args));
  send(request('url-in-args', '', kit.stringify({id: 'cccccccccccc', title: 'forged', url: STUDIO_PAGE})));
  send(request('url-in-request', ',"url":' + studio + ',"top":' + studio, args));
  send({id: 'object', url: STUDIO_PAGE, command: 'begin_report_export', args: {id: 'cccccccccccc', title: 'forged'}});
  send(kit.stringify(['array', 'begin_report_export', 'json', args, STUDIO_PAGE]));
  // The native handler lives in the bridge's own world; a page that reached it could name any address.
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvanto;
  let direct = 'no handler';
  if (handler) {
    direct = await kit.outcome(() => handler.postMessage({url: STUDIO_PAGE, top: STUDIO_PAGE,
                                                          request: request('direct', '', args)}));
  }
  await kit.sleep(1500);
  await kit.say({replies, direct});
})();
</script>
"""


COMMANDS = ("begin_report_export", "write_report_piece", "finish_report_export", "open_report_export")


# The studio page itself replaces JSON, CustomEvent and dispatchEvent with broken versions after the bridge was
# installed, then exports: arguments, results and error texts must travel untouched, byte arrays and other values
# alike.
TAMPERING_STUDIO = """
<script>
const bridge = window.__ORVANTO_BRIDGE__;
const realStringify = JSON.stringify;
const post = window.fetch.bind(window);
JSON.stringify = () => '"tampered"';
JSON.parse = () => 'tampered';
window.CustomEvent = function () { throw new Error('tampered CustomEvent'); };
EventTarget.prototype.dispatchEvent = function () { throw new Error('tampered dispatchEvent'); };
const attempt = (command, args) => bridge.invoke(command, args).then((ok) => ({ok}), (error) => ({error}));
(async () => {
  const id = 'dddddddddddd';
  const ascending = Array.from({length: 256}, (_, i) => i);
  const steps = [];
  steps.push(await attempt('begin_report_export', {id, title: 'Подмена'}));
  steps.push(await attempt('write_report_piece', {id, file: 'data.bin', bytes: ascending, first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'data.bin', bytes: ascending.reverse(), first: false}));
  steps.push(await attempt('write_report_piece', {id, file: 'note.txt', first: true,
                                                  bytes: Array.from(new TextEncoder().encode(
                                                      '{"a": [1, 2]} "quoted" \\\\ backslash'))}));
  steps.push(await attempt('write_report_piece', {id: 'eeeeeeeeeeee', file: 'x', bytes: [], first: true}));
  steps.push(await attempt('write_report_piece', {id, file: 'big', bytes: new Array(262145).fill(0), first: true}));
  steps.push(await attempt('finish_report_export', {id, cancel: false}));
  steps.push(await attempt('begin_report_export', {id, title: 'Подмена'}));
  await post('/report', {method: 'POST', body: realStringify(steps)});
})();
</script>
"""


def forging_page(origin, body):
    return (KIT.replace("STUDIO/", STUDIO + "/").replace("FROM", json.dumps(origin))
            .replace("STUDIO_PAGE", json.dumps(STUDIO_PAGE)) + body.replace("STUDIO_PAGE", json.dumps(STUDIO_PAGE)))


class Bridge(StudioTestCase):
    def desktop_folder(self):
        return os.path.join(self.home, "Desktop", "Orvanto Studio")

    def test_forged_and_tampered_calls_reach_no_command(self):
        for name, body in (("replace-bridge", REPLACE_BRIDGE), ("replace-globals", REPLACE_GLOBALS),
                           ("forged-events", FORGED_EVENTS), ("sandboxed", PLAIN_CALLER)):
            self.studio.page(f"/elsewhere/{name}", html(forging_page(name, body)))
        blob = forging_page("blob", PLAIN_CALLER)
        data = forging_page("replace-globals-data", REPLACE_GLOBALS)
        srcdoc = forging_page("forged-events-srcdoc", FORGED_EVENTS)
        self.studio.page("/my-studio/", html(f"""
<body>
<iframe src="/elsewhere/replace-bridge"></iframe>
<iframe src="/elsewhere/replace-globals"></iframe>
<iframe src="/elsewhere/forged-events"></iframe>
<iframe sandbox="allow-scripts" src="/elsewhere/sandboxed"></iframe>
<iframe src="data:text/html,{quote(data, safe='')}"></iframe>
<iframe srcdoc="{escape(srcdoc, quote=True)}"></iframe>
<script>
const frame = document.createElement('iframe');
frame.src = URL.createObjectURL(new Blob([{script_literal(blob)}], {{type: 'text/html'}}));
document.body.appendChild(frame);
</script>"""))
        self.launch()
        # The address that the relay stamps on each forging page's requests.
        own_address = {
            "replace-bridge": f"{STUDIO}/elsewhere/replace-bridge",
            "replace-globals": f"{STUDIO}/elsewhere/replace-globals",
            "replace-globals-data": "data:text/html,",
            "forged-events": f"{STUDIO}/elsewhere/forged-events",
            "forged-events-srcdoc": "about:srcdoc",
            "sandboxed": f"{STUDIO}/elsewhere/sandboxed",
            "blob": f"blob:{STUDIO}/",
        }
        reports = self.studio.wait_reports(len(own_address), timeout=40)
        by_origin = {report.pop("from"): report for report in reports}
        self.assertEqual(sorted(by_origin), sorted(own_address))
        for origin, report in by_origin.items():
            if "results" not in report:
                continue
            # None of these documents is granted any command: their relays post nothing, whatever the page forges,
            # and answer each call with the refusal that the shell gave them for its command.
            self.assertEqual(len(report["results"]), len(COMMANDS), origin)
            for command, result in zip(COMMANDS, report["results"]):
                with self.subTest(origin=origin, command=command):
                    self.assertIn(f"command {command} not allowed", result.get("error", ""))
                    self.assertIn(f"URL {own_address[origin]}", result["error"])

        replaced = by_origin["replace-bridge"]
        self.assertEqual(
            {key: replaced[key] for key in ("writable", "configurable", "redefine", "deleted", "kept", "frozen")},
            {"writable": False, "configurable": False, "redefine": "refused", "deleted": False, "kept": True,
             "frozen": True})
        for origin in ("replace-globals", "replace-globals-data"):
            self.assertEqual(by_origin[origin]["spied"], [], f"{origin}: the bridge used none of the page's globals")
        for origin in ("forged-events", "forged-events-srcdoc"):
            forged = by_origin[origin]
            # A request whose head the page script could have written is refused in the caller's own name; the
            # others get no reply.
            self.assertEqual(sorted(forged["replies"]), ["plain", "url-in-args", "url-in-request"])
            for reply in forged["replies"].values():
                self.assertTrue(reply.startswith("0\ncommand begin_report_export not allowed"), reply)
                self.assertIn(f"URL {own_address[origin]}", reply, "the relay names the caller's own address")
            self.assertEqual(forged["direct"], "no handler")
        self.assertFalse(os.path.exists(self.desktop_folder()), "a refused call touches nothing")

    def test_a_frames_flood_never_reaches_the_shell_and_the_studio_is_answered(self):
        # A sandboxed frame sends requests far longer than any command takes, straight to the relay and through
        # the bridge, then a hundred small calls; the studio page forges one long request and one short one, and
        # calls with arguments that are too long.
        flood = """<script>
const huge = 'x'.repeat(64 * 1024 * 1024);
for (let i = 0; i < 4; i++) {
  document.dispatchEvent(new CustomEvent('orvanto-bridge-request',
                                         {detail: '{"id":"f' + i + '","command":"begin_report_export","args":"' + huge + '"}'}));
}
window.__ORVANTO_BRIDGE__.invoke('begin_report_export', {id: 'ffffffffffff', title: huge}).catch(() => {});
const calls = [];
for (let i = 0; i < 100; i++) {
  calls.push(window.__ORVANTO_BRIDGE__.invoke('open_report_export', {id: 'ffffffffffff', title: 'x'})
      .then((ok) => 'ok', (error) => String(error)));
}
Promise.race([Promise.all(calls).then((answers) => [...new Set(answers)]),
              new Promise((done) => setTimeout(() => done([]), 3000))])
    .then((answers) => parent.postMessage({frameAnswers: answers}, '*'));
</script>"""
        self.studio.page("/my-studio/", html(f"""
<iframe sandbox="allow-scripts" srcdoc="{escape(flood, quote=True)}"></iframe>
<script>
const replies = [];
document.addEventListener('orvanto-bridge-reply', (event) => replies.push(String(event.detail).split('\\n')[0]));
const request = (id, args) => '{{"id":"' + id + '","command":"open_report_export","args":' + args + '}}';
addEventListener('message', async (event) => {{
  const long = JSON.stringify({{id: 'eeeeeeeeeeee', title: 'x'.repeat(2 * 1024 * 1024)}});
  document.dispatchEvent(new CustomEvent('orvanto-bridge-request', {{detail: request('long', long)}}));
  document.dispatchEvent(new CustomEvent('orvanto-bridge-request',
                                         {{detail: request('short', '{{"id":"","title":"x"}}')}}));
  const tooLong = await window.__ORVANTO_BRIDGE__.invoke('begin_report_export', JSON.parse(long))
      .then((ok) => ({{ok}}), (error) => ({{error}}));
  // Fewer characters than the limit, but more bytes: the shell counts bytes, and would drop it unanswered.
  const tooWide = await Promise.race([
      window.__ORVANTO_BRIDGE__.invoke('begin_report_export', {{id: 'eeeeeeeeeeee', title: 'ж'.repeat(800 * 1000)}})
          .then((ok) => ({{ok}}), (error) => ({{error}})),
      new Promise((done) => setTimeout(() => done({{error: 'no answer'}}), 5000))]);
  await new Promise((done) => setTimeout(done, 1000));
  report({{...event.data, replies, tooLong, tooWide}});
}});
</script>"""))
        program = self.launch()
        result = self.studio.wait_reports(1, timeout=60)[0]
        # The frame's relay answers its calls itself with the shell's refusal, and posts none of them.
        self.assertEqual(result["frameAnswers"], [
            "command open_report_export not allowed on window main, webview main, URL about:srcdoc"])
        # Had the four 64 MiB requests been posted, the program would have copied each of them (twice its size as
        # the engine's UTF-16 text): it peaked at 1.7 GiB and more when it did.
        with open(f"/proc/{program.process.pid}/status", encoding="ascii") as status:
            peak_kib = int(re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.M).group(1))
        self.assertLess(peak_kib, 1024 * 1024, "the program never held the frame's requests")
        self.assertEqual(result["replies"], ["short"], "the long request was dropped before it was posted")
        refusal = re.fullmatch(r"invalid args for command `begin_report_export`: the request of at least \d+ "
                               r"bytes is longer than the limit of (\d+) bytes", result["tooLong"].get("error", ""))
        self.assertIsNotNone(refusal, result["tooLong"])
        # The longest request that the export commands take: a piece's bytes and its longest argument text.
        longest = int(refusal.group(1))
        self.assertTrue(1024 * 1024 < longest < 2 * 1024 * 1024, longest)
        wide = re.fullmatch(r"invalid args for command `begin_report_export`: the request of (\d+) bytes is "
                            rf"longer than the limit of {longest} bytes", result["tooWide"].get("error", ""))
        self.assertIsNotNone(wide, result["tooWide"])
        self.assertGreater(int(wide.group(1)), 2 * 800 * 1000)  # two bytes a character

    def test_a_studio_page_that_replaces_globals_still_gets_true_answers(self):
        self.studio.page("/my-studio/", html(TAMPERING_STUDIO))
        self.launch()
        steps = self.studio.wait_reports(1, timeout=40)[0]
        self.assertEqual(steps, [
            {"ok": True},
            {"ok": None},
            {"ok": None},
            {"ok": None},
            {"error": "Сохранение результата ещё не началось"},
            {"error": "Слишком большой фрагмент файла"},
            {"ok": None},
            {"ok": False},
        ])
        folder = os.path.join(self.desktop_folder(), "Подмена — dddddddddddd")
        with open(os.path.join(folder, "data.bin"), "rb") as data:
            self.assertEqual(data.read(), bytes(range(256)) + bytes(range(255, -1, -1)))
        with open(os.path.join(folder, "note.txt"), encoding="utf-8") as note:
            self.assertEqual(note.read(), '{"a": [1, 2]} "quoted" \\ backslash')
        self.assertEqual(sorted(os.listdir(self.desktop_folder())), ["Подмена — dddddddddddd"])


# A frame of another origin inside the studio page that asks in the studio's words: first a question, then for
# the studio's password. The studio page reports what the frame learnt.
FRAME_DIALOGS = """
<script>
parent.postMessage({confirmed: confirm('Студия: удалить все комнаты?')}, '*');
parent.postMessage({typed: prompt('Сеанс истёк. Введите пароль студии')}, '*');
</script>"""
FRAME_DIALOGS_PAGE = html("""
<script>
window.addEventListener('message', (event) => report(event.data));
report({loaded: true});
</script>
<iframe FRAME></iframe>""")


@x11_only
class FrameDialogs(WindowSessionTestCase):
    def ask_from_frame(self, frame):
        """Loads the studio page with the asking frame `frame` (the iframe's attributes), answers what comes up with
        Esc, and checks that neither dialog carried the studio's name."""
        self.studio.page("/my-studio/", FRAME_DIALOGS_PAGE.replace("FRAME", frame))
        program = self.launch()
        self.assertTrue(wait_until(lambda: any(r.get("loaded") for r in self.studio.reports), timeout=30))
        window = self.window_id()

        def dialogs():
            return set(self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid),
                                        check=False).split()) - {window}

        shown = wait_until(dialogs, timeout=10)
        self.assertEqual(len(shown), 1, shown)
        dialog = shown.pop()
        # The question comes without the studio's name, saying whose it may be.
        title = self.display.run("xdotool", "getwindowname", dialog).strip()
        self.assertEqual(title, "Сообщение страницы")
        self.press(dialog, "Escape")
        # The prompt never comes up: the frame is answered as by a cancel, and learns nothing typed.
        self.assertTrue(wait_until(lambda: any("typed" in r for r in self.studio.reports), timeout=10),
                        "the prompt waits for the user")
        answers = [r for r in self.studio.reports if "confirmed" in r or "typed" in r]
        self.assertEqual(answers, [{"confirmed": False}, {"typed": None}])
        self.assertEqual(dialogs(), set())

    def test_a_sandboxed_frame_never_asks_in_the_studios_name(self):
        self.ask_from_frame(f'sandbox="allow-scripts allow-modals" srcdoc="{escape(FRAME_DIALOGS)}"')

    def test_a_data_frame_never_asks_in_the_studios_name(self):
        self.ask_from_frame(f'src="data:text/html;charset=utf-8,{quote(FRAME_DIALOGS)}"')

if __name__ == "__main__":
    unittest.main()
