"""Soak of the native program: the Wine soak's 10,000 seeded random input
events (soak_test.py: pointer moves, clicks and drags on every control, on
the drop-down's rows and on the empty form, wheel turns, keys with Alt+Down,
F4, Escape and Tab among them) against `tryout` in a private Xvfb with
openbox, in batches of 100, with Xft.dpi changed now and then (the events
are placed at the current scale).

After every batch: the program runs, its client area has the size of the
current scale, and at most one drop-down is open, below the combo box and
as wide as it. Every thousand events, and at the end: from a settled state a
click opens the drop-down with seven rows of 19 or 18 units (always 18 once
the button was pressed) and Escape closes it. The resident memory (RssAnon)
at the end is within MEMORY_TOLERANCE_KB of the first sample after warm-up,
and WM_DELETE_WINDOW ends the program with exit code 0. Nothing is timed.

    x11_soak_test.py --work-dir DIR --program build/host/app/tryout [--seed N] [--events N]
"""

from __future__ import annotations

import random
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, px, unit_rect  # noqa: E402
from x11_session import NativeSession, run_native  # noqa: E402

# The Wine soak's events and layout, and the Wine suite's drop-down geometry.
import soak_test as wine_soak  # noqa: E402
from form1_test import COMBO, OWN_ROW, SET_ROW, popup_rect  # noqa: E402

DPIS = (96, 120, 144, 168, 192)
DPI_CHANGE_CHANCE = 0.08  # after a batch, Xft.dpi changes with this chance
EVENTS_PER_BATCH = wine_soak.EVENTS_PER_BATCH
CHECK_EVERY = wine_soak.CHECK_EVERY
WARM_UP = wine_soak.WARM_UP  # events (every scale visited) before the memory baseline
# Allowed growth of RssAnon from the first sample after warm-up to the end.
# Measured on two seeds (20261215 and 7, 10,000 events each, every scale
# visited during the warm-up): 6,888 KB at every sample from 2,000 events on,
# no growth at all. The text engine's caches are bounded (4 MB of glyphs). The
# limit is what a leak of about 100 bytes an event over the 8,000 events
# measured would need, far above page-sized noise.
MEMORY_TOLERANCE_KB = 768


class ScaledSoak(wine_soak.Soak):
    """The Wine soak's events, with the pointer positions (units) placed at the
    window's current scale."""

    scale = 1.0

    def move(self, x, y):
        return ["mousemove", "--window", self.wid, str(px(x, self.scale)), str(px(y, self.scale))]


