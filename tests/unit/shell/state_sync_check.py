"""Checks that the window state reaches the disk before it takes its name: traces the state-file test's system
calls with strace and wants, around every rename of a temporary state file, the file synced before it and the
folder synced after it. A power cut then leaves the old state or the new one, never an empty file.

    state_sync_check.py SHELL_TESTS
"""

import re
import subprocess
import sys


def main():
    tests = sys.argv[1]
    trace = subprocess.run(
        ["strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", tests,
         "--gtest_filter=StateFile.WritesInOneRenameAndReadsBack"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    # One call a line, without the process id that -f adds and with strace's padding before " = " squeezed.
    calls = [re.sub(r"\s+", " ", line.split("] ", 1)[-1]) for line in trace.stderr.splitlines()
             if re.match(r"(\[pid +\d+\] )?\w+\(", line)]
    renames = [i for i, call in enumerate(calls) if re.match(r"rename\w*\(.*window\.json\..*\) = 0", call)]
    if not renames:
        print("no rename of a temporary state file was traced:\n" + trace.stderr)
        return 1
    failures = 0
    for i in renames:
        folder = re.match(r"rename\w*\((\d+),", calls[i])
        before = calls[i - 1] if i > 0 else ""
        after = calls[i + 1] if i + 1 < len(calls) else ""
        synced_file = re.match(r"f(data)?sync\((\d+)\) = 0", before)
        if not synced_file or (folder and synced_file.group(2) == folder.group(1)):
            print(f"the file was not synced before {calls[i]}: {before!r}")
            failures += 1
        if not folder or not after.startswith(f"fsync({folder.group(1)})"):
            print(f"the folder was not synced after {calls[i]}: {after!r}")
            failures += 1
    print(f"{len(renames)} renames traced, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
