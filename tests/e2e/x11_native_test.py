"""The native program `tryout` on X11, in a private Xvfb with openbox as the
window manager: the form's window (title, class, process id, icon, client
size and place at Xft.dpi 96, 144 and 192), the skin's combo box frame in a
screenshot, the drop-down (opens below the combo box as an override-redirect
window; Escape, a click elsewhere and a move of the form close it), a live
change of Xft.dpi, WM_DELETE_WINDOW ending the program with exit code 0, and
the program without xkbcommon.

The session is the Wine harness's (harness.py) without Wine: the same
windows, screenshots, waits and checks; programs start natively.

    x11_native_test.py --work-dir DIR --program build/host/app/tryout --skin SKIN.png [--deadline SEC]
"""

from __future__ import annotations

import math
import re
import select
import subprocess
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, Rect, unit_rect  # noqa: E402
from skin import Skin, entry_scale  # noqa: E402
from x11_session import NativeSession, run_native  # noqa: E402

# The Wine suite's expectations and checks, run against the native program.
import form1_test as wine_form1  # noqa: E402
import styles_test as wine_styles  # noqa: E402
from form1_test import ITEM, LIST, OWN_ROW, SET_ROW  # noqa: E402

BACKGROUND = (0xF0, 0xF0, 0xF0)  # the active style's "backgroundstyle"
COMBO = (103, 79, 329, 65)  # units
BUTTON = (352, 152, 80, 22)
FORM_PLACE = (540, 270)  # the designed Left, Top
CLIENT = (640, 480)



class NativeForm1(wine_form1.Form1):
    """The Wine suite's running form (form1_test.Form1), started natively."""

    def __init__(self, run, s: NativeSession, scale: float, program: Path):
        self.run, self.s, self.scale = run, s, scale
        self.entry = entry_scale(scale)
        self.app = s.launch_native(program)
        self.w = self.app.window("Form1")
        self.w.wait_pixel(2, 2, BACKGROUND)


def corners_wait(s: NativeSession, skin: Skin, f: NativeForm1, rect: Rect, name: str, what: str) -> None:
    """Waits until the four corners of `rect` are the cut-out `name` (the
    entry of the window's scale, drawn 1:1)."""
    s.wait_until(lambda: skin.corners_differences(f.w.screenshot(), rect, name, f.entry, BACKGROUND) == 0,
                 timeout=5, what=f"{what}: the corners of {name}")


def check_boxes(run, s: NativeSession, skin: Skin, f: NativeForm1) -> None:
    """Every control's box: the corners of the combo box (focused), the button
    and the list box are their cut-outs 1:1 at the controls' places, and the
    list item's text lies inside the item."""
    s.park_pointer()
    corners_wait(s, skin, f, unit_rect(*COMBO, f.scale), "combo.hot", "ComboBox1, focused")
    shot = f.w.screenshot()
    run.save_image(shot, f"x11-boxes-{round(f.scale * 96)}dpi")
    for rect, name in ((BUTTON, "button.normal"), (LIST, "listbox.frame")):
        bad = skin.corners_differences(shot, unit_rect(*rect, f.scale), name, f.entry, BACKGROUND)
        run.check(bad == 0, f"the corners of {name} at {unit_rect(*rect, f.scale)} ({bad} pixels differ)", shot)
    item = unit_rect(*ITEM, f.scale)
    text = shot.crop(item).bbox((0, 0, 0xFF))  # in the item's coordinates
    text = text.offset(item.x, item.y) if text else None
    run.check(text is not None and item.contains(text.x, text.y) and item.contains(text.right - 1, text.bottom - 1),
              f"ListBoxItem1's blue text {text} inside the item {item}", shot)


