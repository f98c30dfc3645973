#!/usr/bin/python3
"""The native Tryout, a bare xcb window and a GTK 4 Form1, side by side on X11.

    /usr/bin/python3 bench/native_side_by_side.py --runs 9

Starts the programs alternately (the order rotates every run, after one
unmeasured start of each) in one private Xvfb without a window manager, and
measures for each start:

  launch_ms        exec of the program -> first drawing on its top-level
                   window that shows its content (a known pixel of it has its
                   colour; for Tryout the client's last one, which its last
                   band draws, so the whole first frame counts), timed from outside by bench/tools/first_paint.c
                   with the X DAMAGE extension; first_damage_ms: the first
                   drawing of any kind (GTK fills its window in one colour
                   when it maps it, long before the content)
  rss_anon_kb      RssAnon and VmRSS of the process once it has used no CPU
  rss_kb           for 0.3 s, before any input
  sweep_cpu_ms     utime+stime of the process (all threads) during a sweep of
                   N pointer moves across the client (xdotool, 2 ms apart),
                   until it has settled again; sweep_xserver_ms the same for
                   the X server
  idle_cpu_ms      utime+stime over S seconds with the pointer resting on a
  idle_wakeups_per_s  blank spot of the client, from once the process has
                   stopped waking (at most 3 s after the pointer came to
                   rest); wake-ups = voluntary context switches of all its
                   threads
  shared_libs_kb   the files of the shared libraries the process has mapped
                   (their sizes on disk, each once)
and once per program the size of a stripped copy of the executable. It
prints medians with min-max, writes every run's figures, the summaries, the
machine and its load average (JSON) and a PNG plot.

The programs: Tryout (the native build, `tryout` of the linux or host preset;
left out with a message when it is not built), Bare (bench/bare_xcb.c) and the
GTK peer (bench/gtk_form1.c) once per GSK renderer asked for. They run with
no D-Bus session bus (its address points at nothing, so that no bus is
started on the fly): the same for every program. Needs Xvfb, xdotool,
x11-utils, x11-xserver-utils (xrdb), imagemagick (screenshots), gcc,
libx11-dev, libxdamage-dev and python3-matplotlib.
"""

from __future__ import annotations

import argparse
import ctypes
import json
import os
import platform
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CLK_TCK = os.sysconf("SC_CLK_TCK")
SCREEN_W, SCREEN_H = 2600, 1700

# Where the pointer rests while idle: a blank spot of the form, in units from
# the client's top-left (scaled to the window's size), away from every control.
REST_POINT = (560, 440)

# Where the native program may be, below build/: the linux preset first.
TRYOUT_CANDIDATES = ["linux/app/tryout", "host/app/tryout", "linux/tryout", "host/tryout"]


@dataclass
class Program:
    name: str
    exe: Path
    title: str
    env: dict = field(default_factory=dict)
    pixel: str | None = None  # X,Y=RRGGBB of the client that only the content has (first_paint --pixel)


@dataclass
class Rect:
    x: int
    y: int
    w: int
    h: int


# ---------------------------------------------------------------------------
# Pure helpers


def summary(values: list[float]) -> dict:
    """Median, spread (min-max) and quartiles of one program's figures."""
    if not values:
        raise ValueError("no values")
    v = sorted(values)
    q = statistics.quantiles(v, n=4, method="inclusive") if len(v) > 1 else [v[0], v[0], v[0]]
    return {"median": statistics.median(v), "min": v[0], "max": v[-1], "q1": q[0], "q3": q[2], "n": len(v)}


