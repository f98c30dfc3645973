"""The native program `tryout` on X11, in a private Xvfb with openbox as the
window manager: the form's window (title, class, process id, icon, client
size and place at Xft.dpi 96, 144 and 192), the skin's combo box frame in a
screenshot, the drop-down (opens below the combo box as an override-redirect
window; Escape, a click elsewhere and a move of the form close it), a live
change of Xft.dpi, and WM_DELETE_WINDOW ending the program with exit code 0.

The session is the Wine harness's (harness.py) without Wine: the same
windows, screenshots, waits and checks; programs start natively.

    x11_native_test.py --work-dir DIR --program build/host/app/tryout --skin SKIN.png [--deadline SEC]
"""

from __future__ import annotations

import contextlib
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, HarnessError, Rect, unit_rect  # noqa: E402
from skin import Skin, entry_scale  # noqa: E402

BACKGROUND = (0xF0, 0xF0, 0xF0)  # the active style's "backgroundstyle"
COMBO = (103, 79, 329, 65)  # units
BUTTON = (352, 152, 80, 22)
FORM_PLACE = (540, 270)  # the designed Left, Top
CLIENT = (640, 480)


def x_cardinals(display: str, wid: int, name: str) -> list[int]:
    """A 32-bit property of a window, whole, through libX11 (ctypes)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise HarnessError(f"libX11 cannot open {display}")
    try:
        atom = x11.XInternAtom(dpy, name.encode(), 1)
        kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if atom == 0 or x11.XGetWindowProperty(dpy, wid, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                               ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
            return []
        try:
            if fmt.value != 32 or not data:
                return []
            # Xlib hands 32-bit items over as longs.
            longs = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
            return [longs[i] & 0xFFFFFFFF for i in range(count.value)]
        finally:
            if data:
                x11.XFree(data)
    finally:
        x11.XCloseDisplay(dpy)


class NativeSession(harness.Session):
    """A private Xvfb with openbox; programs run natively in it."""

    def __init__(self, work_dir, out_dir, shared_memory: bool = True):
        super().__init__(work_dir, arch="win64", out_dir=out_dir)
        self._openbox = None
        self.shared_memory = shared_memory

    def _start_xvfb(self) -> None:
        """The harness's Xvfb, optionally without the shared-memory extension
        (the program then sends its pixels in plain image requests)."""
        read_fd, write_fd = os.pipe()
        extra = [] if self.shared_memory else ["-extension", "MIT-SHM"]
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{harness.SCREEN_W}x{harness.SCREEN_H}x24",
                 "-nolisten", "tcp", "-noreset", "-nocursor", *extra],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=harness._die_with_parent)
        finally:
            os.close(write_fd)
        number = b""
        try:
            end = time.monotonic() + 20
            while not number.endswith(b"\n"):
                if time.monotonic() > end:
                    raise HarnessError("Xvfb did not report a display within 20 s")
                ready, _, _ = select.select([read_fd], [], [], 0.5)
                if ready:
                    chunk = os.read(read_fd, 32)
                    if not chunk:
                        raise HarnessError(f"Xvfb ended at start-up (exit code {self._xvfb.wait(timeout=5)})")
                    number += chunk
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.log(f"Xvfb on display {self.display}" + ("" if self.shared_memory else " without MIT-SHM"))

    def start(self) -> None:
        for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xrdb", "import"):
            if shutil.which(tool) is None:
                raise HarnessError(f"{tool} not found (Debian packages xvfb, openbox, xdotool, x11-utils, "
                                   "x11-xserver-utils, imagemagick)")
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self._start_xvfb()
        # openbox with its stock settings, not those of the user running the tests.
        config = self.work_dir / "openbox-config"
        config.mkdir(exist_ok=True)
        env = self.x_env()
        env["XDG_CONFIG_HOME"] = str(config)
        self._openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         preexec_fn=harness._die_with_parent)
        self.wait_until(lambda: "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         env=self.x_env(), timeout=15, check=False).stdout.decode(),
                        timeout=20, what="openbox to manage the screen")

    def _stop(self) -> None:
        for app in self.apps:
            app.kill()
        if self._openbox is not None:
            self._openbox.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._openbox.wait(timeout=5)
            self._openbox = None
        if self._xvfb is not None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait(timeout=5)
            self._xvfb = None

    def set_xft_dpi(self, dpi: int) -> None:
        """Xft.dpi in the resource database on the root window, as a desktop sets it."""
        done = subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n".encode(), env=self.x_env(),
                              capture_output=True, timeout=15)
        if done.returncode != 0:
            raise HarnessError(f"xrdb -merge failed: {done.stderr.decode(errors='replace')}")
        self.dpi = dpi

    def launch_native(self, program: Path) -> harness.App:
        self._launch_count += 1
        run_dir = self.out_dir / "runs" / f"{self._launch_count:02d}-{program.name}"
        run_dir.mkdir(parents=True, exist_ok=True)
        env = self.x_env()
        env["XDG_DATA_HOME"] = str(run_dir / "data")  # the start-up copy's destination, private
        log_path = run_dir / "output.log"
        with open(log_path, "wb") as log:
            popen = subprocess.Popen([str(program)], cwd=str(run_dir), env=env, stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        app = harness.App(self, popen, program, log_path)
        self.apps.append(app)
        return app

    def prop(self, wid: int, name: str) -> str:
        return self._run(["xprop", "-id", str(wid), name], env=self.x_env(), timeout=15).stdout.decode(errors="replace")

    def icon_sizes(self, wid: int) -> list[tuple[int, int]]:
        """The images in _NET_WM_ICON: (width, height) of each, in order; empty
        unless the images fill the property exactly. Read through libX11
        (xprop shortens long properties)."""
        values = x_cardinals(self.display, wid, "_NET_WM_ICON")
        sizes, i = [], 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes if i == len(values) else []

    def move_frame(self, wid: int, dx: int, dy: int) -> None:
        g = self.window_info(wid).rect
        self.xdotool("windowmove", str(wid), str(g.x + dx), str(g.y + dy))


def main(run: harness.TestRun, s: NativeSession, program: Path, skin: Skin) -> None:
    def start(dpi: int):
        s.set_xft_dpi(dpi)
        app = s.launch_native(program)
        return app, app.window("Form1")

    def combo_look(w, scale: float, name: str) -> bool:
        """The combo box frame's four corners are the skin's cut-out `name`."""
        shot = w.screenshot()
        return skin.corners_differences(shot, unit_rect(*COMBO, scale), name, entry_scale(scale), BACKGROUND) == 0

    for dpi in (96, 144, 192):
        scale = dpi / 96
        with run.case(f"{dpi} dpi: the form's window: title, class, process, icon, size and place"):
            app, w = start(dpi)
            run.check('_NET_WM_NAME(UTF8_STRING) = "Form1"' in s.prop(w.id, "_NET_WM_NAME"), "_NET_WM_NAME is Form1")
            run.check('WM_NAME(STRING) = "Form1"' in s.prop(w.id, "WM_NAME"), "WM_NAME is Form1")
            run.check('WM_CLASS(STRING) = "tryout", "tryout"' in s.prop(w.id, "WM_CLASS"), "WM_CLASS is tryout")
            run.check(f"_NET_WM_PID(CARDINAL) = {app.pid}" in s.prop(w.id, "_NET_WM_PID"), "_NET_WM_PID is the process")
            run.check("WM_DELETE_WINDOW" in s.prop(w.id, "WM_PROTOCOLS"), "WM_PROTOCOLS holds WM_DELETE_WINDOW")
            hints = s.prop(w.id, "WM_NORMAL_HINTS")
            place = f"{round(FORM_PLACE[0] * scale)}, {round(FORM_PLACE[1] * scale)}"
            run.check(f"user specified location: {place}" in hints and f"program specified location: {place}" in hints,
                      f"the designed place {place} as the position hint: {hints.strip()}")
            icons = s.icon_sizes(w.id)
            run.check((256, 256) in icons and (16, 16) in icons, f"_NET_WM_ICON holds 256 and 16 pixel images: {icons}")
            size = (round(CLIENT[0] * scale), round(CLIENT[1] * scale))
            run.expect_eq(w.geometry().size, size, "client size")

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

        if dpi == 96:
            with run.case("96 dpi: a click outside the program's windows closes the drop-down"):
                w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
                s.wait_popup()
                s.xdotool("mousemove", "5", "5", "click", "1")
                s.wait_no_popup()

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
                s.xdotool("windowfocus", root)
                s.wait_no_popup()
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

        with run.case(f"{dpi} dpi: WM_DELETE_WINDOW ends the program with exit code 0"):
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")
            run.check("Tryout" not in app.output(), f"nothing reported on the error stream: {app.output()!r}")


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
    with run.case("a window destroyed by another client ends the program with exit code 0"):
        s.set_xft_dpi(96)
        app = s.launch_native(program)
        w = app.window("Form1")
        s.xdotool("windowclose", str(w.id))  # XDestroyWindow, not a polite request
        run.expect_eq(app.wait(), 0, "exit code")


def run_main() -> None:
    import argparse

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--skin", required=True, help="the skin bitmap of scale 1.0 (the others beside it)")
    parser.add_argument("--deadline", type=float, default=None)
    args = parser.parse_args()
    out_dir = Path(args.work_dir).resolve() / "output" / Path(sys.argv[0]).stem
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = harness.TestRun(args, out_dir)

    def on_deadline(signum, frame):
        raise harness.DeadlineReached()

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, on_deadline)
    if args.deadline:
        signal.alarm(max(1, int(args.deadline)))
    started = time.monotonic()
    problem = None
    try:
        with NativeSession(args.work_dir, out_dir) as session:
            run.session = session
            main(run, session, Path(args.program).resolve(), Skin(Path(args.skin)))
        with NativeSession(args.work_dir, out_dir, shared_memory=False) as session:
            run.session = session
            main_without_shared_memory(run, session, Path(args.program).resolve(), Skin(Path(args.skin)))
    except HarnessError as e:
        problem = f"cannot run the tests: {e}"
    except harness.DeadlineReached:
        problem = f"deadline of {args.deadline:g} s reached (or terminated); stopped"
    finally:
        signal.alarm(0)
        run.session = None
    if problem:
        print(f"error: {problem}", flush=True)
        if not run.failed:
            run.failed.append("(set-up)")
    print(f"output folder: {out_dir}; took {time.monotonic() - started:.1f} s")
    if run.failed:
        print("failed: " + ", ".join(run.failed))
    print(f"{len(run.passed)} passed, {len(run.failed)} failed", flush=True)
    sys.exit(1 if run.failed or not run.passed else 0)


if __name__ == "__main__":
    run_main()
