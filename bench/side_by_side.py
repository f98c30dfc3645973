#!/usr/bin/env python3
"""Tryout.exe, the bare window and the native-controls peer, side by side under Wine.

    python3 bench/side_by_side.py --preset win64 --runs 15

Starts the three programs alternately (the order rotates every run) under one
warm Wine (a private Xvfb, a prefix made once, a wineserver kept alive), and
measures for each start:

  launch_ms       exec of the Wine loader -> first drawing on the program's
                  top-level window, timed from outside by bench/tools/first_paint.c
                  with the X DAMAGE extension
  rss_anon_kb     RssAnon of the Windows process once it has settled (no CPU
  rss_kb          VmRSS        used over 0.3 s), before any input
  sweep_cpu_ms    utime+stime of the process during a fixed sweep of N pointer
                  moves across the window (until it has settled again);
                  sweep_server_ms the same for the wineserver
  idle_cpu_ms     utime+stime over S seconds with the pointer resting on a
  idle_wakeups    blank spot of the window; wake-ups = voluntary context
                  switches of all its threads over that time
  dropdown_first_ms  then, settled with the combo box focused: Alt+Down ->
  dropdown_again_ms  first drawing on the drop-down's top-level window, timed
                  from outside by bench/tools/dropdown_paint.c (XTEST keys, X
                  DAMAGE), the first drop-down of the process and, after
                  Escape, a second one
and once per program the exe size. It prints medians with min-max and IQR,
the ratios Tryout/Bare and Tryout/Peer against the targets, and writes the
raw data (JSON) and a PNG plot of the launch and sweep distributions.

The builds come from build/<preset> (`cmake --build --preset <preset>
--target Tryout Bare Peer`). Needs Xvfb, Wine, xdotool, x11-utils, gcc,
libx11-dev, libxdamage-dev, libxtst-dev and, for the plot, python3-matplotlib.
"""

from __future__ import annotations

import argparse
import json
import os
import platform
import re
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402  (the end-to-end harness: Xvfb, Wine prefix, xdotool)

CLK_TCK = os.sysconf("SC_CLK_TCK")

# Program name -> (path below build/<preset>, window title).
PROGRAMS = {
    "Tryout": ("app/Tryout.exe", "Form1"),
    "Bare": ("bench/Bare.exe", "Bare"),
    "Peer": ("bench/Peer.exe", "Form1"),
}

# Where the pointer rests while idle: a blank spot of the form (in 96-dpi
# units from the client's top-left), away from every control.
REST_POINT = (560, 440)


def build_tool(work: Path, name: str, libs: list[str]) -> Path:
    source = ROOT / "bench" / "tools" / f"{name}.c"
    target = work / name
    if target.is_file() and target.stat().st_mtime >= source.stat().st_mtime:
        return target
    work.mkdir(parents=True, exist_ok=True)
    cc = os.environ.get("CC", "cc")
    done = subprocess.run([cc, "-O2", "-std=c11", "-Wall", "-Wextra", "-o", str(target), str(source), *libs],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"cannot build {name} (needs gcc, libx11-dev, libxdamage-dev, libxtst-dev):\n{done.stderr}")
    return target


def build_first_paint(work: Path) -> Path:
    return build_tool(work, "first_paint", ["-lXdamage", "-lXfixes", "-lX11"])


def build_dropdown_paint(work: Path) -> Path:
    return build_tool(work, "dropdown_paint", ["-lXtst", "-lXdamage", "-lXfixes", "-lX11"])