class NativeProgram:
    """The running program and the checks made on it between batches."""

    def __init__(self, run, s: NativeSession, program: Path):
        self.run, self.s = run, s
        self.app = s.launch_native(program)
        self.w = self.app.window("Form1")
        self.w.wait_pixel(2, 2, (0xF0, 0xF0, 0xF0))
        self.scale = s.dpi / 96
        self.rows_of_18 = False

    def set_dpi(self, dpi: int) -> None:
        self.s.set_xft_dpi(dpi)
        self.scale = dpi / 96
        size = (px(640, self.scale), px(480, self.scale))
        self.s.wait_until(lambda: self.w.geometry().size == size, timeout=15, what=f"the client to be {size} at {dpi} dpi")

    def after_batch(self, what: str) -> None:
        """Alive, the size of its scale, at most one drop-down where it belongs."""
        if not self.app.running():
            raise CheckFailed(f"tryout ended {what} (exit code {self.app.popen.returncode}); output: {self.app.output()}")
        g = self.w.geometry()
        self.run.expect_eq(g.size, (px(640, self.scale), px(480, self.scale)), f"{what}: client size at {self.scale:g}")
        popups = self.s.popups()
        self.run.check(len(popups) <= 1, f"{what}: {len(popups)} drop-downs open")
        if popups:
            got = popups[0].rect.offset(-g.x, -g.y)
            want = popup_rect(OWN_ROW, self.scale)
            self.run.check((got.x, got.y, got.w) == (want.x, want.y, want.w),
                           f"{what}: the open drop-down at {got}, expected below the combo box at {want}")

    def settle(self) -> None:
        self.w.move(*[px(v, self.scale) for v in wine_soak.REST])
        self.w.key("Escape")
        self.s.wait_no_popup(timeout=30)

    def drop_down_rows(self, what: str) -> int:
        """From the settled state a click opens seven rows of one allowed height; Escape closes them."""
        self.settle()
        self.w.click(px(COMBO[0] + 100, self.scale), px(COMBO[1] + COMBO[3] / 2, self.scale))
        popup = self.s.wait_popup(timeout=30)
        g = self.w.geometry()
        got = popup.rect.offset(-g.x, -g.y)
        heights = {popup_rect(row, self.scale).h: row for row in (OWN_ROW, SET_ROW)}
        want = popup_rect(OWN_ROW, self.scale)
        shot = self.w.screenshot()
        self.run.check((got.x, got.y, got.w) == (want.x, want.y, want.w) and got.h in heights,
                       f"{what}: the drop-down at {got}, expected seven rows at ({want.x}, {want.y}), width {want.w}, "
                       f"height one of {sorted(heights)}", shot)
        row = heights[got.h]
        if self.rows_of_18:
            self.run.expect_eq(row, SET_ROW, f"{what}: row height once the button was pressed", shot)
        self.rows_of_18 = row == SET_ROW
        self.settle()
        return row

    def press_button(self) -> None:
        self.settle()
        b = wine_soak.BUTTON
        b = unit_rect(b.x, b.y, b.w, b.h, self.scale)
        self.w.click(*b.center)
        self.rows_of_18 = True

    def memory(self) -> int:
        self.settle()
        return wine_soak.rss_anon_kb(self.app.pid)


def keymap(s: NativeSession) -> dict[str, str]:
    """The server's keyboard map: keycode -> its keysyms (xmodmap -pke)."""
    text = s._run(["xmodmap", "-pke"], env=s.x_env(), timeout=15).stdout.decode(errors="replace")
    return {line.split("=")[0].strip(): line.split("=", 1)[1].strip() for line in text.splitlines() if "=" in line}


def check_alt_f4(run: harness.TestRun, s: NativeSession, p: NativeProgram, program: Path,
                 keymap_at_start: dict[str, str]) -> None:
    """Alt+F4 is the window manager's: it sends WM_DELETE_WINDOW. Should the
    soaked window not close, a fresh window tells whose fault it is: if it
    closes, the program lost something; if it does not either, the window
    manager's binding is gone (xdotool remaps keycodes to type characters the
    map lacks), which is told, and WM_DELETE_WINDOW closes the program."""
    p.settle()
    p.w.alt_f4()
    try:
        run.expect_eq(p.app.popen.wait(timeout=10), 0, "exit code")
        return
    except subprocess.TimeoutExpired:
        pass
    changed = sorted(k for k in set(keymap_at_start) | set(keymap(s)) if keymap_at_start.get(k) != keymap(s).get(k))
    fresh = s.launch_native(program)
    fw = fresh.window("Form1")
    fw.alt_f4()
    try:
        fresh.popen.wait(timeout=10)
        fresh_closed = True
    except subprocess.TimeoutExpired:
        fresh_closed = False
        fw.close()
        fresh.wait(timeout=30)
    run.check(not fresh_closed, "Alt+F4 closes a fresh window but not the soaked one: the program lost it")
    print(f"  Alt+F4 closes no window of the session any more, a fresh one neither: the window manager's binding "
          f"is gone; {len(changed)} keycodes differ from the start ({', '.join(changed[:8])})", flush=True)


