"""The Wayland session (wayland_session.py) checked with real Wayland clients
that come with weston's demo programs, independently of the product: the
output's size in device pixels at scale 1 and 2 with nothing on it but the
background, a window's rect in the tree against its pixels in screenshots
(the whole output and a region), live screenshots of an animating client,
no pointer painted into them, clicks of each button and the wheel arriving at
surface-local coordinates, keys with their evdev codes and modifiers and
without the keyboard focus leaving the window, a close from the compositor,
a moved window, and the clients ending when the compositor is killed.

    wayland_harness_selftest.py --work-dir DIR [--deadline SEC]

Needs sway and grim, and weston's demo programs (Debian package weston).
"""

from __future__ import annotations

import re
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import HarnessError, Image, Rect  # noqa: E402
from wayland_session import LOGICAL_SIZE, WaylandSession, run_wayland  # noqa: E402

CLIENTS = ("weston-eventdemo", "weston-flower", "weston-presentation-shm")
EVENTS_SIZE = (400, 300)


def uniform(img: Image) -> bool:
    return img.data == img.data[:3] * (img.width * img.height)


def outside_is(img: Image, rect: Rect, colour: bytes) -> bool:
    """Whether every pixel of `img` outside `rect` (image pixels) has `colour`."""
    stride = img.width * 3
    for y in range(img.height):
        row = img.data[y * stride:(y + 1) * stride]
        if rect.y <= y < rect.bottom:
            if row[:rect.x * 3] != colour * rect.x or row[rect.right * 3:] != colour * (img.width - rect.right):
                return False
        elif row != colour * img.width:
            return False
    return True


def edges_drawn(img: Image, colour: bytes) -> list[str]:
    """The edges of `img` on which every pixel is `colour` (nothing drawn there)."""
    raw = tuple(colour)
    edges = {"top": [(x, 0) for x in range(img.width)], "bottom": [(x, img.height - 1) for x in range(img.width)],
             "left": [(0, y) for y in range(img.height)], "right": [(img.width - 1, y) for y in range(img.height)]}
    return [name for name, pixels in edges.items() if all(img.get_pixel(x, y) == raw for x, y in pixels)]


def device(rect: Rect, scale: float) -> Rect:
    return harness.unit_rect(rect.x, rect.y, rect.w, rect.h, scale)


def new_lines(app, seen: int, pattern: str, count: int, s: WaylandSession) -> list[str]:
    """Waits until the program's output after character `seen` has `count`
    lines matching `pattern`; returns them."""
    found: list[str] = []

    def enough() -> bool:
        found[:] = [line for line in app.output()[seen:].splitlines() if re.search(pattern, line)]
        return len(found) >= count

    try:
        s.wait_until(enough, timeout=10, what=f"{count} lines matching {pattern!r}")
    except harness.CheckFailed as e:
        raise harness.CheckFailed(f"{e}; got {found}") from None
    return found


def check_window_pixels(run, s: WaylandSession, w, background: bytes) -> None:
    """The window's rect is exactly where its pixels are: it draws on each
    edge of it (an opaque window) and a band of 40 logical pixels around it
    is all background. A region screenshot of the rect has the rect's size
    in device pixels."""
    whole = s.screenshot()
    rect = device(w.rect, s.scale)
    margin = round(40 * s.scale)
    around = whole.crop(Rect(rect.x - margin, rect.y - margin, rect.w + 2 * margin, rect.h + 2 * margin))
    run.check(outside_is(around, rect.offset(-around.origin[0], -around.origin[1]), background),
              f"the band around {rect} (device pixels) is all background", around)
    inside = whole.crop(rect)
    run.check(len(inside.colours()) > 1, f"the window's pixels in {rect} are not uniform", inside)
    run.expect_eq(edges_drawn(inside, background), [], "edges of the rect with nothing of the window on them", inside)
    region = s.screenshot(w.rect)
    run.expect_eq((region.width, region.height, region.origin), (rect.w, rect.h, rect.origin), "the region screenshot's shape")
    run.check(len(region.colours()) > 1, "the region's pixels are not uniform", region)


