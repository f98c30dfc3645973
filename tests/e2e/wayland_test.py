"""The native program as a Wayland client in a private headless sway
(wayland_session.py): the toplevel Form1 at scale 1 and 2 (its size in units
and in device pixels, the skin's cut-outs 1:1, the screenshot against the
headless paint outside the text), the drop-down as a popup with seven rows,
choosing, the keys and the wheel, a live change of scale, the error window,
the exit codes (closed: 0; compositor gone: 1), the choice of backend and
the program without xkbcommon.

    wayland_test.py --work-dir DIR --program tryout --render render_form1
                    --form-fails form_fails [--deadline SEC]
"""

from __future__ import annotations

import os
import select
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, HarnessError, Image, Rect, px, unit_rect  # noqa: E402
from skin import Skin, entry_scale  # noqa: E402
from wayland_session import WaylandSession, WaylandWindow, run_wayland  # noqa: E402
import form1_test as wine_form1  # noqa: E402
import x11_native_test as x11  # noqa: E402
import x11_pixels_test as x11_pixels  # noqa: E402
from form1_test import OWN_ROW, SET_ROW  # noqa: E402

BACKGROUND = (0xF0, 0xF0, 0xF0)
COMBO = (103, 79, 329, 65)  # units
CLIENT = (640, 480)


class Popup:
    def __init__(self, rect: Rect):
        self.rect = rect


class WlForm1Window:
    """Form1's toplevel, with the calls the X11 and Wine checks make on a
    window: coordinates are device pixels of its client area."""

    def __init__(self, s: WaylandSession, win: WaylandWindow):
        self.s, self.win = s, win

    def refresh(self) -> None:
        now = self.s.window_by_id(self.win.id)
        if now is not None:
            self.win = now

    def geometry(self) -> Rect:
        sc = self.s.scale
        r = self.win.rect
        return Rect(round(r.x * sc), round(r.y * sc), round(r.w * sc), round(r.h * sc))

    def screenshot(self) -> Image:
        img = self.s.screenshot(self.win.rect)
        img.origin = (0, 0)
        return img

    def _logical(self, x: float, y: float) -> tuple[float, float]:
        return self.win.rect.x + x / self.s.scale, self.win.rect.y + y / self.s.scale

    def click(self, x: float, y: float, button: int = 1) -> None:
        lx, ly = self._logical(x + 0.5, y + 0.5)
        if button in (4, 5):
            self.s.wheel(lx, ly, -1 if button == 4 else 1)
        else:
            self.s.click(lx, ly, button)

    def move(self, x: float, y: float) -> None:
        self.s.pointer_move(*self._logical(x + 0.5, y + 0.5))

    def key(self, *keys: str) -> None:
        self.s.key(*keys)

    def focus(self) -> None:
        self.s.focus_window(self.win)

    def close(self) -> None:
        self.s.close_window(self.win)

    def wait_pixel(self, x: int, y: int, colour, tolerance: int = 0, timeout: float = 10.0) -> Image:
        last: list[Image] = []

        def matches() -> bool:
            last[:] = [self.screenshot()]
            p = last[0].get_pixel(x, y)
            return all(abs(a - b) <= tolerance for a, b in zip(p, colour))

        self.s.wait_until(matches, timeout=timeout, what=f"pixel ({x}, {y}) to be {colour}")
        return last[0]