def main(run: harness.TestRun, s: NativeSession, args) -> None:
    seed, events = args.seed, args.events
    print(f"seed {seed}, {events} events", flush=True)
    keymap_at_start = keymap(s)
    p = None
    with run.case(f"{events} random events (seed {seed}) with Xft.dpi changes: alive, sized, seven rows, no growth"):
        s.set_xft_dpi(96)
        p = NativeProgram(run, s, Path(args.program).resolve())
        soak = ScaledSoak(seed, p.w.id)
        dpi_rng = random.Random(seed + 1)
        # Every scale once during the warm-up, then now and then at random.
        warm_up_dpis = {300 * (i + 1): dpi for i, dpi in enumerate(DPIS[1:] + (96,))}
        press_at = soak.rng.randrange(CHECK_EVERY, max(CHECK_EVERY, events - CHECK_EVERY) + 1, CHECK_EVERY)
        print(f"  at start: rows of {p.drop_down_rows('at start')}", flush=True)
        samples, changes, sent = [], [], 0
        while sent < events:
            count = min(EVENTS_PER_BATCH, events - sent)
            soak.scale = p.scale
            s.xdotool(*soak.batch(count), timeout=300)
            sent += count
            p.after_batch(f"after {sent} events")
            if sent < WARM_UP:
                dpi = warm_up_dpis.get(sent)
            elif sent >= WARM_UP and dpi_rng.random() < DPI_CHANGE_CHANCE:
                dpi = dpi_rng.choice([d for d in DPIS if d != s.dpi])
            else:
                dpi = None
            if dpi is not None:
                p.set_dpi(dpi)
                changes.append((sent, dpi))
                p.after_batch(f"after {sent} events and Xft.dpi {dpi}")
            if sent % CHECK_EVERY == 0 or sent == events:
                row = p.drop_down_rows(f"after {sent} events at {s.dpi} dpi")
                if sent == press_at:
                    p.press_button()
                    row = p.drop_down_rows(f"after {sent} events and a press of the button")
                if sent >= WARM_UP or sent == events:
                    samples.append((sent, p.memory()))
                kb = samples[-1][1] if samples and samples[-1][0] == sent else "-"
                print(f"  {sent} events at {s.dpi} dpi: rows of {row}, RssAnon {kb} KB", flush=True)
        print("  events by kind: " + ", ".join(f"{k} {n}" for k, n in sorted(soak.kinds.items())), flush=True)
        print(f"  Xft.dpi changes (after events, to): {changes}", flush=True)
        kb = [m for _, m in samples]
        print(f"  RssAnon from {samples[0][0]} events on: first {kb[0]} KB, last {kb[-1]} KB, min {min(kb)} KB, "
              f"max {max(kb)} KB, growth {kb[-1] - kb[0]:+d} KB (allowed {MEMORY_TOLERANCE_KB})", flush=True)
        run.check(kb[-1] - kb[0] <= MEMORY_TOLERANCE_KB,
                  f"RssAnon grew by {kb[-1] - kb[0]} KB from {samples[0][0]} events to the end "
                  f"(allowed {MEMORY_TOLERANCE_KB} KB): {samples}")
        if press_at <= events:
            run.check(p.rows_of_18, "rows of 18 after the button was pressed")
    if p is None or not p.app.running():
        return

    with run.case("Alt+F4 after the soak: the window manager's close ends it with exit code 0"):
        check_alt_f4(run, s, p, Path(args.program).resolve(), keymap_at_start)
    if not p.app.running():
        return

    with run.case("WM_DELETE_WINDOW ends it with exit code 0"):
        p.w.close()
        run.expect_eq(p.app.wait(timeout=30), 0, "exit code")
        run.check("Tryout" not in p.app.output(), f"nothing reported on the error stream: {p.app.output()!r}")


if __name__ == "__main__":
    def own_args(parser):
        parser.add_argument("--seed", type=int, default=20261215)
        parser.add_argument("--events", type=int, default=10000)

    run_native(__doc__, [(main, {})], extra_args=own_args)
