"""Soak: 10,000 seeded random input events against a running Tryout.exe
(pointer moves, clicks and drags on every control, on the drop-down's rows and
on the empty form, wheel turns, keys, drop-down open and close, button
presses), sent in batches. Every thousand events, and at the end, the
program must answer: the drop-down opens on a click and closes on Escape, it
holds seven rows, and its rows are either their own height or 18 (always 18
once the button has been pressed). After the run the accessible tree still
lists the seven entries, the resident memory has not grown beyond noise
since warm-up, and a normal close ends the program with exit code 0.

Extra options: --seed N (printed at the start; the default is fixed so that
every run repeats the same events), --events N (default 10,000)."""

import argparse
import json
import random
import sys
from pathlib import Path

import harness
from harness import CheckFailed, Rect

# The stored layout at 96 dpi, in pixels (units at scale 1).
CLIENT = Rect(0, 0, 640, 480)
COMBO = Rect(103, 79, 329, 65)
BUTTON = Rect(352, 152, 80, 22)
LIST = Rect(104, 206, 200, 200)
ITEM = Rect(106, 208, 196, 49)
ROWS = ["123", "234", "345", "456", "567", "789", "890"]
OWN_ROW = 19  # the platform's default row height (ItemHeight 0)
SET_ROW = 18  # the row height the button sets
LIST_BORDER = 2
# Where the drop-down's rows are when it is open (below the combo box);
# with it closed, a click there lands on the form, the button or the list box.
DROP_ROWS = Rect(COMBO.x + LIST_BORDER, COMBO.bottom + LIST_BORDER, COMBO.w - 2 * LIST_BORDER, len(ROWS) * SET_ROW)
# Parts of the client no control covers, open drop-down included.
EMPTY = [Rect(2, 2, 96, 476), Rect(440, 2, 198, 476), Rect(310, 300, 128, 178), Rect(100, 410, 210, 68)]
REST = (600, 450)  # where the pointer rests for the checks: empty form area

KEYS = ["Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next", "Tab", "shift+Tab", "space", "Return", "Escape"]
DROP_KEYS = ["F4", "alt+Down", "alt+Up", "Escape"]
CHARACTERS = list("abcdefghijklmnopqrstuvwxyz0123456789")

EVENTS_PER_BATCH = 100
CHECK_EVERY = 1000  # events between checks
WARM_UP = 2000  # events before the memory baseline is taken
# Allowed growth of RssAnon from the baseline to the end. Measured on four
# seeds (10,000 events each, win64 under Wine 8): no growth at all from the
# baseline on, and at most 12 KB between the start and the baseline. The
# limit is what a leak would need: 32 bytes an event over the 8,000 events
# measured, far above page-sized noise.
MEMORY_TOLERANCE_KB = 256


def point_in(rng, rect):
    return rng.randrange(rect.x, rect.right), rng.randrange(rect.y, rect.bottom)