class WlSession:
    """The session as the X11 and Wine checks see it. A popup is not in the
    compositor's tree: the open drop-down is found by its frame below the
    combo box, in the form's pixels."""

    def __init__(self, s: WaylandSession):
        self.s = s
        self.form: WlForm1Window | None = None

    def __getattr__(self, name):
        return getattr(self.s, name)

    def _frame(self, shot: Image, scale: float) -> Rect | None:
        combo = unit_rect(*COMBO, scale)
        x, top = combo.x, combo.bottom
        frame = shot.get_pixel(x, top)
        if frame == BACKGROUND:
            return None
        bottom = top
        while bottom < shot.height and shot.get_pixel(x, bottom) == frame:
            bottom += 1
        right = x
        while right < shot.width and shot.get_pixel(right, top) == frame:
            right += 1
        return Rect(x, top, right - x, bottom - top)

    def wait_popup(self, timeout: float = 10.0) -> Popup:
        f = self.form
        found: list[Rect] = []

        def opened() -> bool:
            r = self._frame(f.screenshot(), self.s.scale)
            # The frame as long as the list: more than one row tall.
            if r is None or r.h < px(SET_ROW, self.s.scale):
                return False
            found[:] = [r]
            return True

        self.s.wait_until(opened, timeout=timeout, what="the drop-down to open")
        g = f.geometry()
        return Popup(found[0].offset(g.x, g.y))

    def wait_no_popup(self, timeout: float = 10.0) -> None:
        f = self.form
        self.s.wait_until(lambda: self._frame(f.screenshot(), self.s.scale) is None, timeout=timeout,
                          what="the drop-down to close")


class WlForm1(wine_form1.Form1):
    """The Wine suite's running form (form1_test.Form1), a Wayland client."""

    def __init__(self, run, ws: WlSession, scale: float, program: Path):
        self.run, self.s, self.scale = run, ws, scale
        self.entry = entry_scale(scale)
        self.app = ws.s.launch(program)
        win = self.app.window(title="Form1", app_id="tryout")
        win = ws.s.move_window(win, 20, 20)
        self.w = WlForm1Window(ws.s, win)
        ws.form = self.w
        self.w.wait_pixel(2, 2, BACKGROUND)


def check_window(run, ws: WlSession, f: WlForm1, scale: float) -> None:
    win = f.w.win
    run.expect_eq((win.shell, win.app_id, win.title), ("xdg_shell", "tryout", "Form1"), "a native xdg-shell toplevel")
    run.expect_eq((win.rect.w, win.rect.h), CLIENT, "the client's size in logical pixels (units)")
    shot = f.w.screenshot()
    run.expect_eq((shot.width, shot.height), (round(CLIENT[0] * scale), round(CLIENT[1] * scale)),
                  "the client in device pixels")


