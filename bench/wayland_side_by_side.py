#!/usr/bin/python3
"""The native Tryout, a bare wl_shm window and a GTK 4 Form1, side by side
as Wayland clients of one private headless sway (tests/e2e/wayland_session.py).

    /usr/bin/python3 bench/wayland_side_by_side.py --runs 7 [--scale 1]

Starts the programs alternately (the order rotates every run, after one
unmeasured start of each) and measures for each start:

  launch_ms           start of the process -> its window mapped (the
                      compositor's "new" window event: the first buffer
                      committed after the first configure), timed by a
                      subscriber to sway's events
  rss_anon_kb         RssAnon and VmRSS once the process has used no CPU for
  rss_kb              0.3 s, before any input
  sweep_cpu_ms        utime+stime of the process (all threads) during a sweep
                      of N pointer moves across its window, until it settled
  idle_cpu_ms         utime+stime over S seconds with the pointer resting on
  idle_wakeups_per_s  a blank spot of the window; wake-ups = voluntary
                      context switches of all its threads

Programs: Tryout (`tryout` of the host or linux preset), Bare (bench/bare_wl.c),
any other given with --exe NAME=PATH (an earlier build, say) and the GTK peer
(bench/gtk_form1.c) once per GSK renderer asked for. Under
this compositor (pixman, no GPU) GTK's GL renderers have no EGL display and
fall back as GTK decides; the figures name the renderer asked for. It prints
medians with min-max and writes every run's figures and a PNG plot.
"""

from __future__ import annotations

import argparse
import json
import os
import platform
import re
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from wayland_session import WaylandSession  # noqa: E402
import native_side_by_side as nsbs  # noqa: E402


def launch_and_wait_map(s: WaylandSession, exe: Path, env: dict, app_id_hint: str) -> tuple[object, float]:
    """Starts `exe` and returns it with the milliseconds until sway reported
    its window new (mapped)."""
    sub = subprocess.Popen(["swaymsg", "--raw", "-m", "-t", "subscribe", '["window"]'], env=s.tool_env(),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                           **s.account.popen_options())
    try:
        # In monitor mode the subscription's answer is not printed: give it
        # time to be made before the start that it times.
        time.sleep(0.2)
        t0 = time.monotonic()
        app = s.launch(exe, env_extra=env)
        deadline = t0 + 30
        while time.monotonic() < deadline:
            ready, _, _ = select.select([sub.stdout], [], [], 1.0)
            if not ready:
                if not app.running():
                    raise RuntimeError(f"{exe.name} ended: {app.output()}")
                continue
            line = sub.stdout.readline()
            if not line:
                break
            event = json.loads(line)
            container = event.get("container", {})
            if event.get("change") == "new" and container.get("pid") == app.popen.pid:
                return app, (time.monotonic() - t0) * 1000
        raise RuntimeError(f"{exe.name}: no window within 30 s")
    finally:
        sub.kill()
        sub.wait(timeout=10)


