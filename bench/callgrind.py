#!/usr/bin/env python3
"""Instruction counts of the paths of the real form, from callgrind.

Runs build/<preset>/bench/paint_paths once per path under
`valgrind --tool=callgrind --collect-atstart=no` (the driver switches the
collection on around the path only) and prints a table. Instruction counts
do not depend on the load of the machine, so they compare well between runs.

    bench/callgrind.py                    # every path, build/host
    bench/callgrind.py --build build/host --keep out/   # keep the callgrind files
    callgrind_annotate out/callgrind.styles.out          # where the instructions go
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

PATHS = [
    ("load", "read the form stream and create the form"),
    ("styles", "take the styles, first layout"),
    ("load+styles", "both together (target <= 2,000,000)"),
    ("start", "read, styles, layout and the first paint at 1.0"),
    ("start200", "the same at 2.0 (the skin's 2.0 version decoded)"),
    ("paint100", "full paint at 1.0 (640 x 480)"),
    ("paint150", "full paint at 1.5 (960 x 720)"),
    ("paint200", "full paint at 2.0 (1280 x 960)"),
    ("hover", "pointer onto the combo box + repaint"),
    ("dropdown", "open the drop-down + paint it"),
]


def count(driver, path, out_dir):
    out = os.path.join(out_dir, "callgrind.%s.out" % path)
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out, driver, path],
        capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("paint_paths %s failed:\n%s" % (path, run.stderr))
    total = None
    with open(out) as f:
        for line in f:
            m = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if m:
                total = int(m.group(1))
    if total is None:
        sys.exit("no totals in " + out)
    extra = run.stdout.strip()
    return total, extra


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "host"))
    parser.add_argument("--keep", help="folder to keep the callgrind files in")
    parser.add_argument("paths", nargs="*", help="only these paths")
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench", "paint_paths")
    if not os.path.exists(driver):
        sys.exit("%s is missing: cmake --build --preset host --target paint_paths" % driver)
    chosen = [p for p in PATHS if not args.paths or p[0] in args.paths]
    out_dir = args.keep or tempfile.mkdtemp(prefix="callgrind.")
    os.makedirs(out_dir, exist_ok=True)
    print("%-12s %14s  %s" % ("path", "instructions", "what"))
    for path, what in chosen:
        total, extra = count(driver, path, out_dir)
        print("%-12s %14s  %s%s" % (path, "{:,}".format(total), what, "  (" + extra + ")" if extra else ""))
    if args.keep:
        print("callgrind files in " + out_dir)


if __name__ == "__main__":
    main()