def main(run: harness.TestRun, s: WaylandSession, args) -> None:
    program = Path(args.program).resolve()
    skin = Skin(Path(args.skin))
    wine_form1.SKIN = skin
    ws = WlSession(s)
    for scale in (1, 2):
        dpi = round(96 * scale)
        s.set_scale(scale)
        f = None
        with run.case(f"scale {scale}: Form1 is an xdg-shell toplevel of 640 x 480 units"):
            f = WlForm1(run, ws, scale, program)
            check_window(run, ws, f, scale)
            run.save_image(f.w.screenshot(), f"wayland-form1-scale{scale}")
        if f is None:
            continue

        with run.case(f"scale {scale}: every control's box is its cut-out 1:1"):
            x11.check_boxes(run, ws, skin, f)
            blue = f.w.screenshot().crop(unit_rect(*wine_form1.ITEM, scale)).count((0, 0, 0xFF))
            run.check(blue > 20 * scale * scale, f"the list item's glyph cores are pure #0000FF ({blue} pixels)")

        with run.case(f"scale {scale}: a click opens seven rows of their own height below the combo box"):
            wine_form1.check_drop_down(run, ws, f)
            f.click_combo()
            ws.wait_popup()
            g = f.w.geometry()
            run.save_image(s.screenshot(Rect(f.w.win.rect.x, f.w.win.rect.y, CLIENT[0], CLIENT[1])),
                           f"wayland-dropdown-scale{scale}")
            f.close_popup()
            run.check(f.app.running(), "the program still runs")

        shown = None
        with run.case(f"scale {scale}: choosing a row changes what the closed combo box shows"):
            shown = wine_form1.check_choosing(run, ws, f)

        if shown is not None:
            with run.case(f"scale {scale}: arrows, Home, End, F4, Alt+Down, Enter, Escape and the wheel"):
                x11.check_keys_and_wheel(run, ws, f, shown)

        with run.case(f"scale {scale}: Tab moves the focus ComboBox1, Button1, ListBox1 and round"):
            s.park_pointer()
            combo, button = unit_rect(*COMBO, scale), unit_rect(*wine_form1.BUTTON, scale)
            x11.corners_wait(ws, skin, f, combo, "combo.hot", "the combo box focused")
            f.w.key("Tab")
            x11.corners_wait(ws, skin, f, button, "button.focused", "Tab: the button focused")
            x11.corners_wait(ws, skin, f, combo, "combo.normal", "Tab: the combo box no longer focused")
            f.w.key("Tab")
            x11.corners_wait(ws, skin, f, button, "button.normal", "Tab: the list box focused, not the button")
            f.w.key("Tab")
            x11.corners_wait(ws, skin, f, combo, "combo.hot", "Tab: round to the combo box")

        with run.case(f"scale {scale}: after a click on Button1 the drop-down has rows of 18"):
            f.click_button()
            f.click_combo()
            f.expect_popup(SET_ROW, "rows of 18 after Button1")
            f.close_popup()

        with run.case(f"scale {scale}: closed by the compositor: exit code 0"):
            f.w.close()
            run.expect_eq(f.app.wait(timeout=30), 0, "exit code")

    with run.case("a live change of scale 1 -> 2 -> 1 lays out and paints again at once"):
        s.set_scale(1)
        f = WlForm1(run, ws, 1, program)
        for scale in (2, 1):
            # The drop-down is open as the scale changes: it closes, the program goes on.
            f.click_combo()
            ws.wait_popup()
            s.set_scale(scale)
            f.scale, f.entry = scale, entry_scale(scale)
            f.w.refresh()
            ws.wait_no_popup()
            run.check(f.app.running(), f"the program runs on at scale {scale}")

            def at_scale() -> bool:
                shot = f.w.screenshot()
                return (shot.width, shot.height) == (CLIENT[0] * scale, CLIENT[1] * scale) and \
                    skin.corners_differences(shot, unit_rect(*COMBO, scale), "combo.hot", entry_scale(scale),
                                             BACKGROUND) == 0

            s.wait_until(at_scale, timeout=10, what=f"the combo box's cut-out at scale {scale}")
            f.click_combo()
            f.expect_popup(OWN_ROW, f"the drop-down at scale {scale}")
            f.close_popup()
        f.w.close()
        run.expect_eq(f.app.wait(timeout=30), 0, "exit code")


def main_pixels(run: harness.TestRun, s: WaylandSession, args) -> None:
    program, tool = Path(args.program).resolve(), Path(args.render).resolve()
    ws = WlSession(s)
    for scale in (1, 2):
        with run.case(f"scale {scale}: the screenshot equals the headless paint outside the text parts"):
            headless, texts = x11_pixels.render(tool, scale, run.out_dir / f"headless-scale{scale}.png")
            masks = list(texts.values())
            s.set_scale(scale)
            f = WlForm1(run, ws, scale, program)
            s.park_pointer()
            last: list[Image] = []

            def same() -> bool:
                last[:] = [f.w.screenshot()]
                return (last[0].width, last[0].height) == (headless.width, headless.height) and \
                    not x11_pixels.differences(last[0], headless, masks)[0]

            try:
                s.wait_until(same, timeout=10, what="the screenshot to equal the headless paint")
            except CheckFailed:
                pass
            shot = last[0]
            run.expect_eq((shot.width, shot.height), (headless.width, headless.height), "size against the headless paint")
            outside, masked, masked_differ = x11_pixels.differences(shot, headless, masks)
            print(f"  scale {scale}: {masked} pixels masked as text, {masked_differ} of them differ; "
                  f"{len(outside)} differ outside the text", flush=True)
            if outside:
                run.save_image(x11_pixels.diff_image(shot, headless, masks), f"difference-scale{scale}")
            run.check(not outside, f"{len(outside)} pixels outside the text parts differ, first {outside[:5]}", shot)
            f.w.close()
            run.expect_eq(f.app.wait(timeout=30), 0, "exit code")


