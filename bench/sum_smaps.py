"""Where two subjects' memory differs, by mapping: sums Pss per mapping name over the smaps files that
`bench/run --smaps DIR` kept, averages over the runs of each subject, and prints the largest differences.

    python3 bench/sum_smaps.py DIR program-*-orvanto-studio-* bare-*-bare_webview-*
"""

import collections
import glob
import os
import re
import sys

HEADER = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def pss_by_mapping(path):
    """Pss in KiB per mapping name (the file's path, [heap], [anon] for an unnamed one) of one smaps file."""
    sums = collections.Counter()
    name = None
    with open(path, encoding="utf-8", errors="replace") as smaps:
        for line in smaps:
            header = HEADER.match(line)
            if header:
                name = header.group(1) or "[anon]"
            elif line.startswith("Pss:") and name is not None:
                sums[name] += int(line.split()[1])
    return sums


def average(files):
    total = collections.Counter()
    for path in files:
        total.update(pss_by_mapping(path))
    return {name: kib / len(files) for name, kib in total.items()} if files else {}


def main():
    folder, first, second = sys.argv[1:4]
    a_files = glob.glob(os.path.join(folder, first))
    b_files = glob.glob(os.path.join(folder, second))
    if not a_files or not b_files:
        sys.exit(f"no smaps files match: {len(a_files)} and {len(b_files)}")
    a, b = average(a_files), average(b_files)
    print(f"{first}: {sum(a.values()) / 1024:.1f} MiB over {len(a_files)} runs; "
          f"{second}: {sum(b.values()) / 1024:.1f} MiB over {len(b_files)} runs")
    differences = sorted(((a.get(n, 0) - b.get(n, 0), n) for n in set(a) | set(b)), reverse=True)
    for kib, name in differences[:25]:
        if abs(kib) >= 100:
            print(f"{kib / 1024:+8.2f} MiB  {name}")


if __name__ == "__main__":
    main()