def check_keys_and_wheel(run, s: NativeSession, f: NativeForm1, shown: list) -> None:
    """The closed combo box steps with Home, End, Left, Right, Up and the
    wheel; F4 and Alt+Down open the drop-down, Enter takes the highlighted
    row, Escape keeps the entry. `shown[i]` is what entry i looks like."""
    s.park_pointer()

    def shows(i: int, what: str) -> None:
        s.wait_until(lambda: f.combo_text() == shown[i], timeout=5, what=f"{what}: entry {i + 1} in the combo box")

    f.w.key("Home")
    shows(0, "Home")
    f.w.key("Right")
    shows(1, "Right")
    f.w.key("Left")
    shows(0, "Left")
    f.w.key("End")
    shows(6, "End")
    f.w.key("Up")
    shows(5, "Up")
    f.w.key("F4")
    f.expect_popup(OWN_ROW, "drop-down opened by F4")
    f.w.key("Down")
    f.w.key("Return")
    s.wait_no_popup()
    shows(6, "Down and Enter in the drop-down")
    f.w.key("alt+Down")
    f.expect_popup(OWN_ROW, "drop-down opened by Alt+Down")
    f.w.key("Up", "Up")
    f.w.key("Escape")
    s.wait_no_popup()
    shows(6, "Escape keeps the entry")
    combo = unit_rect(*COMBO, f.scale)
    f.w.click(combo.x + combo.w // 3, combo.y + combo.h // 2, button=4)
    shows(5, "the wheel turned up over the combo box")
    f.w.click(combo.x + combo.w // 3, combo.y + combo.h // 2, button=4)
    shows(4, "the wheel turned up again")
    f.w.click(combo.x + combo.w // 3, combo.y + combo.h // 2, button=5)
    shows(5, "the wheel turned down")
    s.park_pointer()
    f.w.key("Home")
    shows(0, "Home again")


def check_looks(run, s: NativeSession, skin: Skin, f: NativeForm1) -> None:
    """Normal, hot, pressed and focused looks of the combo box and the button,
    following the pointer and the focus; the combo box's normal frame has no
    seams."""
    combo, button = unit_rect(*COMBO, f.scale), unit_rect(*BUTTON, f.scale)
    s.park_pointer()
    f.click_combo()
    f.client_popup()
    f.close_popup()
    corners_wait(s, skin, f, combo, "combo.hot", "the combo box focused, the pointer away")
    corners_wait(s, skin, f, button, "button.normal", "the button, neither hovered nor focused")
    f.w.key("Tab")
    corners_wait(s, skin, f, combo, "combo.normal", "the focus moved on to the button")
    corners_wait(s, skin, f, button, "button.focused", "the button focused")
    shot = f.w.screenshot()
    (_, _, _, _), caps = skin.region("combo.normal", f.entry)
    wine_styles.check_no_seams(run, shot, combo, caps[0], int(2 * f.scale), f"{round(f.scale * 96)} dpi")
    f.w.move(combo.x + combo.w // 3, combo.y + combo.h // 2)
    corners_wait(s, skin, f, combo, "combo.hot", "the pointer over the combo box")
    s.xdotool("mousedown", "1")
    corners_wait(s, skin, f, combo, "combo.pressed", "the mouse button held over the combo box")
    s.xdotool("mouseup", "1")
    f.client_popup()
    f.close_popup()
    corners_wait(s, skin, f, combo, "combo.hot", "the combo box focused by the press, the pointer away")
    f.w.move(*button.center)
    corners_wait(s, skin, f, button, "button.hot", "the pointer over the button")
    s.xdotool("mousedown", "1")
    corners_wait(s, skin, f, button, "button.pressed", "the mouse button held over the button")
    # Released away from the button: no click.
    s.park_pointer()
    s.xdotool("mouseup", "1")
    corners_wait(s, skin, f, button, "button.focused", "the button focused by the press, the pointer away")


GRAB_FAILED = "Tryout: the drop-down closes: it could not take the keyboard"


class GrabHolder:
    """Another X client that holds the keyboard (tools/grab_holder.py) while
    the block runs: "until-map" lets go when the drop-down is mapped, "hold"
    keeps it until the block ends."""

    def __init__(self, s: NativeSession, mode: str):
        self.s, self.mode = s, mode

    def __enter__(self) -> "GrabHolder":
        tool = Path(__file__).resolve().parent / "tools" / "grab_holder.py"
        self.popen = subprocess.Popen([sys.executable, "-B", str(tool), self.s.display, self.mode],
                                      stdout=subprocess.PIPE, env=self.s.x_env(), text=True)
        self.wait_for("grabbed")
        return self

    def wait_for(self, word: str, timeout: float = 10.0) -> None:
        ready, _, _ = select.select([self.popen.stdout], [], [], timeout)
        line = self.popen.stdout.readline().strip() if ready else ""
        if line != word:
            raise CheckFailed(f"the grabbing client did not say '{word}' (said '{line}')")

    def __exit__(self, *exc) -> None:
        if self.popen.poll() is None:
            self.popen.kill()
        self.popen.wait(timeout=10)
        self.popen.stdout.close()


def main(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    wine_form1.SKIN = skin  # what the Wine suite's checks read the skin from
    def combo_look(w, scale: float, name: str) -> bool:
        """The combo box frame's four corners are the skin's cut-out `name`."""
        shot = w.screenshot()
        return skin.corners_differences(shot, unit_rect(*COMBO, scale), name, entry_scale(scale), BACKGROUND) == 0

    for dpi in (96, 144, 192):
        scale = dpi / 96
        with run.case(f"{dpi} dpi: the form's window: title, class, process, icon, size and place"):
            s.set_xft_dpi(dpi)
            f = NativeForm1(run, s, scale, program)
            app, w = f.app, f.w
            run.check('_NET_WM_NAME(UTF8_STRING) = "Form1"' in s.prop(w.id, "_NET_WM_NAME"), "_NET_WM_NAME is Form1")
            run.check('WM_NAME(STRING) = "Form1"' in s.prop(w.id, "WM_NAME"), "WM_NAME is Form1")
            run.check('WM_CLASS(STRING) = "tryout", "tryout"' in s.prop(w.id, "WM_CLASS"), "WM_CLASS is tryout")
            run.check(f"_NET_WM_PID(CARDINAL) = {app.pid}" in s.prop(w.id, "_NET_WM_PID"), "_NET_WM_PID is the process")
            run.check("WM_DELETE_WINDOW" in s.prop(w.id, "WM_PROTOCOLS"), "WM_PROTOCOLS holds WM_DELETE_WINDOW")
            hints = s.prop(w.id, "WM_NORMAL_HINTS")
            place = f"{round(FORM_PLACE[0] * scale)}, {round(FORM_PLACE[1] * scale)}"
            run.check(f"user specified location: {place}" in hints and f"program specified location: {place}" in hints,
                      f"the designed place {place} as the position hint: {hints.strip()}")
            wm_hints = s.prop(w.id, "WM_HINTS")
            run.check("Client accepts input or input focus: True" in wm_hints and "Initial state is Normal State" in wm_hints,
                      f"WM_HINTS: takes the focus, starts in the normal state: {wm_hints.strip()}")
            # The icon follows the first frame.
            try:
                icons = harness.Session.wait_until(lambda: s.icon_sizes(w.id), timeout=5, what="_NET_WM_ICON")
            except CheckFailed:
                icons = []
            run.check((256, 256) in icons and (16, 16) in icons, f"_NET_WM_ICON holds 256 and 16 pixel images: {icons}")
            size = (round(CLIENT[0] * scale), round(CLIENT[1] * scale))
            run.expect_eq(w.geometry().size, size, "client size")
            # After the first frame too: the shared-memory segment for later
            # paints, through xcb's library for it, loaded then.
            def shared_memory() -> bool:
                maps = Path(f"/proc/{app.pid}/maps").read_text()
                return "libxcb-shm.so" in maps and "/SYSV" in maps
            try:
                attached = harness.Session.wait_until(shared_memory, timeout=5, what="the shared-memory segment")
            except CheckFailed:
                attached = False
            run.check(attached, "after the first frame, the MIT-SHM segment is attached (libxcb-shm loaded then)")

        with run.case(f"{dpi} dpi: the screenshot shows the skin's combo box frame"):
            # The combo box has the focus once the window has it: its focused (hot) cut-out.
            w.focus()
            s.wait_until(lambda: combo_look(w, scale, "combo.hot"), timeout=10, what="the combo box's focused frame")
            shot = w.screenshot()
            run.save_image(shot, f"x11-form1-{dpi}dpi")
            run.expect_pixel(shot, 2, 2, BACKGROUND, what="the form's background")
            combo = unit_rect(*COMBO, scale)
            run.expect_pixel(shot, combo.x + combo.w // 2, combo.y + 4 * round(scale),
                             skin.middle("combo.hot", entry_scale(scale)), what="the combo box's field")

        with run.case(f"{dpi} dpi: the drop-down opens below the combo box; Escape closes it"):
            g = w.geometry()
            combo = unit_rect(*COMBO, scale)
            w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
            popup = s.wait_popup()
            run.expect_eq((popup.rect.x, popup.rect.y, popup.rect.w), (g.x + combo.x, g.y + combo.bottom, combo.w),
                          "drop-down place and width on the screen")
            run.save_image(s.screenshot(Rect(g.x, g.y, g.w, max(g.h, popup.rect.bottom - g.y))),
                           f"x11-dropdown-{dpi}dpi")
            s.xdotool("key", "Escape")
            s.wait_no_popup()
            run.check(app.running(), "the program still runs")

        with run.case(f"{dpi} dpi: every control's box"):
            check_boxes(run, s, skin, f)

        with run.case(f"{dpi} dpi: a click opens seven rows of their own height; Escape closes them"):
            wine_form1.check_drop_down(run, s, f)

        with run.case(f"{dpi} dpi: Alt+Down opens the drop-down, a click outside closes it"):
            w.key("alt+Down")
            f.expect_popup(OWN_ROW, "drop-down opened by Alt+Down")
            w.click(*f.u(600, 450))
            s.wait_no_popup()

        shown = None
        with run.case(f"{dpi} dpi: choosing a row changes what the closed combo box shows"):
            shown = wine_form1.check_choosing(run, s, f)

        if shown is not None:
            with run.case(f"{dpi} dpi: arrows, Home, End, F4, Alt+Down, Enter, Escape and the wheel on the combo box"):
                check_keys_and_wheel(run, s, f, shown)

        with run.case(f"{dpi} dpi: a click selects ListBoxItem1: its glyph cores turn from #0000FF to black"):
            wine_form1.check_item_colours(run, s, f)

        if dpi == 96:
            with run.case("96 dpi: a click outside the program's windows closes the drop-down"):
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                s.wait_popup()
                s.xdotool("mousemove", "5", "5", "click", "1")
                s.wait_no_popup()

            with run.case("96 dpi: another program holding the keyboard a moment: the drop-down waits and takes it"):
                with GrabHolder(s, "until-map") as holder:
                    w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                    s.wait_popup()
                    holder.wait_for("released")
                # With its grab a click elsewhere closes it.
                s.xdotool("mousemove", "5", "5", "click", "1")
                s.wait_no_popup()
                run.check(GRAB_FAILED not in app.output(), f"no line '{GRAB_FAILED}'")

            with run.case("96 dpi: another program holding the keyboard throughout: the drop-down closes, one line says why"):
                with GrabHolder(s, "hold"):
                    w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                    s.wait_until(lambda: GRAB_FAILED in app.output(), timeout=10, what=f"the line '{GRAB_FAILED}'")
                    s.wait_no_popup()
                run.expect_eq([line for line in app.output().splitlines() if line.startswith("Tryout:")],
                              [GRAB_FAILED + " (another program holds it)"], "what the program said")
                # Once the other program lets go, the drop-down works as ever.
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                s.wait_popup()
                s.xdotool("key", "Escape")
                s.wait_no_popup()
                run.check(app.running(), "the program still runs")

            with run.case("96 dpi: a click on a row of the drop-down closes it"):
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                popup = s.wait_popup()
                s.xdotool("mousemove", str(popup.rect.x + 40), str(popup.rect.y + popup.rect.h // 2), "click", "1")
                s.wait_no_popup()
                run.check(app.running(), "the program still runs")

            with run.case("96 dpi: moving the form closes the drop-down"):
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                s.wait_popup()
                s.move_frame(w.id, 40, 30)
                s.wait_no_popup()
                run.check(app.running(), "the program still runs")

            with run.case("96 dpi: the form losing the focus closes the drop-down"):
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                s.wait_popup()
                root = re.search(r"Window id: (0x[0-9a-f]+)", s._run(["xwininfo", "-root"], env=s.x_env(),
                                                                     timeout=15).stdout.decode()).group(1)
                # The window manager may give the focus back to the form at
                # once; a user who clicks elsewhere clicks again: so do we.
                for attempt in range(5):
                    s.xdotool("windowfocus", root)
                    try:
                        s.wait_no_popup(timeout=3)
                        break
                    except CheckFailed:
                        if attempt == 4:
                            raise
                run.check(app.running(), "the program still runs")

            with run.case("96 dpi: keys through xkbcommon: F4 opens the drop-down, Escape closes it, Tab and Shift+Tab move the focus"):
                # The pointer away from the controls: hover gives the combo box the same look as the focus.
                s.xdotool("mousemove", "5", "5")
                w.key("F4")
                s.wait_popup()
                s.xdotool("key", "Escape")
                s.wait_no_popup()

                def looks(rect, name) -> bool:
                    return skin.corners_differences(w.screenshot(), unit_rect(*rect, 1.0), name, 1.0, BACKGROUND) == 0

                w.key("Tab")
                s.wait_until(lambda: looks(BUTTON, "button.focused") and not looks(COMBO, "combo.hot"), timeout=10,
                             what="the button's focused look after Tab")
                w.key("shift+Tab")
                s.wait_until(lambda: looks(COMBO, "combo.hot") and not looks(BUTTON, "button.focused"), timeout=10,
                             what="the combo box's focused look after Shift+Tab")
                run.check(app.running(), "the program still runs")

            with run.case("a live change of Xft.dpi from 96 to 192 lays the form out again at scale 2"):
                s.set_xft_dpi(192)
                s.wait_until(lambda: w.geometry().size == (1280, 960), timeout=10, what="the client to be 1280 x 960")
                w.focus()
                s.wait_until(lambda: combo_look(w, 2.0, "combo.hot"), timeout=10, what="the combo box's frame at 2.0")
                run.save_image(w.screenshot(), "x11-form1-96-to-192dpi")
                s.set_xft_dpi(96)
                s.wait_until(lambda: w.geometry().size == (640, 480), timeout=10, what="the client to be 640 x 480 again")
                s.wait_until(lambda: combo_look(w, 1.0, "combo.hot"), timeout=10, what="the combo box's frame at 1.0")

        with run.case(f"{dpi} dpi: normal, hot, pressed and focused looks of the combo box and the button"):
            check_looks(run, s, skin, f)

        with run.case(f"{dpi} dpi: Tab order ComboBox1, Button1, ListBox1"):
            wine_form1.check_tab_order(run, s, f)

        with run.case(f"{dpi} dpi: Space on the focused button sets the row height to 18"):
            w.key("space")
            f.expect_drop_down(SET_ROW, "drop-down after the button fired")

        with run.case(f"{dpi} dpi: a second click of Button1 changes nothing"):
            f.click_button()
            f.expect_drop_down(SET_ROW, "drop-down after another click of the button")

        how = "alt+F4" if dpi == 144 else "WM_DELETE_WINDOW"
        with run.case(f"{dpi} dpi: {how} ends the program with exit code 0"):
            f.close(how)
            # Only the line the test of a grab held throughout asked for.
            said = [line for line in app.output().splitlines() if "Tryout" in line and not line.startswith(GRAB_FAILED)]
            run.expect_eq(said, [], "what was reported on the error stream")


def main_without_shared_memory(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    for dpi in (96, 192):
        scale = dpi / 96
        with run.case(f"without MIT-SHM, {dpi} dpi: the form is painted through plain image requests"):
            s.set_xft_dpi(dpi)
            app = s.launch_native(program)
            w = app.window("Form1")
            w.focus()
            s.wait_until(lambda: skin.corners_differences(w.screenshot(), unit_rect(*COMBO, scale), "combo.hot",
                                                          entry_scale(scale), BACKGROUND) == 0,
                         timeout=10, what="the combo box's focused frame")
            shot = w.screenshot()
            run.save_image(shot, f"x11-form1-{dpi}dpi-no-shm")
            run.expect_pixel(shot, shot.width - 2, shot.height - 2, BACKGROUND, what="the form's last pixel")
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")
    with run.case("no display to connect to: exit code 1 and one line naming each backend tried"):
        env = {k: v for k, v in s.x_env().items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(s.out_dir)  # no Wayland socket there
        # The backends this program was built with, as it names them.
        env["TRYOUT_BACKEND"] = "nowhere"
        done = subprocess.run([str(program)], env=env, capture_output=True, text=True, timeout=30)
        prefix = "Tryout: TRYOUT_BACKEND=nowhere names no backend of this program (it has: "
        line = done.stderr.strip()
        run.check(done.returncode == 1 and line.startswith(prefix) and line.endswith(")"),
                  f"exit code and line for a backend the program lacks: {done.returncode}, {line!r}")
        built = line[len(prefix):-1].split(", ")
        run.check("x11" in built, f"the backends built: {built}")
        # Each one tried, in the order built, each failure named.
        del env["TRYOUT_BACKEND"]
        why = {"x11": 'cannot open the display ""', "wayland": 'cannot connect to the Wayland compositor "wayland-0"'}
        done = subprocess.run([str(program)], env=env, capture_output=True, text=True, timeout=30)
        run.expect_eq(done.returncode, 1, "exit code")
        run.expect_eq(done.stderr.splitlines(),
                      ["Tryout: no display to show the window on: " + "; ".join(f"{b}: {why.get(b, '?')}" for b in built)],
                      "what the program said")

    with run.case("a window destroyed by another client ends the program with exit code 0"):
        s.set_xft_dpi(96)
        app = s.launch_native(program)
        w = app.window("Form1")
        s.xdotool("windowclose", str(w.id))  # XDestroyWindow, not a polite request
        run.expect_eq(app.wait(), 0, "exit code")


def main_scaled_frames(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    """At 120 and 168 dpi the combo box frame is drawn scaled from the larger
    entry: not the cut-out 1:1, and without seams."""
    for dpi in (120, 168):
        scale = dpi / 96
        with run.case(f"{dpi} dpi: the combo box frame from the {entry_scale(scale):g} entry, without seams"):
            s.set_xft_dpi(dpi)
            f = NativeForm1(run, s, scale, program)
            run.expect_eq(f.w.geometry().size, (harness.px(640, scale), harness.px(480, scale)), "client size")
            s.park_pointer()
            combo = unit_rect(*COMBO, scale)
            focused = f.w.screenshot().crop(combo)  # painted with the form's first paint
            f.w.key("Tab")  # the focus to the button: the combo box's normal frame
            s.wait_until(lambda: f.w.screenshot().crop(combo).data != focused.data, timeout=5,
                         what="the combo box to lose its focused look")
            shot = f.w.screenshot()
            run.save_image(shot, f"x11-form1-{dpi}dpi")
            run.check(skin.corners_differences(shot, combo, "combo.normal", f.entry, BACKGROUND) > 0,
                      "the corners are drawn scaled from the larger entry, not 1:1", shot)
            _, caps = skin.region("combo.normal", f.entry)
            cap = math.floor(caps[0] * scale / f.entry + 0.5)
            wine_styles.check_no_seams(run, shot, combo, cap, int(2 * scale), f"{dpi} dpi")
            f.close("WM_DELETE_WINDOW")


NO_XKB_X11 = "Tryout: libxkbcommon-x11.so.0 could not be loaded; keys are not read"


def main_without_xkbcommon(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    """xkbcommon is loaded after the first frame, not with the program: where
    it cannot be loaded (an empty file found first in its place), the
    program starts all the same, says once that keys are not read, reads
    none, and goes on with the pointer."""
    with run.case("without xkbcommon: one line says keys are not read; Tab and F4 do nothing, the pointer works, exit code 0"):
        s.set_xft_dpi(96)
        hidden = s.out_dir / "no-xkbcommon"
        hidden.mkdir(exist_ok=True)
        (hidden / "libxkbcommon.so.0").write_bytes(b"")
        app = s.launch_native(program, env_extra={"LD_LIBRARY_PATH": str(hidden)})
        w = app.window("Form1")
        w.focus()
        s.park_pointer()
        combo, button = unit_rect(*COMBO, 1.0), unit_rect(*BUTTON, 1.0)

        def looks(rect, name) -> bool:
            return skin.corners_differences(w.screenshot(), rect, name, 1.0, BACKGROUND) == 0

        s.wait_until(lambda: looks(combo, "combo.hot"), timeout=10, what="the combo box focused")
        s.wait_until(lambda: NO_XKB_X11 in app.output(), timeout=10, what=f"the line {NO_XKB_X11!r}")
        w.key("Tab", "F4")
        # The pointer over the button after the keys: once the button looks
        # hot, the keys before have been handled too.
        w.move(*button.center)
        s.wait_until(lambda: looks(button, "button.hot"), timeout=10, what="the button hot under the pointer")
        run.check(looks(combo, "combo.hot"), "the focus stayed on the combo box: Tab was not read", w.screenshot())
        run.expect_eq(s.popups(), [], "drop-downs F4 opened")
        w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
        s.wait_popup()
        w.click(5, 5)
        s.wait_no_popup()
        w.close()
        run.expect_eq(app.wait(), 0, "exit code")
        said = [line for line in app.output().splitlines() if "Tryout" in line]
        run.expect_eq(said, [NO_XKB_X11], "what was reported on the error stream")


def main_kept_lines(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    """The lines a start laid out are kept in the cache folder once its
    first frame is out: the next start draws them without loading FreeType
    or HarfBuzz, pixel for pixel the same, and loads them when it needs a
    line it was not given."""
    with run.case("a second start draws the lines the first kept: the same pixels, no text library loaded"):
        s.set_xft_dpi(96)
        cache = s.out_dir / "kept-lines-cache"
        shutil.rmtree(cache, ignore_errors=True)
        # One data folder for both: fontconfig reads fonts from there, so the
        # font choices the lines were laid out with hold only for it.
        env = {"XDG_CACHE_HOME": str(cache), "XDG_DATA_HOME": str(cache / "data")}
        shots, loaded = [], []
        for start in range(2):
            app = s.launch_native(program, env_extra=env)
            w = app.window("Form1")
            s.park_pointer()
            if start == 0:
                # Written once the first frame is out.
                s.wait_until(lambda: (cache / "tryout" / "text-lines").is_file(), timeout=10,
                             what="the kept lines' file")
            else:
                s.wait_until(lambda: w.screenshot().data == shots[0].data, timeout=10,
                             what="the second start's window to show the first one's pixels")
            shots.append(w.screenshot())
            maps = Path(f"/proc/{app.pid}/maps").read_text()
            loaded.append(sorted({name for name in ("libfreetype", "libharfbuzz") if name in maps}))
            if start == 1:
                # The drop-down's rows were never laid out: now the libraries come.
                w.key("alt+Down")
                s.wait_popup()
                s.wait_until(lambda: "libfreetype" in Path(f"/proc/{app.pid}/maps").read_text(), timeout=10,
                             what="FreeType loaded for the drop-down's rows")
                w.key("Escape")
                s.wait_no_popup()
            w.close()
            run.expect_eq(app.wait(), 0, f"exit code of start {start + 1}")
        run.expect_eq(loaded, [["libfreetype", "libharfbuzz"], []], "text libraries loaded by each start's first frame")
        run.check(shots[0].data == shots[1].data, "both starts' windows have the same pixels", shots[1])


SMALL_SCREEN = (1280, 720)


def main_small_screen(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    """On a 1280x720 screen the designed place (540, 270 units) would leave
    part of the form off the screen: at 96 dpi its bottom, at 192 dpi most of
    its 1280x960 client. The program asks for a place moved in, its top-left
    on the screen: (540, 240) and (0, 0)."""
    for dpi, asked in ((96, (540, 240)), (192, (0, 0))):
        scale = dpi / 96
        with run.case(f"{dpi} dpi on a 1280x720 screen: placed at {asked}, its top-left on the screen"):
            s.set_xft_dpi(dpi)
            app = s.launch_native(program)
            w = app.window("Form1")
            size = (harness.px(640, scale), harness.px(480, scale))
            s.wait_until(lambda: w.geometry().size == size, timeout=15, what=f"the client to be {size}")
            hints = s.prop(w.id, "WM_NORMAL_HINTS")
            place = f"{asked[0]}, {asked[1]}"
            run.check(f"program specified location: {place}" in hints, f"the place asked for is {place}: {hints}")
            g = w.geometry()
            run.check(0 <= g.x < SMALL_SCREEN[0] and 0 <= g.y < SMALL_SCREEN[1], f"the client's top-left {g.origin} is on the screen")
            if size[0] + 16 <= SMALL_SCREEN[0]:  # room for the window manager's frame too
                run.check(g.right <= SMALL_SCREEN[0], f"the client {g} ends on the screen horizontally")
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")


if __name__ == "__main__":
    def skin_arg(parser):
        parser.add_argument("--skin", required=True, help="the skin bitmap of scale 1.0 (the others beside it)")

    def with_skin(body):
        return lambda run, s, args: body(run, s, Path(args.program).resolve(), Skin(Path(args.skin)))

    run_native(__doc__, [(with_skin(main), {}), (with_skin(main_scaled_frames), {}),
                         (with_skin(main_without_shared_memory), {"shared_memory": False}),
                         (with_skin(main_without_xkbcommon), {}), (with_skin(main_kept_lines), {}),
                         (with_skin(main_small_screen), {"screen": SMALL_SCREEN})], extra_args=skin_arg)
