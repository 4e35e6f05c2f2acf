#!/usr/bin/env python3
"""A long run of the real program: many exports in one run, driven by the studio page, with figures for memory,
open descriptors and child processes. Not part of the test command; run it by hand, under the end-to-end lock:

    cd tests/e2e && ORVANTO_E2E_CONFIG=<build>/e2e/config.json flock /tmp/orvanto-e2e.lock python3 long_run.py

It prints the figures and ends with status 1 when the resident memory grew by more than the allowed margin
between the first hundred exports and the end, or when descriptors or child processes were left behind.
"""

import argparse
import shutil
import sys
import tempfile
import time

from harness import Display, Program, Studio, open_descriptors, resident_kib, wait_until, web_processes
from test_faults import export_loop_page, settled


def figures(pid):
    """What the run watches, once the openers that the program started have ended."""
    state = settled(pid)
    web = web_processes(pid)
    return {
        "program_rss_kib": resident_kib(pid),
        "web_rss_kib": resident_kib(web[0]) if web else None,
        "descriptors": len(state["descriptors"]),  # the engine's /proc and /sys monitors left out
        "all_descriptors": len(open_descriptors(pid)),
        "children": state["children"],
        "zombies": [child for child in state["children"] if len(child) > 2],
    }


def show(label, values):
    web = f"{values['web_rss_kib'] / 1024:.1f} MiB" if values["web_rss_kib"] is not None else "none"
    children = ", ".join(" ".join(map(str, child)) for child in values["children"]) or "none"
    print(f"{label:>14}: program RSS {values['program_rss_kib'] / 1024:.1f} MiB, web process RSS {web}, "
          f"{values['descriptors']} open descriptors ({values['all_descriptors']} with /proc and /sys), "
          f"children: {children}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exports", type=int, default=1000)
    parser.add_argument("--first", type=int, default=100, help="exports before the first measurement")
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--pieces", type=int, default=3)
    parser.add_argument("--piece-size", type=int, default=700)
    parser.add_argument("--memory-margin-mib", type=float, default=5.0)
    options = parser.parse_args()

    display = Display()
    studio = Studio()
    home = tempfile.mkdtemp(prefix="orvanto-long-run-")
    program = None
    try:
        studio.page("/my-studio/", export_loop_page(options.exports, [options.first, options.exports],
                                                    files=options.files, pieces=options.pieces,
                                                    piece_size=options.piece_size, open_every=100))
        program = Program(display, home)
        pid = program.process.pid
        if not wait_until(lambda: "/gate/start" in studio.requests, timeout=60):
            raise RuntimeError("the studio page did not load")
        before = figures(pid)
        show("before", before)

        started = time.monotonic()
        studio.open_gate("start")
        first = studio.wait_reports(1, timeout=3600)[0]
        first_seconds = time.monotonic() - started
        after_first = figures(pid)
        show(f"after {first['done']}", after_first)
        print(f"{'':>14}  {first_seconds:.1f} s, errors: {first['errors'] or 'none'}", flush=True)

        studio.open_gate(f"after-{options.first}")
        last = studio.wait_reports(2, timeout=36000)[1]
        total_seconds = time.monotonic() - started
        at_end = figures(pid)
        show(f"after {last['done']}", at_end)
        print(f"{'':>14}  {total_seconds:.1f} s in all, errors: {last['errors'] or 'none'}", flush=True)

        calls = options.exports * (options.files * options.pieces + 2)
        print(f"{options.exports} exports of {options.files} files in {options.pieces} pieces of "
              f"{options.piece_size} bytes: about {calls} calls, {calls / total_seconds:.0f} calls/s, "
              f"{len(program.opener_calls())} folders opened", flush=True)

        problems = []
        growth_mib = (at_end["program_rss_kib"] - after_first["program_rss_kib"]) / 1024
        print(f"program memory growth after the first {options.first}: {growth_mib:+.1f} MiB "
              f"(margin {options.memory_margin_mib} MiB)")
        if growth_mib > options.memory_margin_mib:
            problems.append(f"the program's memory grew by {growth_mib:.1f} MiB")
        if at_end["descriptors"] > max(before["descriptors"], after_first["descriptors"]) + 2:
            problems.append(f"descriptors: {before['descriptors']} before, {after_first['descriptors']} after "
                            f"{options.first}, {at_end['descriptors']} at the end")
        if at_end["children"] != before["children"] or at_end["zombies"]:
            problems.append(f"children: {before['children']} before, {at_end['children']} at the end")
        if first["errors"] or last["errors"]:
            problems.append("some calls failed")
        for problem in problems:
            print("PROBLEM:", problem)
        print("verdict:", "leaks or failures found" if problems else "no leak found")
        return 1 if problems else 0
    finally:
        if program is not None:
            program.stop()
        studio.stop()
        display.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