def sweep_path(rect: Rect, moves: int, rows: int = 10) -> list[tuple[int, int]]:
    """Exactly `moves` points in `rows` rows across the rectangle (2 pixels in
    from its sides), alternating direction, every point inside it; the moves
    are spread over the rows as evenly as they divide."""
    if moves < 2 * rows:
        rows = max(1, moves // 2)
    points: list[tuple[int, int]] = []
    for r in range(rows):
        n = moves // rows + (1 if r < moves % rows else 0)
        y = rect.y + (rect.h * (2 * r + 1)) // (2 * rows)
        left, right = rect.x + 2, rect.x + rect.w - 3
        xs = [left + (right - left) * i // (n - 1) for i in range(n)] if n > 1 else [left]
        if r % 2:
            xs.reverse()
        points += [(x, y) for x in xs]
    return points


def rotation(names: list[str], run: int) -> list[str]:
    """The order of the starts in one run: rotated by one each run."""
    k = run % len(names)
    return names[k:] + names[:k]


def fmt_cell(s: dict, digits: int = 0) -> str:
    return f"{s['median']:.{digits}f} ({s['min']:.{digits}f}–{s['max']:.{digits}f})"


def self_test() -> int:
    """Checks of the pure helpers (`--self-test`)."""
    failures = []

    def check(what: str, got, want) -> None:
        if got != want:
            failures.append(f"{what}: got {got!r}, want {want!r}")

    for values, want in [([5.0], (5.0, 5.0, 5.0)), ([3.0, 1.0, 2.0], (2.0, 1.0, 3.0)), ([4.0, 1.0, 3.0, 2.0], (2.5, 1.0, 4.0)),
                         ([7.0, 7.0, 1.0, 9.0, 7.0], (7.0, 1.0, 9.0))]:
        s = summary(values)
        check(f"summary {values}", (s["median"], s["min"], s["max"], s["n"]), (*want, len(values)))
    for moves in (500, 503, 20, 7, 1):
        rect = Rect(100, 50, 640, 480)
        path = sweep_path(rect, moves)
        check(f"sweep of {moves}: count", len(path), moves)
        outside = [p for p in path if not (rect.x <= p[0] < rect.x + rect.w and rect.y <= p[1] < rect.y + rect.h)]
        check(f"sweep of {moves}: points outside", outside, [])
        steps = [abs(a[0] - b[0]) + abs(a[1] - b[1]) for a, b in zip(path, path[1:])]
        check(f"sweep of {moves}: no point repeated", [i for i, s in enumerate(steps) if s == 0], [])
    path = sweep_path(Rect(0, 0, 640, 480), 500)
    check("sweep: first row left to right", (path[0][0], path[49][0]), (2, 637))
    check("sweep: second row right to left", (path[50][0], path[99][0]), (637, 2))
    check("sweep: rows", len({y for _, y in path}), 10)
    for before, after, want in [({1: 10, 2: 5}, {1: 12, 2: 5}, 2), ({1: 10, 2: 500}, {1: 10}, 0), ({1: 10}, {1: 11, 3: 4}, 5),
                                ({}, {}, 0)]:
        check(f"woken {before} -> {after}", woken(before, after), want)
    check("rotation", [rotation(["a", "b", "c"], r) for r in range(4)],
          [["a", "b", "c"], ["b", "c", "a"], ["c", "a", "b"], ["a", "b", "c"]])
    for f in failures:
        print("FAILED", f)
    print(f"self-test: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


# ---------------------------------------------------------------------------
# Processes


def cpu_ticks(pid: int) -> int:
    """utime + stime of a process, all threads, in clock ticks."""
    text = Path(f"/proc/{pid}/stat").read_text()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def status_field(path: Path, name: str) -> int:
    m = re.search(rf"^{name}:\s+(\d+)", path.read_text(), re.M)
    return int(m.group(1)) if m else 0


def wakeups(pid: int) -> dict[int, int]:
    """Voluntary context switches of each of the process's threads, by thread id."""
    counts = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            counts[int(task.name)] = status_field(task / "status", "voluntary_ctxt_switches")
        except OSError:
            pass  # a thread ended meanwhile
    return counts


def woken(before: dict[int, int], after: dict[int, int]) -> int:
    """Wake-ups between two `wakeups` readings: those of the threads alive at
    the second, a thread started meanwhile with all of its own. A thread that
    ended meanwhile is not counted (its switches are gone with it)."""
    return sum(n - before.get(tid, 0) for tid, n in after.items())


def shared_libs(pid: int) -> tuple[int, int]:
    """(count, total bytes on disk) of the shared objects a process has mapped."""
    seen = set()
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        parts = line.split(None, 5)
        if len(parts) == 6 and ".so" in Path(parts[5]).name:
            seen.add(parts[5])
    total = 0
    for lib in seen:
        try:
            total += os.stat(lib).st_size
        except OSError:
            pass
    return len(seen), total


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


def quiet(pid: int, quiet_s: float = 0.5, limit_s: float = 3.0) -> None:
    """Waits until the process has not woken for `quiet_s` seconds, or at most
    `limit_s`: the end of what the sweep started (a fading scroll bar is too
    little CPU to show in clock ticks) is then not counted as idle, and a
    program that wakes periodically is still measured."""
    end = time.monotonic() + limit_s
    last = wakeups(pid)
    while time.monotonic() < end:
        time.sleep(quiet_s)
        now = wakeups(pid)
        if woken(last, now) == 0:
            return
        last = now


def stripped_size(exe: Path) -> int:
    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / exe.name
        shutil.copyfile(exe, copy)
        subprocess.run(["strip", "--strip-all", str(copy)], check=True)
        return copy.stat().st_size


def build_first_paint(work: Path) -> Path:
    source = ROOT / "bench" / "tools" / "first_paint.c"
    target = work / "first_paint"
    if target.is_file() and target.stat().st_mtime >= source.stat().st_mtime:
        return target
    work.mkdir(parents=True, exist_ok=True)
    cc = os.environ.get("CC", "cc")
    done = subprocess.run([cc, "-O2", "-std=c11", "-Wall", "-Wextra", "-o", str(target), str(source), "-lXdamage", "-lXfixes", "-lX11"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"cannot build first_paint (needs gcc, libx11-dev, libxdamage-dev):\n{done.stderr}")
    return target


def _die_with_parent() -> None:
    """preexec_fn: the child gets SIGKILL when this script dies, however it dies."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


class Display:
    """A private Xvfb (the display number it picks itself, -displayfd)."""

    def __init__(self, work: Path):
        self.work = work
        self.proc: subprocess.Popen | None = None
        self.name = ""

    def __enter__(self) -> "Display":
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset", "-nocursor"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        try:
            number = b""
            end = time.monotonic() + 20
            while not number.endswith(b"\n"):
                if time.monotonic() > end:
                    raise RuntimeError("Xvfb did not report a display within 20 s")
                ready, _, _ = select.select([read_fd], [], [], 0.5)
                if ready:
                    chunk = os.read(read_fd, 32)
                    if not chunk:
                        raise RuntimeError(f"Xvfb ended at start-up (exit code {self.proc.wait(timeout=5)})")
                    number += chunk
        except BaseException:
            self.__exit__()
            raise
        finally:
            os.close(read_fd)
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc) -> None:
        if self.proc is not None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
            self.proc = None

    def env(self, extra: dict | None = None) -> dict:
        env = dict(os.environ)
        for inherited in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "GSK_RENDERER", "GDK_SCALE"):
            env.pop(inherited, None)
        # No session bus, and none started on the fly (autolaunch): an address
        # that leads nowhere fails at once.
        env.update(DISPLAY=self.name, GDK_BACKEND="x11", DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.work}/no-session-bus")
        # A cache folder of the run's own: each program fills it at its
        # unmeasured first start (fontconfig's, Tryout's font choices), so no
        # start depends on what the user's holds (measure_once gives each
        # program a folder of its own).
        env.update(XDG_CACHE_HOME=f"{self.work}/cache")
        env.update(extra or {})
        return env

    def run(self, *cmd: str, timeout: float = 30, stdin: str | None = None) -> str:
        done = subprocess.run(list(cmd), env=self.env(), input=stdin, capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd[:3])}...: exit code {done.returncode}: {done.stderr.strip()}")
        return done.stdout

    def window_rect(self, wid: int) -> Rect:
        text = self.run("xwininfo", "-id", str(wid))

        def num(label: str) -> int:
            return int(re.search(rf"^\s*{label}:\s*(-?\d+)", text, re.M).group(1))

        return Rect(num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height"))

    def move_pointer(self, x: int, y: int) -> None:
        self.run("xdotool", "mousemove", str(x), str(y))

    def park_pointer(self) -> None:
        self.move_pointer(SCREEN_W - 1, SCREEN_H - 1)

    def screenshot(self, rect: Rect, path: Path) -> None:
        path.parent.mkdir(parents=True, exist_ok=True)
        self.run("import", "-window", "root", "-crop", f"{rect.w}x{rect.h}+{rect.x}+{rect.y}", "+repage", str(path))


# ---------------------------------------------------------------------------
# Measuring


def measure_once(d: Display, first_paint: Path, p: Program, args, shot: Path | None = None) -> dict:
    d.park_pointer()
    cmd = [str(first_paint), "--timeout", "60", *(["--pixel", p.pixel] if p.pixel else []), p.title, "--", str(p.exe)]
    # Two builds of Tryout may keep their font choices differently: neither
    # may find the other's in its folder.
    proc = subprocess.Popen(cmd, env=d.env({"XDG_CACHE_HOME": f"{d.work}/cache-{p.name}", **p.env}), cwd=str(p.exe.parent), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                            preexec_fn=_die_with_parent)
    pid = None
    try:
        line = proc.stdout.readline()
        m = re.match(r"pid=(\d+) window=0x([0-9a-f]+) map_ms=(\S+) paint_ms=(\S+) first_damage_ms=(\S+)", line)
        if not m:
            proc.wait(timeout=30)
            raise RuntimeError(f"{p.name}: first_paint said {line!r}: {proc.stderr.read().strip()}")
        pid, wid = int(m.group(1)), int(m.group(2), 16)
        row = {"program": p.name, "launch_ms": float(m.group(4)), "map_ms": float(m.group(3)), "first_damage_ms": float(m.group(5))}
        rect = d.window_rect(wid)
        row["window"] = [rect.w, rect.h]
        settle(pid)
        status = Path(f"/proc/{pid}/status")
        row["rss_anon_kb"] = status_field(status, "RssAnon")
        row["rss_kb"] = status_field(status, "VmRSS")
        row["shared_libs"], libs_bytes = shared_libs(pid)
        row["shared_libs_kb"] = libs_bytes // 1024
        if shot is not None:
            d.screenshot(rect, shot)
            print(f"screenshot: {shot}", flush=True)

        xdo = []
        for x, y in sweep_path(rect, args.sweep_moves):
            xdo += ["mousemove", str(x), str(y), "sleep", f"{args.move_interval_ms / 1000:g}"]
        server = d.proc.pid
        c0, x0 = cpu_ticks(pid), cpu_ticks(server)
        d.run("xdotool", *xdo, timeout=120)
        settle(pid)
        c1, x1 = cpu_ticks(pid), cpu_ticks(server)
        row["sweep_cpu_ms"] = (c1 - c0) * 1000 / CLK_TCK
        row["sweep_xserver_ms"] = (x1 - x0) * 1000 / CLK_TCK

        d.move_pointer(rect.x + args.rest[0] * rect.w // 640, rect.y + args.rest[1] * rect.h // 480)
        settle(pid)
        quiet(pid)
        c0, v0 = cpu_ticks(pid), wakeups(pid)
        time.sleep(args.idle_seconds)  # the measured interval itself
        c1, v1 = cpu_ticks(pid), wakeups(pid)
        row["idle_cpu_ms"] = (c1 - c0) * 1000 / CLK_TCK
        row["idle_wakeups_per_s"] = woken(v0, v1) / args.idle_seconds
        row["rss_anon_after_kb"] = status_field(status, "RssAnon")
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


METRICS = [
    ("launch_ms", "launch -> first complete frame (ms)", 1),
    ("first_damage_ms", "launch -> first drawing of any kind (ms)", 1),
    ("map_ms", "launch -> window mapped (ms)", 1),
    ("rss_anon_kb", "RssAnon idle (KB)", 0),
    ("rss_kb", "VmRSS idle (KB)", 0),
    ("shared_libs_kb", "shared libraries mapped (KB on disk)", 0),
    ("sweep_cpu_ms", "CPU during sweep (ms)", 0),
    ("sweep_xserver_ms", "X server CPU during sweep (ms)", 0),
    ("idle_cpu_ms", "CPU over idle (ms)", 0),
    ("idle_wakeups_per_s", "wake-ups per s idle", 1),
]


def report(rows: list[dict], names: list[str], sizes: dict) -> dict:
    result = {"summary": {}, "stripped_size": sizes}
    for key, _, _ in METRICS:
        result["summary"][key] = {n: summary([r[key] for r in rows if r["program"] == n]) for n in names}
    print()
    print(f"{'':38}" + "".join(f"{n:>26}" for n in names))
    for key, label, digits in METRICS:
        sm = result["summary"][key]
        print(f"{label:38}" + "".join(fmt_cell(sm[n], digits).rjust(26) for n in names))
    print(f"{'executable, stripped (bytes)':38}" + "".join(f"{sizes[n]:>26,}" for n in names))
    return result


def plot(rows: list[dict], names: list[str], path: Path, title: str,
         launch_label: str = "launch -> first complete frame (ms)") -> None:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("no plot: python3-matplotlib is not installed (apt-get install python3-matplotlib; run /usr/bin/python3)")
        return
    panels = [("launch_ms", launch_label, 1), ("rss_anon_kb", "RssAnon idle (MB)", 1 / 1024),
              ("sweep_cpu_ms", "CPU during the pointer sweep (ms)", 1), ("idle_wakeups_per_s", "wake-ups per s, idle", 1)]
    fig, axes = plt.subplots(1, 4, figsize=(15, 4.2))
    for ax, (key, label, factor) in zip(axes, panels):
        data = [[r[key] * factor for r in rows if r["program"] == n] for n in names]
        ax.boxplot(data, labels=names, showfliers=False)
        for i, d in enumerate(data, start=1):
            ax.scatter([i + (j % 5 - 2) * 0.04 for j in range(len(d))], d, s=12, alpha=0.6)
        ax.set_title(label, fontsize=10)
        ax.set_ylim(bottom=0)
        ax.grid(axis="y", alpha=0.3)
        ax.tick_params(axis="x", labelsize=8)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)
    print(f"plot: {path}")


def programs_from_args(args, build: Path) -> list[Program]:
    progs: dict[str, Program] = {}
    found = [ROOT / "build" / c for c in TRYOUT_CANDIDATES if (ROOT / "build" / c).is_file()]
    if found:
        # The complete frame: the client's last pixel, bottom right, has the
        # form's colour once the last band is drawn (the window has no
        # background of its own). The client is 640 x 480 units.
        scale = (args.dpi or 96) / 96
        last = f"{round(640 * scale) - 1},{round(480 * scale) - 1}=f0f0f0"
        progs["Tryout"] = Program("Tryout", found[0], "Form1", pixel=last)
    bench = build / "bench"
    if not (bench / "bare_xcb").is_file() and (ROOT / "build/host/bench/bare_xcb").is_file():
        bench = ROOT / "build/host/bench"
    progs["Bare"] = Program("Bare", bench / "bare_xcb", "Bare", pixel="10,10=f0f0f0")
    for renderer in [r for r in args.gtk_renderer.split(",") if r]:
        name = "GTK" if renderer == "default" else f"GTK-{renderer}"
        # The list's white inside, below its item (at any dpi).
        progs[name] = Program(name, bench / "gtk_form1", "Form1-GTK", {} if renderer == "default" else {"GSK_RENDERER": renderer},
                              pixel="200,380=ffffff")
    titles = dict(t.partition("=")[::2] for t in args.title)
    for item in args.exe:
        name, _, path = item.partition("=")
        if not name or not path:
            sys.exit(f"--exe wants NAME=PATH, not {item!r}")
        old = progs.get(name)
        title = titles.get(name) or (old.title if old else None) or ("Form1" if name == "Tryout" else None)
        if title is None:
            sys.exit(f"--exe {name}: give its window title with --title {name}=TITLE")
        progs[name] = Program(name, Path(path).resolve(), title, old.env if old else {}, old.pixel if old else None)
    for name, title in titles.items():
        if name in progs:
            progs[name].title = title
    for item in args.pixel:
        name, _, pixel = item.partition("=")
        if name not in progs:
            sys.exit(f"--pixel: no program {name!r}")
        if pixel and not re.fullmatch(r"\d+,\d+=[0-9a-fA-F]{6}", pixel):
            sys.exit(f"--pixel wants NAME=X,Y=RRGGBB (or NAME= for the first drawing of any kind), not {item!r}")
        progs[name].pixel = pixel or None
    if "Tryout" not in progs:
        print("Tryout: the native program is not built (looked for "
              + ", ".join(f"build/{c}" for c in TRYOUT_CANDIDATES)
              + "); measuring the references only. Build it (cmake --build --preset linux) or give --exe Tryout=PATH.", flush=True)
    missing = [f"{p.name}: {p.exe}" for p in progs.values() if not p.exe.is_file()]
    if missing:
        sys.exit("missing: " + "; ".join(missing) + "\nbuild them: cmake --preset host && cmake --build --preset host --target bare_xcb gtk_form1"
                 " (gtk_form1 needs libgtk-4-dev)")
    return list(progs.values())


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--preset", default="host", help="build/<preset> holds the references; the output goes below it (default host)")
    ap.add_argument("--runs", type=int, default=9, help="measured starts of each program (default %(default)s)")
    ap.add_argument("--exe", action="append", default=[], metavar="NAME=PATH", help="add a program or replace one's executable")
    ap.add_argument("--title", action="append", default=[], metavar="NAME=TITLE", help="the window title a program's first paint is awaited on")
    ap.add_argument("--pixel", action="append", default=[], metavar="NAME=X,Y=RRGGBB",
                    help="first paint of NAME: the first drawing after which this pixel of the client has this colour "
                         "(NAME= for the first drawing of any kind)")
    ap.add_argument("--gtk-renderer", default="default,cairo", metavar="LIST",
                    help="GSK renderers of the GTK peer, one column each: 'default' (GTK's choice) or a GSK_RENDERER value (default %(default)s)")
    ap.add_argument("--dpi", type=int, default=0, help="set Xft.dpi (xrdb) before the starts")
    ap.add_argument("--sweep-moves", type=int, default=500)
    ap.add_argument("--move-interval-ms", type=float, default=2.0, help="pause between two pointer moves of the sweep")
    ap.add_argument("--idle-seconds", type=float, default=10.0)
    ap.add_argument("--rest", type=lambda t: tuple(int(v) for v in t.split(",")), default=REST_POINT, metavar="X,Y",
                    help="where the pointer rests while idle, in units of the 640 x 480 client (default %(default)s, blank)")
    ap.add_argument("--screenshots", action="store_true", help="save a PNG of each program's window after its warm-up start")
    ap.add_argument("--out", type=Path, help="JSON output (default build/<preset>/native_side_by_side/native_side_by_side.json)")
    ap.add_argument("--label", default="", help="a note for the plot's title and the JSON")
    ap.add_argument("--self-test", action="store_true", help="check the script's own helpers and stop")
    args = ap.parse_args()
    # Ended from outside: unwind, so that the program and the Xvfb are ended too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if args.self_test:
        return self_test()
    for tool, package in [("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("xwininfo", "x11-utils"), ("xrdb", "x11-xserver-utils"),
                          ("strip", "binutils"), ("import", "imagemagick")]:
        if shutil.which(tool) is None and (tool != "import" or args.screenshots):
            sys.exit(f"missing {tool} (Debian package {package})")

    build = ROOT / "build" / args.preset
    work = build / "native_side_by_side"
    out = (args.out or work / "native_side_by_side.json").resolve()
    png = out.with_suffix(".png")
    programs = programs_from_args(args, build)
    names = [p.name for p in programs]
    first_paint = build_first_paint(work)
    sizes = {p.name: stripped_size(p.exe) for p in programs}
    load_before = os.getloadavg()
    print(f"load average {load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}; programs: "
          + ", ".join(f"{p.name}={p.exe}" + (f" ({' '.join(f'{k}={v}' for k, v in p.env.items())})" if p.env else "")
                      + f" [paint: {p.pixel or 'first drawing'}]" for p in programs),
          flush=True)

    rows = []
    with Display(work) as d:
        print(f"Xvfb on display {d.name} ({SCREEN_W}x{SCREEN_H}x24)", flush=True)
        if args.dpi:
            d.run("xrdb", "-merge", stdin=f"Xft.dpi: {args.dpi}\n")
        print("warm-up: one start of each program", flush=True)
        warm = argparse.Namespace(**{**vars(args), "idle_seconds": 0.1})
        for p in programs:
            measure_once(d, first_paint, p, warm, work / f"screenshot-{p.name}.png" if args.screenshots else None)
        for run in range(args.runs):
            for name in rotation(names, run):
                row = measure_once(d, first_paint, programs[names.index(name)], args)
                row["run"] = run
                rows.append(row)
                print(f"run {run + 1}/{args.runs} {name:10} launch {row['launch_ms']:7.1f} ms  anon {row['rss_anon_kb']:6d} KB  "
                      f"rss {row['rss_kb']:6d} KB  sweep {row['sweep_cpu_ms']:4.0f} ms (X {row['sweep_xserver_ms']:4.0f})  "
                      f"idle {row['idle_cpu_ms']:3.0f} ms {row['idle_wakeups_per_s']:5.1f} wake-ups/s", flush=True)
    load_after = os.getloadavg()

    result = report(rows, names, sizes)
    print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} (1-minute)")

    def version(cmd: list[str]) -> str:
        try:
            return subprocess.run(cmd, capture_output=True, text=True, timeout=10).stdout.strip()
        except OSError:
            return "?"

    machine = {
        "cpu": next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines() if line.startswith("model name")), "?"),
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "xvfb": version(["dpkg-query", "-W", "-f", "${Version}", "xvfb"]),
        "gtk4": version(["dpkg-query", "-W", "-f", "${Version}", "libgtk-4-1"]),
        "load_average_before": load_before,
        "load_average_after": load_after,
    }
    params = {k: (str(v) if isinstance(v, Path) else v) for k, v in vars(args).items()}
    progs = {p.name: {"exe": str(p.exe), "title": p.title, "env": p.env, "pixel": p.pixel} for p in programs}
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps({"machine": machine, "params": params, "programs": progs, "rows": rows, **result}, indent=1))
    print(f"raw data: {out}")
    plot(rows, names, png, f"native on Xvfb, {args.runs} runs, load {load_before[0]:.1f} -> {load_after[0]:.1f} {args.label}".strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