def measure_dropdown(s: harness.Session, tool: Path, pid: int, wid: int, rect: harness.Rect) -> float:
    """Alt+Down with the window focused -> first drawing on the drop-down (ms);
    closes it again with Escape."""
    s.xdotool("windowfocus", "--sync", str(wid))
    settle(pid)
    done = subprocess.run([str(tool), "--timeout", "20", hex(wid)], env=s.x_env(), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    m = re.match(r"window=0x([0-9a-f]+) x=(-?\d+) y=(-?\d+) w=(\d+) h=(\d+) map_ms=\S+ paint_ms=(\S+)", done.stdout)
    if not m:
        raise harness.HarnessError(f"dropdown_paint said {done.stdout!r}: {done.stderr.strip()}")
    x, y = int(m.group(2)), int(m.group(3))
    # The drop-down opens over the window's client area or right beside it.
    if not (rect.x - 50 <= x <= rect.right and rect.y - 600 <= y <= rect.bottom + 50):
        raise harness.HarnessError(f"the window drawn after Alt+Down is at ({x}, {y}), far from the form {rect}")
    settle(pid)
    s.xdotool("key", "Escape")
    settle(pid)
    return float(m.group(6))


def cpu_ticks(pid: int) -> int:
    """utime + stime of a process, all threads, in clock ticks."""
    text = Path(f"/proc/{pid}/stat").read_text()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def status_field(pid: int, name: str) -> int:
    m = re.search(rf"^{name}:\s+(\d+)", Path(f"/proc/{pid}/status").read_text(), re.M)
    return int(m.group(1)) if m else 0


def wakeups(pid: int) -> int:
    """Voluntary context switches summed over the process's threads."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += status_field_path(task / "status", "voluntary_ctxt_switches")
        except OSError:
            pass  # a thread ended meanwhile
    return total


def status_field_path(path: Path, name: str) -> int:
    m = re.search(rf"^{name}:\s+(\d+)", path.read_text(), re.M)
    return int(m.group(1)) if m else 0


def wineserver_pid(prefix: Path) -> int | None:
    """The wineserver of this prefix (one per prefix), found by its environment."""
    want = f"WINEPREFIX={prefix}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not entry.joinpath("comm").read_text().startswith("wineserver"):
                continue
            if want in entry.joinpath("environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    return None


def settle(pid: int, quiet_s: float = 0.3, limit_s: float = 10.0) -> None:
    """Waits until the process has used no CPU for `quiet_s` seconds."""
    end = time.monotonic() + limit_s
    last = cpu_ticks(pid)
    while time.monotonic() < end:
        time.sleep(quiet_s)
        now = cpu_ticks(pid)
        if now == last:
            return
        last = now


def sweep_path(rect: harness.Rect, moves: int) -> list[tuple[int, int]]:
    """`moves` points in rows across the window, alternating direction."""
    rows = 10
    per_row = moves // rows
    points = []
    for r in range(rows):
        y = rect.y + (rect.h * (2 * r + 1)) // (2 * rows)
        xs = [rect.x + 2 + (rect.w - 5) * i // (per_row - 1) for i in range(per_row)]
        if r % 2:
            xs.reverse()
        points += [(x, y) for x in xs]
    return points


def measure_once(s: harness.Session, first_paint: Path, name: str, exe: Path, title: str, args,
                 dropdown_paint: Path | None = None) -> dict:
    s.park_pointer()
    cmd = [str(first_paint), "--timeout", "60", title, "--", harness.wine_loader(s.arch), str(exe)]
    proc = subprocess.Popen(cmd, env=s.wine_env(), cwd=str(exe.parent), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    pid = None
    try:
        line = proc.stdout.readline()
        m = re.match(r"pid=(\d+) window=0x([0-9a-f]+) map_ms=(\S+) paint_ms=(\S+)", line)
        if not m:
            proc.wait(timeout=30)
            raise harness.HarnessError(f"{name}: first_paint said {line!r}: {proc.stderr.read().strip()}")
        pid, wid = int(m.group(1)), int(m.group(2), 16)
        row = {"program": name, "launch_ms": float(m.group(4)), "map_ms": float(m.group(3))}
        rect = s.window_info(wid).rect
        settle(pid)
        row["rss_anon_kb"] = status_field(pid, "RssAnon")
        row["rss_kb"] = status_field(pid, "VmRSS")

        server = wineserver_pid(s.prefix)
        path = sweep_path(rect, args.sweep_moves)
        xdo = []
        for x, y in path:
            xdo += ["mousemove", str(x), str(y), "sleep", f"{args.move_interval_ms / 1000:g}"]
        c0, w0 = cpu_ticks(pid), cpu_ticks(server) if server else 0
        s.xdotool(*xdo, timeout=120)
        settle(pid)
        c1, w1 = cpu_ticks(pid), cpu_ticks(server) if server else 0
        row["sweep_cpu_ms"] = (c1 - c0) * 1000 / CLK_TCK
        row["sweep_server_ms"] = (w1 - w0) * 1000 / CLK_TCK

        rest = (rect.x + args.rest[0] * rect.w // 640, rect.y + args.rest[1] * rect.h // 480)
        s.move_pointer(*rest)
        settle(pid)
        c0, v0 = cpu_ticks(pid), wakeups(pid)
        time.sleep(args.idle_seconds)  # the measured interval itself
        c1, v1 = cpu_ticks(pid), wakeups(pid)
        row["idle_cpu_ms"] = (c1 - c0) * 1000 / CLK_TCK
        row["idle_wakeups_per_s"] = (v1 - v0) / args.idle_seconds
        row["rss_anon_after_kb"] = status_field(pid, "RssAnon")
        if dropdown_paint is not None and name in DROPDOWN_PROGRAMS:
            row["dropdown_first_ms"] = measure_dropdown(s, dropdown_paint, pid, wid, rect)
            row["dropdown_again_ms"] = measure_dropdown(s, dropdown_paint, pid, wid, rect)
        return row
    finally:
        if pid is not None:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=10)


def summary(values: list[float]) -> dict:
    v = sorted(values)
    q = statistics.quantiles(v, n=4, method="inclusive") if len(v) > 1 else [v[0], v[0], v[0]]
    return {"median": statistics.median(v), "min": v[0], "max": v[-1], "q1": q[0], "q3": q[2], "n": len(v)}


# The programs with a combo box.
DROPDOWN_PROGRAMS = ["Tryout", "Peer"]

METRICS = [
    ("launch_ms", "launch -> first paint (ms)"),
    ("rss_anon_kb", "RssAnon idle (KB)"),
    ("rss_kb", "VmRSS idle (KB)"),
    ("sweep_cpu_ms", "CPU during sweep (ms)"),
    ("sweep_server_ms", "wineserver CPU during sweep (ms)"),
    ("idle_cpu_ms", "CPU over idle (ms)"),
    ("idle_wakeups_per_s", "wake-ups per s idle"),
    ("dropdown_first_ms", "Alt+Down -> drop-down, first (ms)"),
    ("dropdown_again_ms", "Alt+Down -> drop-down, again (ms)"),
]

# Target: (metric, the program Tryout is compared with, highest ratio allowed).
TARGETS = [("launch_ms", "Bare", 1.1), ("sweep_cpu_ms", "Peer", 1.0), ("rss_anon_kb", "Peer", 1.0),
           ("dropdown_first_ms", "Peer", 1.0), ("dropdown_again_ms", "Peer", 1.0)]


def report(rows: list[dict], sizes: dict, args) -> dict:
    names = list(PROGRAMS)
    result = {"summary": {}, "ratios": {}, "sizes": sizes}
    for key, _ in METRICS:
        result["summary"][key] = {n: summary([r[key] for r in rows if r["program"] == n and key in r]) for n in names
                                  if any(key in r for r in rows if r["program"] == n)}
    print()
    print(f"{'':34}" + "".join(f"{n:>26}" for n in names) + f"{'Tryout/Bare':>13}{'Tryout/Peer':>13}")
    for key, label in METRICS:
        sm = result["summary"][key]
        cells = "".join((f"{sm[n]['median']:>10.1f} [{sm[n]['min']:.0f}-{sm[n]['max']:.0f}]" if n in sm else "-").rjust(26)
                        for n in names)
        ratios = {}
        for other in ("Bare", "Peer"):
            base = sm[other]["median"] if other in sm else None
            ratios[other] = sm["Tryout"]["median"] / base if base and "Tryout" in sm else None
        result["ratios"][key] = ratios
        fmt = lambda r: f"{r:>13.2f}" if r is not None else f"{'-':>13}"  # noqa: E731
        print(f"{label:34}{cells}{fmt(ratios['Bare'])}{fmt(ratios['Peer'])}")
    print(f"{'exe size (bytes)':34}" + "".join(f"{sizes[n]:>26}" for n in names)
          + f"{sizes['Tryout'] / sizes['Bare']:>13.1f}{sizes['Tryout'] / sizes['Peer']:>13.1f}")
    print()
    for key, other, limit in TARGETS:
        r = result["ratios"][key][other]
        if r is not None:
            print(f"target {key} <= {limit} x {other}: {r:.2f} {'met' if r <= limit else 'MISSED'}")
    idle = result["summary"]["idle_cpu_ms"]
    print(f"idle CPU over {args.idle_seconds:g} s (median): Tryout {idle['Tryout']['median']:.0f} ms, "
          f"Peer {idle['Peer']['median']:.0f} ms; wake-ups/s Tryout "
          f"{result['summary']['idle_wakeups_per_s']['Tryout']['median']:.1f}, Peer "
          f"{result['summary']['idle_wakeups_per_s']['Peer']['median']:.1f}")
    return result


def plot(rows: list[dict], path: Path, title: str) -> None:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        # Another Python first on PATH: Debian's has python3-matplotlib.
        system = Path("/usr/bin/python3")
        if system.is_file() and Path(sys.executable).resolve() != system.resolve():
            data = path.with_suffix(".plot.json")
            data.write_text(json.dumps({"rows": rows, "title": title}))
            subprocess.run([str(system), __file__, "--plot-from", str(data), "--plot", str(path)], check=False)
            data.unlink()
        else:
            print("no plot: python3-matplotlib is not installed (apt-get install python3-matplotlib)")
        return
    names = list(PROGRAMS)
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.2))
    for ax, (key, label) in zip(axes, [("launch_ms", "launch -> first paint (ms)"), ("sweep_cpu_ms", "CPU during the pointer sweep (ms)")]):
        data = [[r[key] for r in rows if r["program"] == n] for n in names]
        ax.boxplot(data, labels=names, showfliers=False)
        for i, d in enumerate(data, start=1):
            ax.scatter([i + (j % 5 - 2) * 0.04 for j in range(len(d))], d, s=12, alpha=0.6)
        ax.set_title(label)
        ax.set_ylim(bottom=0)
        ax.grid(axis="y", alpha=0.3)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)
    print(f"plot: {path}")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--preset", default=harness.default_arch(), choices=["win32", "win64"], help="which build to measure")
    ap.add_argument("--runs", type=int, default=15, help="starts of each program")
    ap.add_argument("--sweep-moves", type=int, default=500)
    ap.add_argument("--move-interval-ms", type=float, default=2.0, help="pause between two pointer moves of the sweep")
    ap.add_argument("--idle-seconds", type=float, default=10.0)
    ap.add_argument("--dpi", type=int, default=96)
    ap.add_argument("--rest", type=lambda t: tuple(int(v) for v in t.split(",")), default=REST_POINT, metavar="X,Y",
                    help="where the pointer rests while idle, in 96-dpi units of the client (default %(default)s, blank)")
    ap.add_argument("--out", type=Path, help="JSON output (default build/<preset>/side_by_side/side_by_side.json)")
    ap.add_argument("--plot", type=Path, help="PNG output (default beside the JSON)")
    ap.add_argument("--label", default="", help="a note for the plot's title and the JSON (e.g. 'before')")
    ap.add_argument("--exe", action="append", default=[], metavar="NAME=PATH",
                    help="measure another build of one program, e.g. --exe Tryout=/tmp/old/Tryout.exe, "
                         "or, under a new name, another build of Tryout beside it, e.g. --exe Before=/tmp/old/Tryout.exe")
    ap.add_argument("--no-dropdown", action="store_true", help="skip the Alt+Down -> drop-down measurement")
    ap.add_argument("--plot-from", type=Path, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.plot_from:
        data = json.loads(args.plot_from.read_text())
        plot(data["rows"], args.plot, data["title"])
        return 0

    build = ROOT / "build" / args.preset
    work = build / "side_by_side"
    exes = {n: build / p for n, (p, _) in PROGRAMS.items()}
    for item in args.exe:
        name, _, path = item.partition("=")
        if not name or not path:
            sys.exit(f"--exe wants NAME=PATH, not {item!r}")
        if name not in PROGRAMS:  # another build of Tryout, measured as Tryout is
            PROGRAMS[name] = (path, "Form1")
            DROPDOWN_PROGRAMS.append(name)
        exes[name] = Path(path).resolve()
    missing = [str(p) for p in exes.values() if not p.is_file()]
    if missing:
        sys.exit(f"missing: {', '.join(missing)}\nbuild them: cmake --build --preset {args.preset} --target Tryout Bare Peer")
    out = args.out or work / "side_by_side.json"
    png = args.plot or out.with_suffix(".png")
    first_paint = build_first_paint(work)
    dropdown_paint = None if args.no_dropdown else build_dropdown_paint(work)
    sizes = {n: p.stat().st_size for n, p in exes.items()}

    rows = []
    with harness.Session(work, arch=args.preset, log=lambda m: print(m, flush=True)) as s:
        if args.dpi != 96:
            s.set_dpi(args.dpi)
        print("warm-up: one start of each program", flush=True)
        for n in PROGRAMS:
            measure_once(s, first_paint, n, exes[n], PROGRAMS[n][1], argparse.Namespace(**{**vars(args), "idle_seconds": 0.1}))
        names = list(PROGRAMS)
        for run in range(args.runs):
            order = names[run % len(names):] + names[:run % len(names)]
            for n in order:
                row = measure_once(s, first_paint, n, exes[n], PROGRAMS[n][1], args, dropdown_paint)
                row["run"] = run
                rows.append(row)
                print(f"run {run + 1}/{args.runs} {n:7} launch {row['launch_ms']:7.1f} ms  anon {row['rss_anon_kb']:6d} KB  "
                      f"rss {row['rss_kb']:6d} KB  sweep {row['sweep_cpu_ms']:6.0f} ms  idle {row['idle_cpu_ms']:4.0f} ms "
                      f"{row['idle_wakeups_per_s']:5.1f} wake-ups/s"
                      + (f"  drop-down {row['dropdown_first_ms']:6.1f} / {row['dropdown_again_ms']:6.1f} ms"
                         if "dropdown_first_ms" in row else ""), flush=True)

    result = report(rows, sizes, args)
    machine = {
        "cpu": next((l.split(":", 1)[1].strip() for l in Path("/proc/cpuinfo").read_text().splitlines() if l.startswith("model name")), "?"),
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "wine": subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip(),
    }
    params = {k: (str(v) if isinstance(v, Path) else v) for k, v in vars(args).items()}
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps({"machine": machine, "params": params, "rows": rows, **result}, indent=1))
    print(f"raw data: {out}")
    plot(rows, png, f"{args.preset}, {args.runs} runs, {machine['wine']} {args.label}".strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
