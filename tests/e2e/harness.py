"""End-to-end test harness: a Windows program under Wine, in a private X server.

A test starts the real .exe under Wine inside its own Xvfb, drives it with
xdotool, reads window geometry from X and pixels from screenshots, and checks
the exit code. Python 3 standard library only; the outside tools come from
Debian packages (xvfb, xdotool, x11-utils, imagemagick, wine, wine64, gcc,
libx11-dev).

Without a window manager the X window of a top-level Wine window is exactly
its client area, so `Window.geometry()` is the client rectangle in screen
pixels, and a click at client (x, y) lands at exactly (x, y).

A test script is a function given to `run_tests`::

    import harness

    def main(run, s):
        with run.case("main window geometry"):
            app = s.launch(run.exe("program"))
            w = app.window("Form1")
            run.expect_eq(w.geometry().size, (640, 480), "client size")
            shot = w.wait_pixel(10, 10, (0xF0, 0xF0, 0xF0))
            run.expect_pixel(shot, 100, 40, (0, 0, 0))
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")

    if __name__ == "__main__":
        harness.run_tests(main, "what this script tests", exes=["program"])

Each `run.case` is one counted test: a failed check or an error ends that
case only (with a screenshot saved under the output folder), and the script
closes with a line such as "3 passed, 0 failed". Nothing here sleeps for a
fixed time to let the program catch up: waits poll a condition with a
timeout (`Session.wait_until`, `Window.wait_pixel`, `Session.wait_popup`),
and every outside command has a timeout too, so a test never hangs.

Command line of a test script (CMake passes these, see CMakeLists.txt):
    --work-dir DIR     build folder for the Wine prefix, native helpers, output
    --arch win32|win64 which Wine runs the executables (default: win32 where
                       this machine can execute 32-bit code, else win64)
    --dpi-sender EXE   the WM_DPICHANGED helper (tools/dpi_sender.cpp)
    --deadline SEC     tear down and fail once this many seconds have passed
    --smoke            only the script's quick subset (`run.args.smoke`), where
                       it has one
    --i386-kit DIR     where this machine cannot execute 32-bit code, run the
                       win32 programs with 32-bit Wine under qemu's user-mode
                       emulator from this kit (made by i386/make_kit.sh); the
                       script then runs in a private user and mount namespace
                       that holds the emulator's binfmt_misc registration
    --NAME EXE         one for each executable the script declares
"""

from __future__ import annotations

import argparse
import contextlib
import ctypes
import dataclasses
import fcntl
import hashlib
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from pathlib import Path
from typing import Callable, Iterable, Mapping, Optional, Sequence

HERE = Path(__file__).resolve().parent
TOOLS_SOURCE_DIR = HERE / "tools"

SCREEN_W, SCREEN_H = 2600, 1700  # the whole window fits at 200 %
DPI_VALUES = (96, 120, 144, 168, 192)
SKIP_EXIT_CODE = 77  # CTest's SKIP_RETURN_CODE for these tests

# Wine settings applied to the prefix at the start of every session.
WINE_SETTINGS = r"""Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Consolas"="Inconsolata"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060
"""

# Bump when the way a prefix is made changes, so that old prefixes are remade.
PREFIX_FORMAT = "1"


# ---------------------------------------------------------------------------
# Errors


class HarnessError(Exception):
    """The environment cannot run the test (missing tool, X server or Wine failure)."""


class CheckFailed(AssertionError):
    """A check in a test failed. `image` (if any) is saved next to the test output."""

    def __init__(self, message: str, image: Optional["Image"] = None):
        super().__init__(message)
        self.image = image


class SkipRun(Exception):
    """The whole script cannot run on this machine (not a failure of the program)."""


class DeadlineReached(BaseException):
    """Raised in the main thread by the watchdog; a BaseException so no case swallows it."""


# ---------------------------------------------------------------------------
# Small value types