def main_ends(run: harness.TestRun, s: WaylandSession, args) -> None:
    program = Path(args.program).resolve()
    with run.case("a form that cannot be made: the error window, closed by a key; exit code 2"):
        app = s.launch(Path(args.form_fails).resolve())
        win = app.window(title="Error", app_id="tryout")
        shot = s.screenshot(win.rect)
        run.save_image(shot, "wayland-error-window")
        dark = sum(1 for y in range(shot.height) for x in range(shot.width) if sum(shot.get_pixel(x, y)) < 3 * 96)
        run.check(dark > 200, f"the message is drawn ({dark} dark pixels)", shot)
        s.focus_window(win)
        s.key("space")
        run.expect_eq(app.wait(timeout=30), 2, "exit code")
        run.check("a planted failure" in app.output(), "the message on standard error too")

    with run.case("with DISPLAY set as well, the program is a Wayland client"):
        app = s.launch(program, env_extra={"DISPLAY": ":97"})
        win = app.window(title="Form1")
        run.check(not win.xwayland and win.shell == "xdg_shell", f"its window's shell: {win.shell}")
        s.close_window(win)
        run.expect_eq(app.wait(timeout=30), 0, "exit code")

    with run.case("TRYOUT_BACKEND=x11 makes it an X11 client"):
        xvfb = shutil.which("Xvfb")
        if xvfb is None:
            raise HarnessError("Xvfb is not installed")
        # A display of its own, used once the server says it is ready: a
        # program started before that would find no X server and, rightly,
        # go on as a Wayland client.
        ready_read, ready_write = os.pipe()
        server = subprocess.Popen([xvfb, "-displayfd", str(ready_write), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                                   "-ac"], pass_fds=(ready_write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(ready_write)
        try:
            with os.fdopen(ready_read, "rb") as ready:
                if not select.select([ready], [], [], 20)[0]:
                    raise HarnessError("Xvfb reported no display within 20 s")
                number = ready.readline().decode().strip()
            if not number.isdigit():
                raise HarnessError(f"Xvfb ended at start-up (exit code {server.poll()})")
            display = f":{number}"
            app = s.launch(program, env_extra={"DISPLAY": display, "TRYOUT_BACKEND": "x11"})

            def on_x() -> bool:
                done = subprocess.run(["xdotool", "search", "--name", "^Form1$"], capture_output=True, text=True,
                                      env={"DISPLAY": display, "PATH": "/usr/bin:/bin"}, timeout=10)
                return done.returncode == 0 and done.stdout.strip() != ""

            s.wait_until(on_x, timeout=15, what="Form1 on the X server")
            run.check(not any(w.title == "Form1" for w in s.windows()), "no Form1 in the compositor's tree")
            app.kill()
        finally:
            server.kill()
            server.wait(timeout=10)

    with run.case("without xkbcommon: keys are not read, one line says so at the first, exit code 0"):
        # An empty file found first in the library's place, readable by the
        # session's user.
        hidden = s.runs_dir / "no-xkbcommon"
        hidden.mkdir(parents=True, exist_ok=True)
        hidden.chmod(0o755)
        (hidden / "libxkbcommon.so.0").write_bytes(b"")
        (hidden / "libxkbcommon.so.0").chmod(0o644)
        app = s.launch(program, env_extra={"LD_LIBRARY_PATH": str(hidden)})
        win = app.window(title="Form1")
        s.focus_window(win)
        line = "Tryout: libxkbcommon.so.0 could not be loaded; keys are not read"
        s.key("Tab")
        s.wait_until(lambda: line in app.output(), timeout=10, what=f"the line {line!r}")
        s.key("Tab", "F4", "a")
        run.check(app.running(), "the program still runs after the keys")
        s.close_window(win)
        run.expect_eq(app.wait(timeout=30), 0, "exit code")
        said = [text for text in app.output().splitlines() if "Tryout" in text]
        run.expect_eq(said, [line], "what was reported on the error stream")

    with run.case("the compositor gone: exit code 1 and a line saying so"):
        app = s.launch(program)
        app.window(title="Form1")
        s.kill_compositor()
        run.expect_eq(app.wait(timeout=30), 1, "exit code")
        run.check("connection to the Wayland compositor was lost" in app.output(), f"what it said: {app.output()!r}")


def main_decorations(run: harness.TestRun, s: WaylandSession, args) -> None:
    """Under a compositor without server-side decorations (weston, desktop
    shell) the window still has a title bar: drawn by the client, above the
    form's client area, whose close button ends the program. weston runs
    as a window of the session's sway (its Wayland backend), so that sway's
    pointer reaches it and, through it, the program."""
    program = Path(args.program).resolve()
    with run.case("without server-side decorations the window has a title bar of its own that closes it (weston)"):
        if shutil.which("weston") is None:
            raise HarnessError("weston is not installed (Debian package weston)")
        socket = "weston-decorations"
        weston = s.launch("weston", args=["--backend=wayland-backend.so", "--use-pixman", f"--socket={socket}",
                                          "--width=1024", "--height=768", "--idle-time=0"])
        screen = s.find_window(app=weston, timeout=30)
        s.wait_until(lambda: (s.runtime / socket).exists(), timeout=15, what="weston's socket")
        app = s.launch(program, env_extra={"WAYLAND_DISPLAY": socket})

        def client_of(img: Image) -> Rect | None:
            """The form's client in sway's layout: its top rows are background from edge to edge."""
            run_bytes = bytes(BACKGROUND) * CLIENT[0]
            for y in range(img.height):
                row = img.data[y * img.width * 3:(y + 1) * img.width * 3]
                at = row.find(run_bytes)
                while at >= 0 and at % 3 != 0:
                    at = row.find(run_bytes, at + 1)
                if at >= 0:
                    return Rect(img.origin[0] + at // 3, img.origin[1] + y, *CLIENT)
            return None

        found: list[tuple[Image, Rect]] = []

        def shown() -> bool:
            img = s.screenshot(screen.rect)
            client = client_of(img)
            found[:] = [(img, client)] if client is not None else []
            return client is not None

        s.wait_until(shown, timeout=30, interval=0.5, what="Form1 on weston's screen")
        img, client = found[0]
        run.save_image(img, "wayland-weston-decorations")
        at = lambda x, y: img.get_pixel(x - img.origin[0], y - img.origin[1])  # noqa: E731
        run.check(at(client.right - 1, client.bottom - 1) == BACKGROUND, "the client's bottom right corner is background")
        run.check(at(client.right, client.y + 1) != BACKGROUND, f"the client's right edge at {client.right}")
        # The strip above the client: the title bar, dark, with the title's and the buttons' light pixels.
        bar = Rect(client.x, client.y - 20, client.w, 20)
        pixels = [(x, y, at(x, y)) for y in range(bar.y, bar.bottom) for x in range(bar.x, bar.right)]
        dark = sum(1 for _, _, c in pixels if sum(c) < 3 * 80)
        light = [(x, y) for x, y, c in pixels if sum(c) > 3 * 120]
        run.check(dark > bar.w * bar.h // 2 and len(light) > 50,
                  f"a title bar above the client: {dark} dark and {len(light)} light of {bar.w} x {bar.h}", img)

        # The close button: the rightmost light glyph of the title bar (its cross).
        cross = [(x, y) for x, y in light if x >= bar.right - 32]
        run.check(len(cross) > 10, f"a light close button at the right of the title bar: {len(cross)} pixels", img)
        if cross:
            cx = sum(x for x, _ in cross) // len(cross)
            cy = sum(y for _, y in cross) // len(cross)
            s.click(cx, cy)
            run.expect_eq(app.wait(timeout=15), 0, "exit code after its title bar's close button")
        app.kill()
        weston.kill()


if __name__ == "__main__":
    def extra(p):
        p.add_argument("--render", required=True, help="the headless painter (render_form1)")
        p.add_argument("--skin", required=True, help="the skin's 1.0 version (PNG)")
        p.add_argument("--form-fails", required=True, help="the program with a form that fails (form_fails)")

    run_wayland(__doc__, [(main, {}), (main_pixels, {}), (main_decorations, {}), (main_ends, {})], extra_args=extra)