class Soak:
    """Turns a seed into xdotool commands for one window."""

    def __init__(self, seed, wid):
        self.rng = random.Random(seed)
        self.wid = str(wid)
        self.kinds = {}

    def move(self, x, y):
        return ["mousemove", "--window", self.wid, str(x), str(y)]

    def click_in(self, rect, button=1):
        # xdotool waits --delay ms after each click (100 by default): a fast hand.
        return self.move(*point_in(self.rng, rect)) + ["click", "--delay", "20", str(button)]

    @staticmethod
    def key(name):
        return ["key", "--delay", "12", name]

    def event(self):
        """One random event as xdotool arguments; counted by kind."""
        rng = self.rng
        roll = rng.random()
        if roll < 0.30:
            kind, args = "move", self.move(*point_in(rng, CLIENT))
        elif roll < 0.38:
            kind, args = "click combo box", self.click_in(COMBO)
        elif roll < 0.47:
            kind, args = "click drop-down row", self.click_in(DROP_ROWS)
        elif roll < 0.51:
            kind, args = "click button", self.click_in(BUTTON)
        elif roll < 0.57:
            kind, args = "click list box", self.click_in(LIST if rng.random() < 0.5 else ITEM)
        elif roll < 0.61:
            kind, args = "click empty form", self.click_in(rng.choice(EMPTY))
        elif roll < 0.63:
            target = point_in(rng, rng.choice([COMBO, DROP_ROWS, BUTTON, ITEM]))
            kind, args = "double-click", self.move(*target) + ["click", "--repeat", "2", "--delay", "40", "1"]
        elif roll < 0.65:
            kind, args = "right-click", self.click_in(CLIENT, button=3)
        elif roll < 0.67:
            kind, args = "wheel", self.click_in(rng.choice([COMBO, DROP_ROWS, LIST]), button=rng.choice([4, 5]))
        elif roll < 0.69:
            start, end = point_in(rng, rng.choice([COMBO, DROP_ROWS, BUTTON, LIST])), point_in(rng, CLIENT)
            kind, args = "drag", self.move(*start) + ["mousedown", "1"] + self.move(*end) + ["mouseup", "1"]
        elif roll < 0.76:
            kind, args = "drop-down key", self.key(rng.choice(DROP_KEYS))
        elif roll < 0.93:
            kind, args = "key", self.key(rng.choice(KEYS))
        else:
            kind, args = "character", self.key(rng.choice(CHARACTERS))
        self.kinds[kind] = self.kinds.get(kind, 0) + 1
        return args

    def batch(self, count):
        """`count` events as one xdotool command line; the window gets the
        keyboard focus first (keys go to the focused window)."""
        args = ["windowfocus", "--sync", self.wid]
        for _ in range(count):
            args += self.event()
        return args


def windows_process(app):
    """The Unix process running the program (Wine may start it through a
    loader in the same process group): its pid."""
    name = app.exe.name.encode()
    candidates = [app.pid]
    for proc in Path("/proc").iterdir():
        if proc.name.isdigit():
            try:
                if int((proc / "stat").read_text().rsplit(")", 1)[1].split()[2]) == app.pid:
                    candidates.append(int(proc.name))
            except (OSError, ValueError, IndexError):
                pass
    for pid in candidates:
        try:
            if name in Path(f"/proc/{pid}/cmdline").read_bytes():
                return pid
        except OSError:
            pass
    raise CheckFailed(f"no process of {app.exe.name} in process group {app.pid}")


def rss_anon_kb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("RssAnon:"):
            return int(line.split()[1])
    raise CheckFailed(f"no RssAnon in /proc/{pid}/status")


