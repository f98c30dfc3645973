#!/usr/bin/python3
"""One program started in several environments, interleaved, on a private Xvfb.

    /usr/bin/python3 bench/tools/start_variants.py --program build/host/app/tryout --runs 9 \\
        kept:XDG_CACHE_HOME=/tmp/sv/cache  fontconfig:XDG_CACHE_HOME=/proc/none

Each variant is NAME[@PROGRAM]:VAR=VALUE[,VAR=VALUE...] (another
executable for that variant after @). For every start: exec -> the
first drawing after which the client's pixel (--pixel, default Tryout's
last one at 96 dpi) has its colour, timed by bench/tools/first_paint.c, and
RssAnon 0.6 s later. The first round is not counted. Prints medians.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True, type=Path)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--title", default="Form1")
    ap.add_argument("--pixel", default="639,479=f0f0f0")
    ap.add_argument("variants", nargs="+")
    args = ap.parse_args()
    variants = {}
    programs = {}
    for item in args.variants:
        name, _, pairs = item.partition(":")
        name, _, program = name.partition("@")
        variants[name] = dict(kv.split("=", 1) for kv in pairs.split(",") if kv)
        programs[name] = Path(program) if program else args.program
    with tempfile.TemporaryDirectory() as work:
        tool = Path(work) / "first_paint"
        subprocess.run(["cc", "-O2", "-o", str(tool), str(ROOT / "bench/tools/first_paint.c"), "-lXdamage", "-lXfixes", "-lX11"],
                       check=True)
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 64)
            if not chunk:
                sys.exit("Xvfb ended at start-up")
            number += chunk
        display = ":" + number.decode().strip()
        os.close(read_fd)
        results = {n: ([], []) for n in variants}
        try:
            for run in range(args.runs + 1):
                for name, extra in variants.items():
                    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")}
                    env.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=f"unix:path={work}/no-bus")
                    env.update(extra)
                    proc = subprocess.Popen([str(tool), "--timeout", "20", "--pixel", args.pixel, args.title, "--",
                                             str(programs[name])], env=env, stdout=subprocess.PIPE, text=True)
                    m = re.search(r"pid=(\d+).*paint_ms=(\S+)", proc.stdout.readline())
                    if m is None:
                        sys.exit(f"{name}: no frame")
                    pid = int(m.group(1))
                    time.sleep(0.6)
                    anon = next(int(line.split()[1]) for line in open(f"/proc/{pid}/status") if line.startswith("RssAnon:"))
                    os.kill(pid, 15)
                    proc.wait()
                    if run > 0:
                        results[name][0].append(float(m.group(2)))
                        results[name][1].append(anon)
        finally:
            xvfb.terminate()
            xvfb.wait()
    for name, (launch, anon) in results.items():
        print(f"{name:14s} launch {statistics.median(launch):6.1f} ms ({min(launch):.1f}-{max(launch):.1f})"
              f"  RssAnon {statistics.median(anon):.0f} KB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