def check_region_is_part(run, s: WaylandSession, w) -> Image:
    """A region screenshot of a still window's rect has the same pixels as
    that area of the whole output."""
    region = s.screenshot(w.rect)
    same_area = s.screenshot().crop(device(w.rect, s.scale))
    run.check(region.data == same_area.data, "the region screenshot equals that area of the whole output", region)
    return region


def main(run: harness.TestRun, s: WaylandSession, args) -> None:
    missing = [c for c in CLIENTS if not shutil.which(c)]
    if missing:
        raise HarnessError(f"{', '.join(missing)} not found (Debian package weston)")

    with run.case("scale 1: a 1920x1080 output with only the background on it, the pointer included"):
        s.pointer_move(300, 200)
        empty = s.screenshot()
        run.expect_eq((empty.width, empty.height), (1920, 1080), "screenshot size")
        run.check(uniform(empty), f"one colour all over, got {len(empty.colours())}", empty)
        background = empty.data[:3]
        run.expect_eq([(o["name"], o["scale"], o["rect"]["width"], o["rect"]["height"]) for o in s.outputs()],
                      [("HEADLESS-1", 1.0, 1920, 1080)], "the outputs")

    with run.case("an animating client: an xdg_shell window whose rect is exactly its pixels, also once moved"):
        shm = s.launch("weston-presentation-shm")
        animated = shm.window(title="presentation-shm: feedback [Delay 0 msecs]")
        run.check(not animated.xwayland, f"a Wayland window: {animated}")
        run.expect_eq(animated.shell, "xdg_shell", "shell")
        run.check(animated.floating and animated.focused, f"floating and focused: {animated}")
        check_window_pixels(run, s, animated, background)
        moved = s.move_window(animated, 1400, 700)
        run.expect_eq(moved.rect, Rect(1400, 700, *animated.rect.size), "rect after the move")
        animated = moved
        s.wait_until(lambda: outside_is(s.screenshot(), device(animated.rect, s.scale), background), timeout=5,
                     what="the window drawn at its new place only")
        check_window_pixels(run, s, animated, background)
        first = s.screenshot(animated.rect)
        s.wait_until(lambda: s.screenshot(animated.rect).data != first.data, timeout=5, what="the animation to move on")

    with run.case("a still window: a region screenshot is that area of the whole; the pointer is not painted into either"):
        flower_app = s.launch("weston-flower")
        flower = flower_app.window(app_id="org.freedesktop.weston.flower")
        s.pointer_move(5, 5)
        before = check_region_is_part(run, s, flower)
        s.pointer_move(*flower.rect.center)
        s.wait_until(lambda: s.screenshot(flower.rect).data == before.data, timeout=2,
                     what="the flower's pixels with the pointer over it to be those without")
        check_region_is_part(run, s, flower)

    with run.case("pointer: each button and the wheel reach the window at surface-local coordinates"):
        events = s.launch("stdbuf", args=["-oL", "weston-eventdemo", "--no-border", f"--width={EVENTS_SIZE[0]}",
                                          f"--height={EVENTS_SIZE[1]}", "--log-button", "--log-axis", "--log-key",
                                          "--log-focus"])
        w = events.window()
        run.expect_eq(w.rect, Rect((LOGICAL_SIZE[0] - EVENTS_SIZE[0]) // 2, (LOGICAL_SIZE[1] - EVENTS_SIZE[1]) // 2, *EVENTS_SIZE),
                      "a new window: its asked size, centred")
        seen = len(events.output())
        for dx, dy, button in ((10, 20, 1), (EVENTS_SIZE[0] - 1, EVENTS_SIZE[1] - 1, 3), (0, 0, 2)):
            s.click(w.rect.x + dx, w.rect.y + dy, button)
        pressed = new_lines(events, seen, r"^button .*state: pressed", 3, s)
        run.expect_eq([re.sub(r"time: \d+, ", "", line) for line in pressed],
                      ["button button: 272, state: pressed, x: 10, y: 20",
                       f"button button: 273, state: pressed, x: {EVENTS_SIZE[0] - 1}, y: {EVENTS_SIZE[1] - 1}",
                       "button button: 274, state: pressed, x: 0, y: 0"], "presses")
        seen = len(events.output())
        s.wheel(w.rect.x + 50, w.rect.y + 50, 2)
        s.wheel(w.rect.x + 50, w.rect.y + 50, -1, horizontal=True)
        run.expect_eq(new_lines(events, seen, r"^axis discrete", 3, s),
                      ["axis discrete axis: 0 value: 1", "axis discrete axis: 0 value: 1", "axis discrete axis: 1 value: -1"],
                      "wheel notches")

    with run.case("keys: evdev codes with their modifiers, text, and the focus stays"):
        s.focus_window(w)
        seen = len(events.output())
        s.key("a", "shift+a", "alt+Down", "ctrl+shift+Tab")
        s.type_text("Hi!")
        expected = [(30, 97, 0), (42, 65505, 0), (30, 65, 1), (56, 65513, 0), (108, 65364, 2), (29, 65507, 0),
                    (42, 65505, 4), (15, 65056, 5), (42, 65505, 0), (35, 72, 1), (23, 105, 0), (42, 65505, 0), (2, 33, 1)]
        pressed = new_lines(events, seen, r"^key .*state: pressed", len(expected), s)
        run.expect_eq(pressed, [f"key key: {code}, unicode: {char}, state: pressed, modifiers: 0x{mods:x}" for code, char, mods in expected],
                      "key presses")
        released = new_lines(events, seen, r"^key .*state: released", len(expected), s)
        run.expect_eq(len(released), len(expected), "key releases")
        run.expect_eq([line for line in events.output()[seen:].splitlines() if line.startswith("focus")], [],
                      "keyboard focus changes while typing")

    with run.case("a close from the compositor ends the program with exit code 0"):
        s.close_window(flower)
        run.expect_eq(flower_app.wait(timeout=10), 0, "exit code")
        s.wait_window_gone(flower)

    with run.case("scale 2: a 3840x2160 output, the same logical rects, screenshots in device pixels"):
        s.set_scale(2)
        run.expect_eq([(o["scale"], o["rect"]["width"], o["rect"]["height"]) for o in s.outputs()], [(2.0, 1920, 1080)],
                      "the output in logical pixels")
        run.expect_eq(s.window_by_id(animated.id).rect, animated.rect, "the animated window's rect")
        check_window_pixels(run, s, s.window_by_id(animated.id), background)
        still = s.launch("weston-flower")
        check_region_is_part(run, s, still.window(app_id="org.freedesktop.weston.flower"))
        seen = len(events.output())
        s.click(w.rect.x + 10, w.rect.y + 20)
        run.expect_eq([re.sub(r"time: \d+, ", "", line) for line in new_lines(events, seen, r"^button .*state: pressed", 1, s)],
                      ["button button: 272, state: pressed, x: 10, y: 20"], "a click at scale 2, surface-local logical pixels")


def started_at_scale_2(run: harness.TestRun, s: WaylandSession, args) -> None:
    with run.case("a session started at scale 2"):
        run.expect_eq([(o["scale"], o["current_mode"]["width"], o["current_mode"]["height"]) for o in s.outputs()],
                      [(2.0, 3840, 2160)], "the output")
        app = s.launch("weston-flower")
        w = app.window(app_id="org.freedesktop.weston.flower")
        region = s.screenshot(w.rect)
        run.expect_eq((region.width, region.height), (2 * w.rect.w, 2 * w.rect.h), "region size in device pixels")
        run.check(len(region.colours()) > 1, "the flower's pixels are not uniform", region)

    with run.case("killing the compositor ends its clients and the session's display"):
        started = time.monotonic()
        s.kill_compositor()
        code = app.wait(timeout=10)
        print(f"  weston-flower ended {time.monotonic() - started:.2f} s after the compositor, exit code {code}")
        run.check(s.display is None, "no display once the compositor is gone")
        try:
            s.screenshot()
        except HarnessError:
            pass
        else:
            run.check(False, "a screenshot without a compositor should fail")


if __name__ == "__main__":
    run_wayland(__doc__, [(main, {}), (started_at_scale_2, {"scale": 2})], program=False)