@dataclasses.dataclass(frozen=True)
class Rect:
    """A rectangle in pixels: top-left (x, y), size (w, h)."""

    x: int
    y: int
    w: int
    h: int

    @classmethod
    def from_ltrb(cls, left: int, top: int, right: int, bottom: int) -> "Rect":
        return cls(left, top, right - left, bottom - top)

    @property
    def right(self) -> int:
        return self.x + self.w

    @property
    def bottom(self) -> int:
        return self.y + self.h

    @property
    def ltrb(self) -> tuple[int, int, int, int]:
        return (self.x, self.y, self.right, self.bottom)

    @property
    def origin(self) -> tuple[int, int]:
        return (self.x, self.y)

    @property
    def size(self) -> tuple[int, int]:
        return (self.w, self.h)

    @property
    def center(self) -> tuple[int, int]:
        return (self.x + self.w // 2, self.y + self.h // 2)

    def offset(self, dx: int, dy: int) -> "Rect":
        return Rect(self.x + dx, self.y + dy, self.w, self.h)

    def contains(self, x: int, y: int) -> bool:
        return self.x <= x < self.right and self.y <= y < self.bottom

    def intersect(self, other: "Rect") -> "Rect":
        left, top = max(self.x, other.x), max(self.y, other.y)
        right, bottom = min(self.right, other.right), min(self.bottom, other.bottom)
        return Rect(left, top, max(0, right - left), max(0, bottom - top))


def px(v: float, scale: float) -> int:
    """A coordinate in units as device pixels at `scale`, rounded half up
    as the program rounds every edge."""
    return math.floor(v * scale + 0.5)


def unit_rect(x: float, y: float, w: float, h: float, scale: float) -> Rect:
    """A rectangle in units as device pixels: each edge is rounded on its
    own, so that neighbouring rectangles share their edges at any scale."""
    left, top = px(x, scale), px(y, scale)
    return Rect(left, top, px(x + w, scale) - left, px(y + h, scale) - top)


@dataclasses.dataclass(frozen=True)
class WindowInfo:
    """What X says about a window. `rect` is in screen pixels."""

    id: int
    name: Optional[str]
    rect: Rect
    mapped: bool
    override_redirect: bool


@dataclasses.dataclass(frozen=True)
class DpiReport:
    """What the WM_DPICHANGED helper saw: Win32 rectangles before and after."""

    window_before: Rect  # GetWindowRect
    client_before: Rect  # client origin on screen and client size
    window_after: Optional[Rect] = None
    client_after: Optional[Rect] = None
    result: Optional[int] = None  # the window procedure's return value


# ---------------------------------------------------------------------------
# Images


Colour = tuple[int, int, int]


def colour_close(a: Colour, b: Colour, tolerance: int = 0) -> bool:
    """True when every channel of a and b differs by at most `tolerance`."""
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def hex_colour(c: Colour) -> str:
    return "%02x%02x%02x" % c


class Image:
    """An RGB image in memory (8 bits a channel). (0, 0) is the top-left pixel.

    `origin` is where the image's (0, 0) was on the screen, for messages.
    """

    def __init__(self, width: int, height: int, data: bytes, origin: tuple[int, int] = (0, 0)):
        if len(data) != width * height * 3:
            raise ValueError(f"image data of {len(data)} bytes for {width}x{height}")
        self.width, self.height, self.data, self.origin = width, height, bytes(data), origin

    @classmethod
    def from_ppm(cls, blob: bytes, origin: tuple[int, int] = (0, 0)) -> "Image":
        """Parses a binary PPM (P6). 16-bit samples are reduced to 8 bits."""
        fields: list[bytes] = []
        pos = 0
        while len(fields) < 4:
            while pos < len(blob) and blob[pos : pos + 1].isspace():
                pos += 1
            if blob[pos : pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            end = pos
            while end < len(blob) and not blob[end : end + 1].isspace():
                end += 1
            if end == pos:
                raise ValueError("truncated PPM header")
            fields.append(blob[pos:end])
            pos = end
        if fields[0] != b"P6":
            raise ValueError(f"not a binary PPM (magic {fields[0]!r})")
        width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
        pixels = blob[pos + 1 :]
        if maxval < 256:
            data = pixels[: width * height * 3]
            if maxval != 255:
                data = bytes(v * 255 // maxval for v in data)
        else:
            samples = struct.unpack(f">{width * height * 3}H", pixels[: width * height * 6])
            data = bytes(v * 255 // maxval for v in samples)
        return cls(width, height, data, origin)

    @property
    def rect(self) -> Rect:
        return Rect(self.origin[0], self.origin[1], self.width, self.height)

    def get_pixel(self, x: int, y: int) -> Colour:
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside a {self.width}x{self.height} image")
        i = (y * self.width + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def crop(self, rect: Rect) -> "Image":
        r = rect.intersect(Rect(0, 0, self.width, self.height))
        rows = [self.data[((r.y + row) * self.width + r.x) * 3 : ((r.y + row) * self.width + r.right) * 3] for row in range(r.h)]
        return Image(r.w, r.h, b"".join(rows), (self.origin[0] + r.x, self.origin[1] + r.y))

    def count(self, colour: Colour, tolerance: int = 0) -> int:
        """How many pixels have this colour."""
        return sum(1 for _ in self._matches(colour, tolerance))

    def bbox(self, colour: Colour, tolerance: int = 0) -> Optional[Rect]:
        """The smallest rectangle holding every pixel of this colour, or None."""
        xs, ys = [], []
        for x, y in self._matches(colour, tolerance):
            xs.append(x)
            ys.append(y)
        if not xs:
            return None
        return Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def colours(self) -> dict[Colour, int]:
        """Every colour in the image with its pixel count."""
        seen: dict[Colour, int] = {}
        for i in range(0, len(self.data), 3):
            c = (self.data[i], self.data[i + 1], self.data[i + 2])
            seen[c] = seen.get(c, 0) + 1
        return seen

    def _matches(self, colour: Colour, tolerance: int):
        for i in range(0, len(self.data), 3):
            if colour_close((self.data[i], self.data[i + 1], self.data[i + 2]), colour, tolerance):
                p = i // 3
                yield p % self.width, p // self.width

    def png_bytes(self) -> bytes:
        def chunk(kind: bytes, body: bytes) -> bytes:
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        stride = self.width * 3
        raw = b"".join(b"\x00" + self.data[row * stride : (row + 1) * stride] for row in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")

    def save_png(self, path: os.PathLike | str) -> Path:
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(self.png_bytes())
        return path


# ---------------------------------------------------------------------------
# Machine facts


def can_run_i386() -> bool:
    """Whether this machine can execute 32-bit x86 code (as dev.sh decides it)."""
    loader = "/lib/ld-linux.so.2"
    if not os.access(loader, os.X_OK):
        return False
    try:
        return subprocess.run([loader, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def default_arch() -> str:
    return "win32" if can_run_i386() else "win64"


def pe_arch(exe: os.PathLike | str) -> str:
    """'win32' or 'win64' from a PE file's machine field."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ":
        raise HarnessError(f"{exe} is not a Windows executable")
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe : pe + 4] != b"PE\0\0":
        raise HarnessError(f"{exe} has no PE header")
    (machine,) = struct.unpack_from("<H", head, pe + 4)
    arch = {0x14C: "win32", 0x8664: "win64"}.get(machine)
    if arch is None:
        raise HarnessError(f"{exe}: machine type 0x{machine:x} is neither i386 nor x86-64")
    return arch


# Tool name -> Debian package, for the message when one is missing.
REQUIRED_TOOLS = {
    "Xvfb": "xvfb",
    "xdotool": "xdotool",
    "xwininfo": "x11-utils",
    "import": "imagemagick",
    "wineserver": "wine",
}


class I386Kit:
    """32-bit Wine on a machine that cannot execute 32-bit x86 code: qemu's
    user-mode emulator and Wine's 32-bit half, unpacked into a folder by
    i386/make_kit.sh. The emulator is registered with binfmt_misc inside a
    private user and mount namespace (kernels from 6.7 on give each user
    namespace a binfmt_misc of its own), so nothing outside the test's own
    processes starts believing it can run 32-bit code. Wine's server is the
    machine's native 64-bit one, which serves a 32-bit prefix as well."""

    FORMAT = "tryout-i386-kit 2 "
    # ELF, 32-bit, little endian, executable or shared object, machine i386.
    ELF_I386_MAGIC = r"\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
    ELF_I386_MASK = r"\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
    BINFMT = Path("/proc/sys/fs/binfmt_misc")

    def __init__(self, folder: os.PathLike | str):
        self.folder = Path(folder).resolve()
        self.qemu = self.folder / "qemu-i386"
        self.sysroot = self.folder / "sysroot"
        self.loader = self.sysroot / "usr/lib/wine/wine"
        self.wineserver = Path("/usr/lib/wine/wineserver64")

    def check(self) -> None:
        stamp = self.folder / "ready"
        if not (stamp.is_file() and stamp.read_text().startswith(self.FORMAT)):
            raise HarnessError(f"the 32-bit emulation kit {self.folder} is not made; "
                               f"run tests/e2e/i386/make_kit.sh {self.folder} (./dev.sh test does)")
        for path in (self.qemu, self.loader, self.wineserver):
            if not os.access(path, os.X_OK):
                raise HarnessError(f"{path} is missing; the 32-bit emulation kit is incomplete")

    def env(self) -> dict[str, str]:
        return {"QEMU_LD_PREFIX": str(self.sysroot), "WINELOADER": str(self.loader), "WINESERVER": str(self.wineserver)}

    def enter_namespace(self, argv: Sequence[str]) -> None:
        """Runs this script again, in place, inside a new user and mount
        namespace; `argv` is the script's command line for the new run."""
        unshare = shutil.which("unshare")
        if not unshare:
            raise HarnessError("unshare not found (Debian package util-linux)")
        sys.stdout.flush()
        sys.stderr.flush()
        os.execv(unshare, [unshare, "--user", "--map-root-user", "--mount", "--", sys.executable, "-B", *argv])

    def register(self) -> None:
        """Inside the namespace: a binfmt_misc of its own, with qemu-i386 for
        i386 ELF files. The F flag opens the emulator now, so that it is found
        whatever the mount namespace later shows."""
        if not (self.BINFMT / "register").exists():
            done = subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", str(self.BINFMT)],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            if done.returncode != 0:
                raise HarnessError("binfmt_misc could not be mounted in the test's namespace (a kernel from 6.7 on is needed): "
                                   + done.stderr.decode(errors="replace").strip())
        if not (self.BINFMT / "qemu-i386").exists():
            rule = f":qemu-i386:M::{self.ELF_I386_MAGIC}:{self.ELF_I386_MASK}:{self.qemu}:F"
            try:
                (self.BINFMT / "register").write_text(rule)
            except OSError as e:
                raise HarnessError(f"qemu-i386 could not be registered with binfmt_misc: {e}") from None
        probe = subprocess.run([str(self.loader), "--version"], env={**self.env(), "PATH": os.environ.get("PATH", "/usr/bin:/bin")},
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if probe.returncode != 0:
            raise HarnessError(f"the emulated 32-bit Wine does not start: exit {probe.returncode}, "
                               + (probe.stdout + probe.stderr).decode(errors="replace").strip())


def wine_loader(arch: str, kit: Optional[I386Kit] = None) -> str:
    if arch == "win32" and kit is not None:
        return str(kit.loader)
    if arch == "win64":
        for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64")):
            if candidate and os.access(candidate, os.X_OK):
                return candidate
        raise HarnessError("wine64 not found (Debian package wine64)")
    loader = shutil.which("wine")
    if not loader:
        raise HarnessError("wine not found (Debian packages wine, wine32:i386)")
    return loader


def check_tools(arch: str, kit: Optional[I386Kit] = None) -> None:
    missing = [f"{tool} (Debian package {pkg})" for tool, pkg in REQUIRED_TOOLS.items() if not shutil.which(tool)]
    try:
        wine_loader(arch, kit)
    except HarnessError as e:
        missing.append(str(e))
    if missing:
        raise HarnessError("missing tools for the end-to-end tests: " + ", ".join(missing) + "; ./dev.sh test installs them")


# ---------------------------------------------------------------------------
# The caller's environment

# What ties a process to a desktop session: its X or Wayland display, its
# buses, its runtime folder. A test takes none of these from whoever started
# it (a stale DISPLAY would make it hang; a live one would let it publish its
# accessibility bus on the user's real screen), and sets its own.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "XDG_RUNTIME_DIR")


def isolate_environment(runtime_dir: os.PathLike | str, keep: Iterable[str] = ()) -> Path:
    """Removes the caller's session variables from this process's environment
    (all but `keep`, which the script itself set for an inner run) and gives
    it a private, empty runtime folder; returns that folder."""
    for name in SESSION_VARIABLES:
        if name not in keep:
            os.environ.pop(name, None)
    runtime = Path(runtime_dir).resolve()
    if "XDG_RUNTIME_DIR" not in keep:
        shutil.rmtree(runtime, ignore_errors=True)
        runtime.mkdir(parents=True, mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = str(runtime)
    return runtime


# ---------------------------------------------------------------------------
# Processes


def _die_with_parent() -> None:
    """preexec_fn: the child gets SIGKILL when the harness dies, however it dies."""
    with contextlib.suppress(Exception):
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class App:
    """A Windows program started by `Session.launch`."""

    def __init__(self, session: "Session", popen: subprocess.Popen, exe: Path, log_path: Path):
        self.session, self.popen, self.exe, self.log_path = session, popen, exe, log_path

    @property
    def pid(self) -> int:
        """The Unix process id; under Wine it is the Windows process itself."""
        return self.popen.pid

    def running(self) -> bool:
        return self.popen.poll() is None

    def wait(self, timeout: float = 20.0) -> int:
        """Waits for the program to end and returns its exit code (the Windows
        exit code mod 256; negative if a Unix signal ended it).

        If it is still running after `timeout` seconds it is killed and
        CheckFailed is raised, so a program that does not end fails the test.
        """
        timeout *= self.session.slowdown
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise CheckFailed(f"{self.exe.name} still running {timeout:g} s after it was asked to end; killed it")

    def kill(self) -> None:
        if self.popen.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.popen.pid, signal.SIGKILL)
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.popen.wait(timeout=10)

    def output(self) -> str:
        """What the program wrote to stdout and stderr so far."""
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""

    def window(self, name: str, timeout: float = 15.0) -> "Window":
        """This program's visible top-level window with this exact caption."""
        return self.session.find_window(name, timeout=timeout, app=self)


class Window:
    """A top-level X window of a Wine program. Without a window manager its
    X window is exactly the Windows client area; coordinates given to its
    methods are client coordinates."""

    def __init__(self, session: "Session", wid: int, name: str):
        self.session, self.id, self.name = session, wid, name

    def __repr__(self) -> str:
        return f"Window(0x{self.id:x}, {self.name!r})"

    def info(self) -> WindowInfo:
        return self.session.window_info(self.id)

    def geometry(self) -> Rect:
        """Client area: absolute screen position and size (physical pixels)."""
        return self.info().rect

    def exists(self) -> bool:
        """True while the X window exists and is mapped."""
        try:
            return self.info().mapped
        except HarnessError:
            return False

    def screenshot(self, rect: Optional[Rect] = None) -> Image:
        """The client area (or a client-relative part of it), taken from the
        root window so that popups on top of it show as they are."""
        g = self.geometry()
        img = self.session.screenshot(g if rect is None else rect.offset(g.x, g.y))
        img.origin = (img.origin[0] - g.x, img.origin[1] - g.y)  # client coordinates
        return img

    def wait_pixel(self, x: int, y: int, colour: Colour, tolerance: int = 0, timeout: float = 10.0) -> Image:
        """Polls until client pixel (x, y) has `colour`; returns that client screenshot.
        Raises CheckFailed (with the last screenshot) on timeout."""
        last: list[Image] = []

        def ready() -> bool:
            img = self.screenshot()
            last[:] = [img]
            return 0 <= x < img.width and 0 <= y < img.height and colour_close(img.get_pixel(x, y), colour, tolerance)

        try:
            self.session.wait_until(ready, timeout=timeout, what=f"client pixel ({x}, {y}) of {self.name} to be {hex_colour(colour)}")
        except CheckFailed as e:
            img = last[0] if last else None
            seen = hex_colour(img.get_pixel(x, y)) if img and 0 <= x < img.width and 0 <= y < img.height else "outside"
            raise CheckFailed(f"{e} (last seen {seen})", img) from None
        return last[0]

    def focus(self) -> None:
        """Gives the window the keyboard focus. Needed before keys: with no
        window manager, X sends keys to the window under the pointer otherwise."""
        self.session.xdotool("windowfocus", "--sync", str(self.id))

    def key(self, *keys: str, delay_ms: int = 30) -> None:
        """Focuses the window and presses keys in order, xdotool names:
        'Escape', 'Tab', 'shift+Tab', 'space', 'Return', 'alt+Down', 'alt+F4'."""
        self.session.xdotool("windowfocus", "--sync", str(self.id), "key", "--delay", str(delay_ms), *keys)

    def type(self, text: str, delay_ms: int = 30) -> None:
        """Focuses the window and types text."""
        self.session.xdotool("windowfocus", "--sync", str(self.id), "type", "--delay", str(delay_ms), text)

    def move(self, x: int, y: int) -> None:
        """Moves the pointer to client (x, y)."""
        self.session.xdotool("mousemove", "--window", str(self.id), str(x), str(y))

    def click(self, x: int, y: int, button: int = 1, repeat: int = 1) -> None:
        """Moves the pointer to client (x, y) and clicks (button 1 left, 2 middle, 3 right)."""
        self.session.xdotool("mousemove", "--window", str(self.id), str(x), str(y), "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def close(self) -> None:
        """Asks the window to close as a window manager would (ICCCM WM_DELETE_WINDOW)."""
        self.session.wm_delete(self.id)

    def alt_f4(self) -> None:
        """Closes the window from the keyboard."""
        self.key("alt+F4")


class Session:
    """A private Xvfb and a private Wine prefix, for one test script.

    Use as a context manager; everything it started is ended on exit, also
    on failure. The prefix lives in `work_dir`, is made once (about 12 s)
    and reused; a lock keeps two sessions from sharing it at the same time.
    """

    def __init__(self, work_dir: os.PathLike | str, arch: Optional[str] = None, dpi_sender: Optional[os.PathLike | str] = None,
                 out_dir: Optional[os.PathLike | str] = None, log: Callable[[str], None] = print, kit: Optional[I386Kit] = None,
                 screen: tuple[int, int] = (SCREEN_W, SCREEN_H)):
        self.work_dir = Path(work_dir).resolve()
        self.screen_size = screen  # the X server's screen in pixels
        self.arch = arch or default_arch()
        self.kit = kit if self.arch == "win32" else None
        # Emulated, Wine starts several times slower; its set-up steps get more time.
        self.slowdown = 4.0 if self.kit else 1.0
        if self.arch not in ("win32", "win64"):
            raise HarnessError(f"unknown arch {self.arch!r}")
        self.dpi_sender = Path(dpi_sender).resolve() if dpi_sender else None
        self.out_dir = Path(out_dir) if out_dir else self.work_dir / "output"
        self.log = log
        self.prefix = self.work_dir / f"wineprefix-e2e-{self.arch}"
        self.display: Optional[str] = None
        self.apps: list[App] = []
        self.dpi = 96
        self._xvfb: Optional[subprocess.Popen] = None
        self._lock_file = None
        self._launch_count = 0

    # -- set-up and teardown ------------------------------------------------

    def __enter__(self) -> "Session":
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def start(self) -> None:
        if self.arch == "win32" and self.kit is None and not can_run_i386():
            raise SkipRun("this machine cannot execute 32-bit x86 code and no emulation kit was given (--i386-kit)")
        check_tools(self.arch, self.kit)
        if self.kit:
            self.log(f"32-bit Wine under qemu-i386 from {self.kit.folder}")
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self._lock_prefix()
        self._kill_leftovers()
        self._start_xvfb()
        self._prepare_prefix()
        # Keep the wineserver alive between programs: each start is then fast.
        self._run([self._wineserver(), "-p"], env=self.wine_env(), timeout=30)
        self._apply_settings()

    def stop(self) -> None:
        # A deadline or SIGTERM during teardown waits until everything is down.
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM, signal.SIGTERM})
        try:
            self._stop()
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, blocked)

    def _stop(self) -> None:
        for app in self.apps:
            app.kill()
        if self._lock_file is not None:  # only touch the prefix while we own it
            with contextlib.suppress(Exception):
                self._run([self._wineserver(), "-k"], env=self.wine_env(), timeout=20, check=False)
        if self._xvfb is not None:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait(timeout=5)
            self._xvfb = None
            with contextlib.suppress(OSError):
                (self.work_dir / f"xvfb-{self.arch}.pid").unlink()
        if self._lock_file is not None:
            self._lock_file.close()  # releases the lock
            self._lock_file = None

    def _lock_prefix(self, timeout: float = 600) -> None:
        self._lock_file = open(self.work_dir / f"wineprefix-e2e-{self.arch}.lock", "w")
        end = time.monotonic() + timeout
        told = False
        while True:
            try:
                fcntl.flock(self._lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if not told:
                    self.log(f"waiting for another end-to-end session using {self.prefix}")
                    told = True
                if time.monotonic() > end:
                    self._lock_file.close()
                    self._lock_file = None
                    raise HarnessError(f"{self.prefix} stayed locked by another session for {timeout:g} s")
                time.sleep(0.5)

    def _kill_leftovers(self) -> None:
        """A run killed from outside (CTest timeout) leaves its wineserver and maybe its Xvfb."""
        pid_file = self.work_dir / f"xvfb-{self.arch}.pid"
        with contextlib.suppress(OSError, ValueError):
            pid = int(pid_file.read_text())
            if "Xvfb" in Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace"):
                os.kill(pid, signal.SIGKILL)
        if self.prefix.is_dir():
            self._run([self._wineserver(), "-k"], env=self.wine_env(), timeout=20, check=False)

    def _start_xvfb(self) -> None:
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen_size[0]}x{self.screen_size[1]}x24", "-nolisten", "tcp",
                 "-noreset", "-nocursor"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=_die_with_parent)
        finally:
            os.close(write_fd)
        try:
            number = b""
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
        (self.work_dir / f"xvfb-{self.arch}.pid").write_text(str(self._xvfb.pid))
        self.log(f"Xvfb on display {self.display} ({self.screen_size[0]}x{self.screen_size[1]}x24)")

    def _prepare_prefix(self) -> None:
        marker = self.prefix / ".tryout-e2e-ready"
        wanted = f"{PREFIX_FORMAT} {self.arch}\n"
        if marker.is_file() and marker.read_text() == wanted:
            return
        if self.prefix.exists():
            shutil.rmtree(self.prefix)
        self.log(f"making the Wine prefix {self.prefix} (once; about 15 s)")
        started = time.monotonic()
        self._run([self._wine(), "wineboot", "--init"], env=self.wine_env(), timeout=180 * self.slowdown)
        self._run([self._wineserver(), "-w"], env=self.wine_env(), timeout=120 * self.slowdown)
        marker.write_text(wanted)
        self.log(f"Wine prefix ready after {time.monotonic() - started:.1f} s")

    def _apply_settings(self) -> None:
        reg = self.work_dir / f"e2e-settings-{self.arch}.reg"
        reg.write_text(WINE_SETTINGS.replace("\n", "\r\n"))
        self._run([self._wine(), "reg", "import", self.windows_path(reg)], env=self.wine_env(), timeout=60 * self.slowdown)
        # The import itself ran under the DPI a previous session left.
        self._restart_wine()
        self.dpi = 96

    def _restart_wine(self) -> None:
        """Ends every Wine process and starts the server again. Wine's own
        background processes (the desktop among them) keep the DPI they
        started with: a program started later at another DPI would have its
        window moves scaled between the two. The registry is kept."""
        self._run([self._wineserver(), "-k"], env=self.wine_env(), timeout=20, check=False)
        self._run([self._wineserver(), "-w"], env=self.wine_env(), timeout=60 * self.slowdown, check=False)
        self._run([self._wineserver(), "-p"], env=self.wine_env(), timeout=30)

    def _wineserver(self) -> str:
        if self.kit:
            return str(self.kit.wineserver)
        return shutil.which("wineserver") or "/usr/lib/wine/wineserver"

    def _wine(self) -> str:
        return wine_loader(self.arch, self.kit)

    # -- environment and commands -------------------------------------------

    def x_env(self) -> dict[str, str]:
        env = dict(os.environ)
        for inherited in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "AT_SPI_BUS_ADDRESS"):
            env.pop(inherited, None)  # never the desktop the tests were started from
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def wine_env(self) -> dict[str, str]:
        env = self.x_env()
        # No menu builder: a shortcut made in the prefix (an installer's) must
        # not turn into a menu entry in the home folder of whoever runs the tests.
        env.update(WINEPREFIX=str(self.prefix), WINEARCH=self.arch, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        if self.kit:
            env.update(self.kit.env())
        return env

    @staticmethod
    def windows_path(path: os.PathLike | str) -> str:
        """A Unix path as Wine programs see it (drive Z: is the Unix root)."""
        return "Z:" + str(Path(path).resolve()).replace("/", "\\")

    def _run(self, cmd: Sequence[str], env: Mapping[str, str], timeout: float, check: bool = True) -> subprocess.CompletedProcess:
        """Runs a command to its end. Output goes through files, not pipes:
        Wine starts background processes (wineserver, services) that inherit
        the descriptors and would keep a pipe open long after the command."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                proc = subprocess.run(list(cmd), env=dict(env), stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
            except subprocess.TimeoutExpired:
                raise HarnessError(f"{' '.join(cmd)}: no answer within {timeout:g} s") from None
            except OSError as e:
                raise HarnessError(f"{cmd[0]}: {e}") from None
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(cmd)} failed with exit code {done.returncode}: {done.stderr.decode(errors='replace').strip()}")
        return done

    def xdotool(self, *args: str, timeout: float = 15) -> str:
        """Runs xdotool on this session's display; returns its output."""
        return self._run(["xdotool", *args], env=self.x_env(), timeout=timeout).stdout.decode(errors="replace")

    # -- DPI -----------------------------------------------------------------

    def set_dpi(self, dpi: int) -> None:
        """Sets the DPI (LogPixels) that programs started from now on see.
        Usual values: 96, 120, 144, 168, 192. Each session starts at 96."""
        if dpi not in DPI_VALUES:
            raise HarnessError(f"DPI {dpi} is none of {DPI_VALUES}")
        # reg.exe now and then fails with exit code 1 and no message while the
        # previous program is still being torn down; the value is then not
        # written. Try again a few times and read the value back each time.
        key = r"HKCU\Control Panel\Desktop"
        failures: list[str] = []
        for attempt in range(4):
            if attempt:
                time.sleep(0.5 * attempt)
            done = self._run([self._wine(), "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                             env=self.wine_env(), timeout=60 * self.slowdown, check=False)
            query = self._run([self._wine(), "reg", "query", key, "/v", "LogPixels"], env=self.wine_env(),
                              timeout=60 * self.slowdown, check=False)
            if done.returncode == 0 and query.returncode == 0 and re.search(rf"\bLogPixels\s+REG_DWORD\s+0x{dpi:x}\b", query.stdout.decode(errors="replace")):
                if dpi != self.dpi:
                    self._restart_wine()
                self.dpi = dpi
                return
            failures.append(f"add exit {done.returncode} {(done.stdout + done.stderr).decode(errors='replace').strip()!r}, "
                            f"query exit {query.returncode} {query.stdout.decode(errors='replace').strip()!r}")
        raise HarnessError(f"could not set LogPixels to {dpi}: " + "; ".join(failures))

    # -- programs ------------------------------------------------------------

    def launch(self, exe: os.PathLike | str, args: Sequence[str] = (), cwd: Optional[os.PathLike | str] = None,
               files: Mapping[str, bytes | str | os.PathLike] | Iterable[os.PathLike | str] = (), env: Optional[Mapping[str, str]] = None) -> App:
        """Starts a Windows program under Wine and returns at once.

        files: extra files to put beside the program. Given any, the program
        is copied with them into a fresh folder of its own under the work
        folder and started from there. A mapping gives names to contents
        (bytes) or to files to copy; a list copies files under their names.
        cwd: the working folder (default: the program's folder).
        """
        exe = Path(exe).resolve()
        if not exe.is_file():
            raise HarnessError(f"no such program: {exe}")
        exe_arch = pe_arch(exe)
        if exe_arch != self.arch:
            raise HarnessError(f"{exe.name} is a {exe_arch} program but this session runs {self.arch} Wine")
        self._launch_count += 1
        run_dir = self.out_dir / "runs" / f"{self._launch_count:02d}-{exe.stem}"
        run_dir.mkdir(parents=True, exist_ok=True)
        if files:
            items = files.items() if isinstance(files, Mapping) else ((Path(p).name, Path(p)) for p in files)
            for name, content in items:
                target = run_dir / name
                target.parent.mkdir(parents=True, exist_ok=True)
                if isinstance(content, bytes):
                    target.write_bytes(content)
                else:
                    shutil.copyfile(content, target)
            shutil.copyfile(exe, run_dir / exe.name)
            exe = run_dir / exe.name
        wine_env = self.wine_env()
        if env:
            wine_env.update(env)
        log_path = run_dir / "output.log"
        with open(log_path, "wb") as log:
            popen = subprocess.Popen([self._wine(), str(exe), *args], cwd=str(cwd or exe.parent), env=wine_env,
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        app = App(self, popen, exe, log_path)
        self.apps.append(app)
        return app

    def run_tool(self, exe: os.PathLike | str, args: Sequence[str] = (), timeout: float = 30) -> subprocess.CompletedProcess:
        """Runs a Windows console program to its end in this prefix; returns its result."""
        return self._run([self._wine(), str(exe), *args], env=self.wine_env(), timeout=timeout * self.slowdown, check=False)

    def kill_apps(self) -> None:
        """Kills every program this session started that still runs."""
        for app in self.apps:
            app.kill()

    # -- waiting -------------------------------------------------------------

    @staticmethod
    def wait_until(condition: Callable[[], object], timeout: float = 10.0, interval: float = 0.05, what: str = "condition"):
        """Polls `condition` until it returns something true and returns that.
        Raises CheckFailed after `timeout` seconds."""
        end = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > end:
                raise CheckFailed(f"timed out after {timeout:g} s waiting for {what}")
            time.sleep(interval)

    # -- windows -------------------------------------------------------------

    def find_window(self, name: str, timeout: float = 15.0, app: Optional[App] = None) -> Window:
        """The one visible top-level window with exactly this name (caption).
        Polls until there is exactly one (of `app`, if given)."""
        pattern = "^" + re.sub(r"([][.*+?^$(){}|\\])", r"\\\1", name) + "$"
        args = ["search", "--onlyvisible", "--name", pattern]
        if app is not None:
            args[1:1] = ["--pid", str(app.pid)]
        found: list[int] = []

        def one() -> bool:
            done = self._run(["xdotool", *args], env=self.x_env(), timeout=15, check=False)
            found[:] = [int(line) for line in done.stdout.decode().split()]
            if app is not None and not found and not app.running():
                raise CheckFailed(f"{app.exe.name} ended (exit code {app.popen.returncode}) before showing a window named {name!r}")
            return len(found) == 1

        timeout *= self.slowdown  # a program's start is what emulation slows most
        try:
            self.wait_until(one, timeout=timeout, interval=0.1, what=f"a window named {name!r}")
        except CheckFailed as e:
            if found:
                raise CheckFailed(f"{len(found)} windows named {name!r}: {', '.join(hex(w) for w in found)}") from None
            raise e
        return Window(self, found[0], name)

    def window_info(self, wid: int) -> WindowInfo:
        done = self._run(["xwininfo", "-id", str(wid)], env=self.x_env(), timeout=15, check=False)
        text = done.stdout.decode(errors="replace")
        if done.returncode != 0 or "Absolute upper-left X" not in text:
            raise HarnessError(f"no X window 0x{wid:x}: {done.stderr.decode(errors='replace').strip()}")

        def field(label: str) -> str:
            m = re.search(r"^\s*" + re.escape(label) + r":\s*(.*)$", text, re.M)
            if not m:
                raise HarnessError(f"xwininfo gave no {label!r} for 0x{wid:x}")
            return m.group(1).strip()

        m = re.search(r'Window id: 0x[0-9a-f]+ "(.*)"', text)
        rect = Rect(int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")), int(field("Width")), int(field("Height")))
        return WindowInfo(wid, m.group(1) if m else None, rect, field("Map State") == "IsViewable", field("Override Redirect State") == "yes")

    def top_level_windows(self) -> list[WindowInfo]:
        """Every child of the root window, topmost first, with geometry, map
        state and override-redirect flag. Wine's 1x1 helper windows are left out."""
        text = self._run(["xwininfo", "-root", "-tree"], env=self.x_env(), timeout=15).stdout.decode(errors="replace")
        line_re = re.compile(r"^     (0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)$")
        result = []
        for line in text.splitlines():
            m = line_re.match(line)  # five spaces: children of the root only
            if not m or (int(m.group(2)) <= 1 and int(m.group(3)) <= 1):
                continue
            with contextlib.suppress(HarnessError):  # a window may go away meanwhile
                result.append(self.window_info(int(m.group(1), 16)))
        return result

    def popups(self) -> list[WindowInfo]:
        """Visible override-redirect top-level windows (drop-down lists, menus,
        tooltips), topmost first. `rect` is their whole area on screen."""
        return [w for w in self.top_level_windows() if w.mapped and w.override_redirect]

    def wait_popup(self, timeout: float = 10.0, ignore: Iterable[int] = ()) -> WindowInfo:
        """Waits until exactly one visible popup (apart from `ignore`d ids) is there; returns it."""
        skip = set(ignore)
        found: list[WindowInfo] = []

        def one() -> bool:
            found[:] = [p for p in self.popups() if p.id not in skip]
            return len(found) == 1

        self.wait_until(one, timeout=timeout, interval=0.1, what="a popup window")
        return found[0]

    def wait_no_popup(self, timeout: float = 10.0) -> None:
        self.wait_until(lambda: not self.popups(), timeout=timeout, interval=0.1, what="every popup window to close")

    # -- screen and input ----------------------------------------------------

    def screenshot(self, rect: Optional[Rect] = None) -> Image:
        """The screen (root window, so popups included), cropped to `rect`
        (screen pixels). The image's origin is the rectangle's top-left."""
        whole = Rect(0, 0, *self.screen_size)
        area = (rect or whole).intersect(whole)
        if area.w == 0 or area.h == 0:
            raise HarnessError(f"{rect} lies outside the screen")
        done = self._run(["import", "-window", "root", "-crop", f"{area.w}x{area.h}+{area.x}+{area.y}", "+repage", "-depth", "8", "ppm:-"],
                         env=self.x_env(), timeout=30)
        img = Image.from_ppm(done.stdout, origin=area.origin)
        if (img.width, img.height) != area.size:
            raise HarnessError(f"asked import for {area.size}, got {img.width}x{img.height}")
        return img

    def move_pointer(self, x: int, y: int) -> None:
        """Moves the pointer to screen (x, y)."""
        self.xdotool("mousemove", str(x), str(y))

    def park_pointer(self) -> None:
        """Moves the pointer to the bottom-right screen corner, away from windows."""
        self.move_pointer(self.screen_size[0] - 1, self.screen_size[1] - 1)

    def click_at(self, x: int, y: int, button: int = 1) -> None:
        """Clicks at screen (x, y), e.g. inside a popup."""
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def key(self, *keys: str) -> None:
        """Presses keys for whatever has the focus (see Window.key to focus first)."""
        self.xdotool("key", "--delay", "30", *keys)

    def wm_delete(self, wid: int) -> None:
        """Sends an ICCCM WM_DELETE_WINDOW client message to an X window."""
        tool = self.native_tool("wm_delete")
        done = self._run([str(tool), str(wid)], env=self.x_env(), timeout=15, check=False)
        if done.returncode != 0:
            raise CheckFailed(f"WM_DELETE_WINDOW to 0x{wid:x} not sent: {done.stderr.decode(errors='replace').strip()}")

    # -- helpers built for the host ------------------------------------------

    def native_tool(self, name: str) -> Path:
        """Builds tools/NAME.c with the host's C compiler (once for each version
        of the source) into the work folder and returns the program's path.
        The cross build cannot make host programs, so the harness does."""
        source = TOOLS_SOURCE_DIR / f"{name}.c"
        digest = hashlib.sha256(source.read_bytes()).hexdigest()[:12]
        target = self.work_dir / "native-tools" / f"{name}-{digest}"
        if target.is_file() and os.access(target, os.X_OK):
            return target
        cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
        if not cc:
            raise HarnessError(f"no C compiler (cc) to build {source.name} (Debian package gcc)")
        target.parent.mkdir(parents=True, exist_ok=True)
        fd, tmp = tempfile.mkstemp(prefix=f".{name}-", dir=target.parent)
        os.close(fd)
        try:
            done = self._run([cc, "-O2", "-std=c11", "-Wall", "-Wextra", "-o", tmp, str(source), "-lX11"],
                             env=os.environ, timeout=120, check=False)
            if done.returncode != 0:
                raise HarnessError(f"cannot build {source.name} (needs libx11-dev): {done.stderr.decode(errors='replace').strip()}")
            os.chmod(tmp, 0o755)
            os.replace(tmp, target)  # atomic: a concurrent builder sees the old or the new file
        finally:
            with contextlib.suppress(OSError):
                os.unlink(tmp)
        return target

    # -- WM_DPICHANGED -------------------------------------------------------

    def _dpi_tool(self, args: Sequence[str]) -> DpiReport:
        if not self.dpi_sender:
            raise HarnessError("no --dpi-sender given")
        done = self.run_tool(self.dpi_sender, args, timeout=30)
        out = done.stdout.decode(errors="replace")
        if done.returncode != 0:
            raise CheckFailed(f"dpi_sender {' '.join(args)} failed with exit code {done.returncode}: {done.stderr.decode(errors='replace').strip()}")
        windows, clients, result = [], [], None
        for line in out.splitlines():
            parts = line.split()
            if parts[:1] == ["window"]:
                windows.append(Rect.from_ltrb(*map(int, parts[1:5])))
            elif parts[:1] == ["client"]:
                clients.append(Rect(*map(int, parts[1:5])))
            elif parts[:1] == ["result"]:
                result = int(parts[1])
        if not windows or len(windows) != len(clients):
            raise HarnessError(f"unexpected dpi_sender output: {out!r}")
        return DpiReport(windows[0], clients[0], windows[1] if len(windows) > 1 else None, clients[1] if len(clients) > 1 else None, result)

    def win32_rects(self, caption: str) -> DpiReport:
        """The window's Win32 rectangles (GetWindowRect; client origin and size),
        found by caption. Only `window_before` and `client_before` are set."""
        return self._dpi_tool([caption])

    def send_dpi_changed(self, caption: str, dpi: int, suggested: Rect) -> DpiReport:
        """Sends WM_DPICHANGED (wParam MAKEWPARAM(dpi, dpi), lParam the suggested
        window rectangle in screen pixels) to the top-level window with this
        caption and waits until its window procedure has returned."""
        return self._dpi_tool([caption, str(dpi), *map(str, suggested.ltrb)])

    def move_window(self, caption: str, left: int, top: int) -> DpiReport:
        """Moves the top-level window with this caption so that its outer
        rectangle starts at screen (left, top), through Win32 (SetWindowPos, as
        a drag of the caption would end): with no window manager, X alone
        would not tell Wine. `window_after`/`client_after` are where it went."""
        return self._dpi_tool([caption, "move", str(left), str(top)])


# ---------------------------------------------------------------------------
# Running a test script


class TestRun:
    """Counts cases and checks of one test script. Made by `run_tests`."""

    def __init__(self, args: argparse.Namespace, out_dir: Path):
        self.args = args
        self.out_dir = out_dir
        self.session: Optional[Session] = None
        self.passed: list[str] = []
        self.failed: list[str] = []
        self._current: Optional[str] = None

    def exe(self, name: str) -> Path:
        """The path given as --NAME on the command line."""
        return Path(getattr(self.args, name.replace("-", "_")))

    @contextlib.contextmanager
    def case(self, name: str):
        """One counted test. A failure ends this case only: the message is
        printed, a screenshot of the screen is saved, and the programs that
        are running are killed before the next case. A case that passes
        leaves them running, so that cases can follow one another on one
        running program."""
        self._current = name
        started = time.monotonic()
        try:
            yield self
        except Exception as e:  # a failed check, a harness problem or a bug in the test: the case fails
            self.failed.append(name)
            print(f"FAIL {name}: {e}", flush=True)
            if not isinstance(e, CheckFailed):
                traceback.print_exc()
            self._save_failure_images(name, getattr(e, "image", None))
        except DeadlineReached:
            self.failed.append(name)
            print(f"FAIL {name}: deadline reached", flush=True)
            self._save_failure_images(name, None)
            raise
        else:
            self.passed.append(name)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        finally:
            failed = self.failed and self.failed[-1] == name
            self._current = None
            if failed and self.session is not None:
                self.session.kill_apps()

    def _save_failure_images(self, name: str, image: Optional[Image]) -> None:
        slug = re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-").lower() or "case"
        with contextlib.suppress(Exception):
            if image is not None:
                print(f"  image of the failed check: {image.save_png(self.out_dir / f'{slug}-check.png')}", flush=True)
        with contextlib.suppress(Exception):
            if self.session is not None and self.session.display:
                print(f"  screen: {self.session.screenshot().save_png(self.out_dir / f'{slug}-screen.png')}", flush=True)

    def save_image(self, image: Image, name: str) -> Path:
        """Saves an image as NAME.png in this script's output folder."""
        return image.save_png(self.out_dir / f"{name}.png")

    # -- checks: each raises CheckFailed, which ends the case --

    def check(self, condition: object, message: str, image: Optional[Image] = None) -> None:
        if not condition:
            raise CheckFailed(message, image)

    def expect_eq(self, actual, expected, what: str, image: Optional[Image] = None) -> None:
        if actual != expected:
            raise CheckFailed(f"{what}: expected {expected!r}, got {actual!r}", image)

    def expect_near(self, actual: float, expected: float, tolerance: float, what: str) -> None:
        if abs(actual - expected) > tolerance:
            raise CheckFailed(f"{what}: expected {expected!r} +- {tolerance!r}, got {actual!r}")

    def expect_pixel(self, image: Image, x: int, y: int, colour: Colour, tolerance: int = 0, what: str = "pixel") -> None:
        """Pixel (x, y) of `image` has `colour` (each channel within `tolerance`)."""
        actual = image.get_pixel(x, y)
        if not colour_close(actual, colour, tolerance):
            raise CheckFailed(f"{what} at ({x}, {y}): expected {hex_colour(colour)}, got {hex_colour(actual)}", image)


def _parse_args(description: str, exes: Sequence[str], argv: Optional[Sequence[str]],
                options: Sequence[str] = ()) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--work-dir", required=True, help="build folder for the Wine prefix, helpers and output")
    parser.add_argument("--arch", choices=("win32", "win64"), default=None, help="Wine to run the programs with")
    parser.add_argument("--dpi-sender", default=None, help="the WM_DPICHANGED helper program")
    parser.add_argument("--deadline", type=float, default=None, help="seconds after which to tear down and fail")
    parser.add_argument("--smoke", action="store_true", help="only the script's quick subset, where it has one")
    parser.add_argument("--i386-kit", default=None,
                        help="where 32-bit code cannot run: the kit that runs win32 programs under emulation")
    parser.add_argument("--in-i386-namespace", action="store_true", help=argparse.SUPPRESS)
    for name in exes:
        parser.add_argument(f"--{name}", required=True, help=f"path of the {name} program")
    for name in options:
        parser.add_argument(f"--{name}", required=True, help=f"the script's {name}")
    return parser.parse_args(argv)


def run_guarded(run: TestRun, out_dir: Path, deadline: Optional[float], sessions: Callable[[], None]) -> int:
    """Runs `sessions()` (which opens the test's sessions and runs its cases)
    against the deadline: a harness error, the deadline (or SIGTERM) or any
    other error outside a case ends the run as a failed set-up. Prints what
    was left, the output folder and "N passed, N failed"; returns the exit
    code: 0 when every case passed, 1 when one failed or none ran, 77 when
    the run was skipped (SkipRun)."""

    def on_deadline(signum, frame):
        raise DeadlineReached()

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, on_deadline)
    if deadline:
        signal.alarm(max(1, int(deadline)))
    started = time.monotonic()
    problem = None
    try:
        sessions()
    except SkipRun as e:
        print(f"skipped: {e}", flush=True)
        return SKIP_EXIT_CODE
    except HarnessError as e:
        problem = f"cannot run the tests: {e}"
    except DeadlineReached:
        problem = f"deadline of {deadline:g} s reached (or terminated); stopped"
    except Exception:
        problem = "error outside a test case:\n" + traceback.format_exc()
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
    return 1 if run.failed or not run.passed else 0


def run_tests(body: Callable[[TestRun, Session], None], description: str = "", exes: Sequence[str] = (),
              argv: Optional[Sequence[str]] = None, screen: tuple[int, int] = (SCREEN_W, SCREEN_H),
              options: Sequence[str] = ()) -> None:
    """Parses the command line, starts a Session, runs body(run, session),
    tears everything down, prints "N passed, N failed" and exits:
    0 all passed, 1 a case failed or the environment is unusable, 77 the
    machine cannot run these programs at all (CTest reports a skip).
    `options` names further required options of the script (--NAME VALUE),
    found in run.args."""
    args = _parse_args(description, exes, argv, options)
    isolate_environment(Path(args.work_dir) / "runtime" / Path(sys.argv[0]).stem)
    kit, kit_problem = None, None
    if (args.arch or default_arch()) == "win32" and args.i386_kit and (args.in_i386_namespace or not can_run_i386()):
        kit = I386Kit(args.i386_kit)
        try:
            kit.check()
            if not args.in_i386_namespace:
                # Started again inside the namespace; this process ends here.
                kit.enter_namespace([sys.argv[0], *(sys.argv[1:] if argv is None else argv), "--in-i386-namespace"])
            kit.register()
        except (HarnessError, OSError, subprocess.SubprocessError) as e:
            kit_problem = str(e)
    script = Path(sys.argv[0]).stem
    out_dir = Path(args.work_dir).resolve() / "output" / script
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = TestRun(args, out_dir)

    def sessions() -> None:
        if kit_problem:
            raise HarnessError(kit_problem)
        with Session(args.work_dir, arch=args.arch, dpi_sender=args.dpi_sender, out_dir=out_dir, kit=kit,
                     screen=screen) as session:
            run.session = session
            body(run, session)

    sys.exit(run_guarded(run, out_dir, args.deadline, sessions))