class Program:
    """The running Tryout and the checks made on it between batches."""

    def __init__(self, run, s):
        self.run, self.s = run, s
        self.app = s.launch(run.exe("program"))
        self.w = self.app.window("Form1")
        self.w.wait_pixel(2, 2, (0xF0, 0xF0, 0xF0))
        self.pid = windows_process(self.app)
        self.rows_of_18 = False  # once seen (or certainly set), rows must stay 18

    def alive(self, what):
        if not self.app.running():
            raise CheckFailed(f"Tryout.exe ended {what} (exit code {self.app.popen.returncode}); output: {self.app.output()}")

    def settle(self):
        """Closes an open drop-down with the pointer resting on empty form.
        Input is handled in order: once a drop-down opened by a later click
        shows (see drop_down_rows), every earlier event has been handled."""
        self.w.move(*REST)
        self.w.key("Escape")
        self.s.wait_no_popup(timeout=30)

    def drop_down_rows(self, what):
        """Opens the drop-down with a click (from the settled state), checks it
        holds seven rows of one allowed height, closes it; returns the height."""
        self.settle()
        self.w.click(COMBO.x + 100, COMBO.y + COMBO.h // 2)
        popup = self.s.wait_popup(timeout=30)
        g = self.w.geometry()
        got = popup.rect.offset(-g.x, -g.y)
        heights = {len(ROWS) * row + 2 * LIST_BORDER: row for row in (OWN_ROW, SET_ROW)}
        shot = self.w.screenshot()
        self.run.check(got.origin == (COMBO.x, COMBO.bottom) and got.w == COMBO.w and got.h in heights,
                       f"{what}: the drop-down at {got}, expected seven rows below the combo box "
                       f"({COMBO.x}, {COMBO.bottom}, width {COMBO.w}, height one of {sorted(heights)})", shot)
        row = heights[got.h]
        if self.rows_of_18:
            self.run.expect_eq(row, SET_ROW, f"{what}: row height once the button was pressed", shot)
        self.rows_of_18 = row == SET_ROW
        self.settle()
        return row

    def press_button(self):
        """A certain press of the button: from the settled state, nothing covers it."""
        self.settle()
        self.w.click(*BUTTON.center)
        self.rows_of_18 = True

    def memory(self):
        self.settle()
        return rss_anon_kb(self.pid)


def main(run, s, seed, events):
    print(f"seed {seed}, {events} events", flush=True)
    p = None
    samples = []  # (events sent, RssAnon KB)
    with run.case(f"{events} random events (seed {seed}): responsive, seven rows of 19 or 18, no growth"):
        p = Program(run, s)
        soak = Soak(seed, p.w.id)
        press_at = soak.rng.randrange(CHECK_EVERY, max(CHECK_EVERY, events - CHECK_EVERY) + 1, CHECK_EVERY)
        row = p.drop_down_rows("at start")
        print(f"  at start: rows of {row}, RssAnon {p.memory()} KB (before warm-up, not compared)", flush=True)
        sent = 0
        while sent < events:
            count = min(EVENTS_PER_BATCH, events - sent)
            s.xdotool(*soak.batch(count), timeout=300)
            sent += count
            p.alive(f"after {sent} events")
            if sent % CHECK_EVERY == 0 or sent == events:
                row = p.drop_down_rows(f"after {sent} events")
                if sent == press_at:
                    p.press_button()
                    row = p.drop_down_rows(f"after {sent} events and a press of the button")
                if sent >= WARM_UP or sent == events:
                    samples.append((sent, p.memory()))
                print(f"  {sent} events: rows of {row}, RssAnon {samples[-1][1] if samples and samples[-1][0] == sent else '-'} KB", flush=True)
        print("  events by kind: " + ", ".join(f"{k} {n}" for k, n in sorted(soak.kinds.items())), flush=True)
        kb = [m for _, m in samples]
        print(f"  RssAnon from {samples[0][0]} events on: first {kb[0]} KB, last {kb[-1]} KB, "
              f"min {min(kb)} KB, max {max(kb)} KB, growth {kb[-1] - kb[0]:+d} KB (allowed {MEMORY_TOLERANCE_KB})", flush=True)
        run.check(kb[-1] - kb[0] <= MEMORY_TOLERANCE_KB,
                  f"RssAnon grew by {kb[-1] - kb[0]} KB from {samples[0][0]} events to the end (allowed {MEMORY_TOLERANCE_KB} KB): {samples}")
        if press_at <= events:
            run.check(p.rows_of_18, "rows of 18 after the button was pressed")
    if p is None or not p.app.running():
        return

    with run.case("afterwards the accessible tree lists the seven entries"):
        p.settle()
        done = s.run_tool(run.exe("probe"), ["tree", "Form1"], timeout=60)
        out = done.stdout.decode(errors="replace")
        run.expect_eq(done.returncode, 0, f"the probe's exit code ({out} {done.stderr.decode(errors='replace')})")
        elements = {e["path"]: e for e in map(json.loads, (line for line in out.splitlines() if line.startswith("{"))) if "path" in e}
        run.expect_eq(elements["1.1"]["children"], len(ROWS), "rows of the drop-down list")
        run.expect_eq([elements.get(f"1.1.{i}", {}).get("name") for i in range(1, len(ROWS) + 1)], ROWS, "the rows' texts")

    with run.case("a normal close ends it with exit code 0"):
        p.w.close()
        run.expect_eq(p.app.wait(timeout=30), 0, "exit code")


if __name__ == "__main__":
    own = argparse.ArgumentParser(add_help=False)
    own.add_argument("--seed", type=int, default=20261215)
    own.add_argument("--events", type=int, default=10000)
    opts, rest = own.parse_known_args()
    harness.run_tests(lambda run, s: main(run, s, opts.seed, opts.events), __doc__, exes=["program", "probe"], argv=rest)
