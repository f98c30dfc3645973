"""The native program on X11 under test: a private Xvfb with openbox as the
window manager, on the Wine harness's session (harness.py) without Wine: the
same windows, screenshots, waits and checks; programs start natively.
`run_native` is the driver of a native test script."""

from __future__ import annotations

import contextlib
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Mapping, Optional

import harness
from harness import HarnessError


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

    def __init__(self, work_dir, out_dir, shared_memory: bool = True,
                 screen: tuple[int, int] = (harness.SCREEN_W, harness.SCREEN_H)):
        super().__init__(work_dir, arch="win64", out_dir=out_dir, screen=screen)
        self._openbox = None
        self.shared_memory = shared_memory

    def _start_xvfb(self) -> None:
        """The harness's Xvfb, optionally without the shared-memory extension
        (the program then sends its pixels in plain image requests)."""
        read_fd, write_fd = os.pipe()
        extra = [] if self.shared_memory else ["-extension", "MIT-SHM"]
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen_size[0]}x{self.screen_size[1]}x24",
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

    def launch_native(self, program: Path, env_extra: Optional[Mapping[str, str]] = None) -> harness.App:
        """Starts `program` in a folder of its own under runs/, with a private
        XDG_DATA_HOME there (the start-up copy's destination) unless
        `env_extra` sets one. The session's starts share one cache folder,
        never the caller's: what one start keeps there, the next uses."""
        self._launch_count += 1
        run_dir = self.out_dir / "runs" / f"{self._launch_count:02d}-{program.name}"
        run_dir.mkdir(parents=True, exist_ok=True)
        env = self.x_env()
        env["XDG_DATA_HOME"] = str(run_dir / "data")
        env["XDG_CACHE_HOME"] = str(self.out_dir / "cache")
        env.update(env_extra or {})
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


def run_native(description: str, bodies, extra_args: Callable = None) -> None:
    """Parses --work-dir, --program, --deadline (and what `extra_args(parser)`
    adds), runs each `body(run, session, args)` of `bodies` (a list of
    (body, session keyword arguments)) in a NativeSession of its own, prints
    "N passed, N failed" and exits 0 when every case passed."""
    import argparse

    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--deadline", type=float, default=None)
    if extra_args is not None:
        extra_args(parser)
    args = parser.parse_args()
    harness.isolate_environment(Path(args.work_dir) / "runtime" / Path(sys.argv[0]).stem)
    out_dir = Path(args.work_dir).resolve() / "output" / Path(sys.argv[0]).stem
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = harness.TestRun(args, out_dir)

    def sessions() -> None:
        for body, options in bodies:
            with NativeSession(args.work_dir, out_dir, **options) as session:
                run.session = session
                body(run, session, args)

    sys.exit(harness.run_guarded(run, out_dir, args.deadline, sessions))