def measure_once(s: WaylandSession, name: str, exe: Path, env: dict, args) -> dict:
    s.pointer_move(5, 5)
    # Cache and data folders of each program's own, the same at every start,
    # as a user's are: two builds of Tryout may keep their font choices
    # differently, and neither may find the other's; and the session's
    # launch gives every start a data folder of its own, which (fonts may be
    # installed there) would make every start's kept font choices stale.
    own = re.sub(r"[^A-Za-z0-9]+", "-", name)
    folders = {key: f"{s.base_env()[key]}/{own}" for key in ("XDG_CACHE_HOME", "XDG_DATA_HOME")}
    app, launch_ms = launch_and_wait_map(s, exe, {**folders, **env}, name)
    pid = app.popen.pid
    try:
        row = {"program": name, "launch_ms": launch_ms}
        win = s.find_window(app=app, timeout=15)
        rect = win.rect
        nsbs.settle(pid)
        status = Path(f"/proc/{pid}/status")
        row["rss_anon_kb"] = nsbs.status_field(status, "RssAnon")
        row["rss_kb"] = nsbs.status_field(status, "VmRSS")
        c0 = nsbs.cpu_ticks(pid)
        for x, y in nsbs.sweep_path(rect, args.sweep_moves):
            s.pointer_move(x, y)
        nsbs.settle(pid)
        c1 = nsbs.cpu_ticks(pid)
        row["sweep_cpu_ms"] = (c1 - c0) * 1000 / nsbs.CLK_TCK
        s.pointer_move(rect.x + 600 * rect.w // 640, rect.y + 440 * rect.h // 480)
        nsbs.settle(pid)
        nsbs.quiet(pid)
        c0, v0 = nsbs.cpu_ticks(pid), nsbs.wakeups(pid)
        time.sleep(args.idle_seconds)
        c1, v1 = nsbs.cpu_ticks(pid), nsbs.wakeups(pid)
        row["idle_cpu_ms"] = (c1 - c0) * 1000 / nsbs.CLK_TCK
        row["idle_wakeups_per_s"] = nsbs.woken(v0, v1) / args.idle_seconds
        return row
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        app.wait(timeout=30)


METRICS = [
    ("launch_ms", "launch -> window mapped (ms)", 1),
    ("rss_anon_kb", "RssAnon idle (KB)", 0),
    ("rss_kb", "VmRSS idle (KB)", 0),
    ("sweep_cpu_ms", "CPU during sweep (ms)", 0),
    ("idle_cpu_ms", "CPU over idle (ms)", 0),
    ("idle_wakeups_per_s", "wake-ups per s idle", 1),
]


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--scale", type=float, default=1)
    p.add_argument("--sweep-moves", type=int, default=500)
    p.add_argument("--idle-seconds", type=float, default=2.0)
    p.add_argument("--renderers", default="cairo,gl", help="GSK renderers of the GTK peer, comma-separated")
    p.add_argument("--build", default=str(ROOT / "build" / "host"))
    p.add_argument("--exe", action="append", default=[], metavar="NAME=PATH",
                   help="another program to start in turn with them (another build of tryout, say)")
    p.add_argument("--out", default=str(ROOT / "build" / "figures-wayland"))
    args = p.parse_args()
    build, out = Path(args.build), Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    programs: dict[str, tuple[Path, dict]] = {}
    for name, exe, env in (("Tryout", build / "app" / "tryout", {}), ("Bare", build / "bench" / "bare_wl", {})):
        if exe.is_file():
            programs[name] = (exe, env)
        else:
            print(f"{name}: {exe} is not built; left out")
    for item in args.exe:
        name, _, path = item.partition("=")
        if not name or not path or not Path(path).is_file():
            sys.exit(f"--exe wants NAME=PATH of a program, not {item!r}")
        programs[name] = (Path(path).resolve(), {})
    gtk = build / "bench" / "gtk_form1"
    if gtk.is_file():
        for r in filter(None, args.renderers.split(",")):
            programs[f"GTK 4 ({r})"] = (gtk, {"GSK_RENDERER": r, "GDK_BACKEND": "wayland"})
    else:
        print(f"GTK 4: {gtk} is not built (libgtk-4-dev); left out")
    names = list(programs)
    rows: list[dict] = []
    with WaylandSession(out / "work", out, scale=args.scale) as s:
        for name in names:  # one unmeasured start of each: caches warm
            measure_once(s, name, *programs[name], argparse.Namespace(**{**vars(args), "sweep_moves": 20,
                                                                        "idle_seconds": 0.2}))
        for run in range(args.runs):
            for name in nsbs.rotation(names, run):
                row = measure_once(s, name, *programs[name], args)
                row["run"] = run
                rows.append(row)
                print(json.dumps(row), flush=True)
    result = {"summary": {}, "machine": {"cpus": os.cpu_count(), "load": os.getloadavg(), "kernel": platform.release()},
              "scale": args.scale, "runs": rows}
    print()
    print(f"{'':32}" + "".join(f"{n:>24}" for n in names))
    for key, label, digits in METRICS:
        result["summary"][key] = {n: nsbs.summary([r[key] for r in rows if r["program"] == n]) for n in names}
        print(f"{label:32}" + "".join(nsbs.fmt_cell(result["summary"][key][n], digits).rjust(24) for n in names))
    (out / f"wayland-side-by-side-{args.scale:g}.json").write_text(json.dumps(result, indent=1))
    nsbs.plot(rows, names, out / f"wayland-side-by-side-{args.scale:g}.png",
              f"Wayland (headless sway, scale {args.scale:g}): {args.runs} interleaved runs",
              launch_label="launch -> window mapped, first frame (ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
