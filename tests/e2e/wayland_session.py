"""The native program on Wayland under test: a private headless sway (one
output, no bar, no wallpaper, no Xwayland), with the same checks, waits and
images as the X11 session (harness.py). `run_wayland` is the driver of a
Wayland test script.

sway refuses to run as root, so when the tests run as root the compositor,
the programs and the tools (swaymsg, grim) run as the unprivileged user
`tryout-e2e`, made with useradd on first use and kept; otherwise everything
runs as the current user. Each child gets an environment built from scratch:
HOME, XDG_RUNTIME_DIR (a fresh folder of mode 700 owned by that user),
WAYLAND_DISPLAY, PATH, LANG=C.UTF-8, XDG_CACHE_HOME, XDG_CONFIG_HOME and
XDG_DATA_HOME in the session's folder, SWAYSOCK for swaymsg. Nothing comes
from the caller's environment.

Coordinates are sway's layout coordinates, in logical pixels: the output is
always 1920x1080 logical pixels, at scale 2 it is a 3840x2160 mode. The
session's sway configuration:

- every window floats, so that it keeps the size it asks for; a new window is
  centred on the output and takes the keyboard focus;
- `default_border none` and `default_floating_border none`: no title bar and
  no border, so the container's rect in the tree is exactly the window's
  content (`window_rect` at 0, 0 of it), and a click at rect.x + dx,
  rect.y + dy lands on the window's pixel (dx, dy);
- focus follows nothing (no focus on hover, no pointer warping);
- the compositor's own cursor comes from a theme of transparent images, and
  programs get the same theme through XCURSOR_PATH/XCURSOR_THEME: with no
  hardware cursor plane, a visible cursor would be painted into every
  screenshot.

Input: a headless sway has no input devices, and a seat without them gives
clients no wl_pointer or wl_keyboard. The session holds a virtual keyboard
(with the US layout's keymap from libxkbcommon: real evdev key codes) and a
virtual pointer on one Wayland connection of its own for the whole session,
so that clients keep both from their start to their end. Keys go through
that keyboard; tools that make a keyboard for each call would add and remove
a device each time, and sway then moves the keyboard focus away from the
window and back for every call. The pointer moves and clicks through sway's
`seat - cursor` commands, at the middle of the pixel asked for; the wheel
goes through the virtual pointer, one notch (axis source wheel, axis value
15, discrete 1) a frame.

A test script::

    import harness
    from wayland_session import WaylandSession, run_wayland

    def main(run, s, args):
        with run.case("the form's window"):
            app = s.launch(args.program)
            w = app.window(title="Form1")          # polls the tree
            run.check(not w.xwayland, "a Wayland window")
            shot = s.screenshot(w.rect)            # device pixels
            s.click(w.rect.x + 10, w.rect.y + 10)  # logical pixels
            s.key("alt+Down"); s.key("Escape")
            s.close_window(w)
            run.expect_eq(app.wait(), 0, "exit code")

    if __name__ == "__main__":
        run_wayland(__doc__, [(main, {}), (main, {"scale": 2})])
"""

from __future__ import annotations

import array
import contextlib
import ctypes
import ctypes.util
import dataclasses
import json
import math
import os
import pwd
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Callable, Iterable, Mapping, Optional, Sequence

import harness
from harness import CheckFailed, HarnessError, Image, Rect

TEST_USER = "tryout-e2e"
OUTPUT = "HEADLESS-1"
# For programs built with the sanitizers (ignored by the others): leaks in
# other libraries that are not the program's own.
LSAN_OPTIONS = "suppressions=" + str(Path(__file__).resolve().parents[1] / "sanitizers" / "lsan.supp") + ":print_suppressions=0"
LOGICAL_SIZE = (1920, 1080)
PATH = "/usr/local/bin:/usr/bin:/bin"
CURSOR_THEME = "tryout-e2e-blank"
CURSOR_NAMES = ("default", "left_ptr", "text", "xterm", "pointer", "hand1", "hand2", "wait", "watch", "progress",
                "left_ptr_watch", "crosshair", "move", "grab", "grabbing", "not-allowed", "help", "col-resize",
                "row-resize", "ns-resize", "ew-resize", "nesw-resize", "nwse-resize", "n-resize", "s-resize",
                "e-resize", "w-resize", "ne-resize", "nw-resize", "se-resize", "sw-resize", "sb_h_double_arrow",
                "sb_v_double_arrow", "top_side", "bottom_side", "left_side", "right_side", "top_left_corner",
                "top_right_corner", "bottom_left_corner", "bottom_right_corner", "fleur", "all-scroll", "dnd-move",
                "dnd-copy", "dnd-none", "dnd-ask", "context-menu", "cell", "copy", "alias", "no-drop", "zoom-in", "zoom-out")
MODIFIER_KEYS = {"shift": 42, "ctrl": 29, "control": 29, "alt": 56, "super": 125, "logo": 125, "altgr": 100}
KEY_SHIFT = 42


# ---------------------------------------------------------------------------
# The user that runs the compositor and its clients


@dataclasses.dataclass(frozen=True)
class Account:
    """Who runs the compositor, the programs and the tools."""

    name: str
    uid: int
    gid: int

    def popen_options(self) -> dict:
        """subprocess options that start a child as this user (nothing when
        that is who runs the tests anyway)."""
        if os.geteuid() == self.uid:
            return {}
        return {"user": self.uid, "group": self.gid, "extra_groups": []}


def test_account() -> Account:
    """`tryout-e2e` when running as root (made on first use), else the current user."""
    if os.geteuid() != 0:
        pw = pwd.getpwuid(os.geteuid())
        return Account(pw.pw_name, pw.pw_uid, pw.pw_gid)
    try:
        pw = pwd.getpwnam(TEST_USER)
    except KeyError:
        useradd = shutil.which("useradd", path="/usr/sbin:/sbin:/usr/bin:/bin")
        if not useradd:
            raise HarnessError(f"useradd not found; the user {TEST_USER} cannot be made (Debian package passwd)") from None
        done = subprocess.run([useradd, "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                               "--shell", "/usr/sbin/nologin", TEST_USER], env={"PATH": PATH}, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        try:
            pw = pwd.getpwnam(TEST_USER)  # also when another session made it meanwhile
        except KeyError:
            raise HarnessError(f"useradd {TEST_USER} failed with exit code {done.returncode}: "
                               f"{done.stderr.decode(errors='replace').strip()}") from None
    return Account(pw.pw_name, pw.pw_uid, pw.pw_gid)


# ---------------------------------------------------------------------------
# Keyboard layout


class Keymap:
    """The US layout (evdev rules, pc105) compiled by libxkbcommon: its text
    for the virtual keyboard, and the key that types each keysym."""

    def __init__(self):
        try:
            xkb = ctypes.CDLL(ctypes.util.find_library("xkbcommon") or "libxkbcommon.so.0")
        except OSError as e:
            raise HarnessError(f"libxkbcommon cannot be loaded (Debian package libxkbcommon0): {e}") from None

        class RuleNames(ctypes.Structure):
            _fields_ = [(field, ctypes.c_char_p) for field in ("rules", "model", "layout", "variant", "options")]

        xkb.xkb_context_new.restype = ctypes.c_void_p
        xkb.xkb_context_new.argtypes = [ctypes.c_int]
        xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
        xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.POINTER(RuleNames), ctypes.c_int]
        xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
        xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
        for name in ("xkb_keymap_min_keycode", "xkb_keymap_max_keycode"):
            getattr(xkb, name).restype = ctypes.c_uint32
            getattr(xkb, name).argtypes = [ctypes.c_void_p]
        xkb.xkb_keymap_key_get_syms_by_level.restype = ctypes.c_int
        xkb.xkb_keymap_key_get_syms_by_level.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                                         ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32))]
        xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
        xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
        xkb.xkb_utf32_to_keysym.restype = ctypes.c_uint32
        xkb.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]
        xkb.xkb_state_new.restype = ctypes.c_void_p
        xkb.xkb_state_new.argtypes = [ctypes.c_void_p]
        xkb.xkb_state_update_key.restype = ctypes.c_int
        xkb.xkb_state_update_key.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
        for name in ("xkb_state_serialize_mods", "xkb_state_serialize_layout"):
            getattr(xkb, name).restype = ctypes.c_uint32
            getattr(xkb, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._xkb = xkb

        context = xkb.xkb_context_new(1 << 1)  # XKB_CONTEXT_NO_ENVIRONMENT_NAMES: not the caller's XKB_DEFAULT_*
        names = RuleNames(b"evdev", b"pc105", b"us", b"", b"")
        keymap = xkb.xkb_keymap_new_from_names(context, ctypes.byref(names), 0) if context else None
        if not keymap:
            raise HarnessError("libxkbcommon could not compile the US keymap (Debian package xkb-data)")
        self.text = ctypes.string_at(xkb.xkb_keymap_get_as_string(keymap, 1))  # XKB_KEYMAP_FORMAT_TEXT_V1
        # What the keys held down make of the modifiers: a virtual keyboard
        # sends them itself, the compositor does not work them out.
        self._state = xkb.xkb_state_new(keymap)
        # keysym -> (evdev code, Shift needed); the first key wins, unshifted before shifted.
        self.keys: dict[int, tuple[int, bool]] = {}
        syms = ctypes.POINTER(ctypes.c_uint32)()
        for level in (0, 1):
            for code in range(xkb.xkb_keymap_min_keycode(keymap), xkb.xkb_keymap_max_keycode(keymap) + 1):
                for i in range(xkb.xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, ctypes.byref(syms))):
                    self.keys.setdefault(syms[i], (code - 8, level == 1))

    def modifiers_after(self, code: int, down: bool) -> tuple[int, int, int, int]:
        """The modifier masks (depressed, latched, locked) and the layout once
        key `code` (evdev) went down or up."""
        xkb = self._xkb
        xkb.xkb_state_update_key(self._state, code + 8, 1 if down else 0)
        return (xkb.xkb_state_serialize_mods(self._state, 1), xkb.xkb_state_serialize_mods(self._state, 2),
                xkb.xkb_state_serialize_mods(self._state, 4), xkb.xkb_state_serialize_layout(self._state, 1 << 7))

    def chord(self, combo: str) -> list[int]:
        """Evdev codes to press in order (and release in reverse) for a key
        named as xdotool names it: 'Tab', 'a', 'A', 'alt+Down', 'ctrl+shift+Tab'."""
        *mods, name = combo.split("+")
        codes = []
        for mod in mods:
            if mod.lower() not in MODIFIER_KEYS:
                raise HarnessError(f"{combo!r}: unknown modifier {mod!r} (one of {', '.join(MODIFIER_KEYS)})")
            codes.append(MODIFIER_KEYS[mod.lower()])
        if name.lower() in MODIFIER_KEYS:
            codes.append(MODIFIER_KEYS[name.lower()])
            return codes
        sym = self._xkb.xkb_keysym_from_name(name.encode(), 0) or self._xkb.xkb_keysym_from_name(name.encode(), 1)
        if not sym or sym not in self.keys:
            raise HarnessError(f"{combo!r}: no key of the US layout gives {name!r}")
        code, shifted = self.keys[sym]
        if shifted and KEY_SHIFT not in codes:
            codes.append(KEY_SHIFT)
        codes.append(code)
        return codes

    def chord_for_char(self, char: str) -> list[int]:
        named = {"\n": "Return", "\t": "Tab", " ": "space"}
        if char in named:
            return self.chord(named[char])
        sym = self._xkb.xkb_utf32_to_keysym(ord(char))
        if sym not in self.keys:
            raise HarnessError(f"no key of the US layout types {char!r}")
        code, shifted = self.keys[sym]
        return [KEY_SHIFT, code] if shifted else [code]


# ---------------------------------------------------------------------------
# The session's own Wayland connection: a keyboard and a pointer


def _string(text: str) -> bytes:
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def user_can(account: Account, test: str, path: Path) -> bool:
    """Whether `account` passes `test -r/-w/-x path`."""
    return subprocess.run(["test", test, str(path)], env={"PATH": PATH}, stdin=subprocess.DEVNULL,
                          timeout=15, **account.popen_options()).returncode == 0


class VirtualInput:
    """A virtual keyboard and a virtual pointer on a Wayland connection of
    the session's own, plugged in from `connect` until `close`. A thread
    reads (and drops) what the compositor sends, so that its buffer for
    this client never fills up."""

    KEYBOARD_MANAGER = "zwp_virtual_keyboard_manager_v1"
    POINTER_MANAGER = "zwlr_virtual_pointer_manager_v1"

    def __init__(self, socket_path: Path, keymap: Keymap):
        self.keymap = keymap
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(10)
        self._sock.connect(str(socket_path))
        self._sock.settimeout(None)
        self._next_id = 2  # 1 is wl_display
        self._cond = threading.Condition()
        self._done: set[int] = set()
        self._globals: dict[str, tuple[int, int]] = {}
        self._registry = 0
        self._problem: Optional[str] = None
        self._modifiers = (0, 0, 0, 0)
        self._reader = threading.Thread(target=self._read_events, name="wayland-input", daemon=True)
        self._reader.start()
        try:
            self._registry = self._next_id  # known before the compositor can answer
            self._send_new(1, 1)  # wl_display.get_registry
            self.roundtrip()
            missing = [name for name in ("wl_seat", self.KEYBOARD_MANAGER, self.POINTER_MANAGER) if name not in self._globals]
            if missing:
                raise HarnessError(f"the compositor offers no {', '.join(missing)}")
            seat = self._bind("wl_seat", 1)
            keyboards, pointers = self._bind(self.KEYBOARD_MANAGER, 1), self._bind(self.POINTER_MANAGER, 1)
            self.pointer = self._send_new(pointers, 0, struct.pack("<I", seat))  # create_virtual_pointer
            self.keyboard = self._send_new(keyboards, 0, struct.pack("<I", seat))  # create_virtual_keyboard
            text = keymap.text + b"\0"
            fd = os.memfd_create("tryout-keymap", os.MFD_CLOEXEC)
            try:
                os.write(fd, text)
                self._send(self.keyboard, 0, struct.pack("<II", 1, len(text)), fds=(fd,))  # keymap, XKB v1
            finally:
                os.close(fd)
            self.roundtrip()
        except BaseException:
            self.close()
            raise

    def _read_events(self) -> None:
        buf = b""
        try:
            while True:
                data = self._sock.recv(65536)
                if not data:
                    break
                buf += data
                while len(buf) >= 8:
                    obj, word = struct.unpack_from("<II", buf)
                    size, opcode = word >> 16, word & 0xFFFF
                    if size < 8 or len(buf) < size:
                        break
                    body, buf = buf[8:size], buf[size:]
                    with self._cond:
                        if obj == 1 and opcode == 0:  # wl_display.error
                            culprit, code = struct.unpack_from("<II", body)
                            self._problem = f"protocol error {code} on object {culprit}: {body[12:].rstrip(bytes(1)).decode(errors='replace')}"
                        elif obj == self._registry and opcode == 0:  # wl_registry.global
                            name, length = struct.unpack_from("<II", body)
                            interface = body[8:8 + length - 1].decode()
                            (version,) = struct.unpack_from("<I", body, 8 + (length + 3) // 4 * 4)
                            self._globals[interface] = (name, version)
                        elif opcode == 0 and obj != 1:
                            self._done.add(obj)  # wl_callback.done; other objects' events are of no use here
                        self._cond.notify_all()
        except OSError:
            pass
        with self._cond:
            self._problem = self._problem or "the compositor closed the connection"
            self._cond.notify_all()

    def _send(self, obj: int, opcode: int, body: bytes = b"", fds: Sequence[int] = ()) -> None:
        message = struct.pack("<II", obj, ((8 + len(body)) << 16) | opcode) + body
        try:
            if fds:
                self._sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))])
            else:
                self._sock.sendall(message)
        except OSError as e:
            raise HarnessError(f"the virtual input devices' connection: {e}") from None

    def _send_new(self, obj: int, opcode: int, body: bytes = b"") -> int:
        new_id = self._next_id
        self._next_id += 1
        self._send(obj, opcode, body + struct.pack("<I", new_id))
        return new_id

    def _bind(self, interface: str, version: int) -> int:
        name, offered = self._globals[interface]
        return self._send_new(self._registry, 0, struct.pack("<I", name) + _string(interface) + struct.pack("<I", min(version, offered)))

    def roundtrip(self, timeout: float = 10.0) -> None:
        """Returns once the compositor has handled every request sent so far."""
        callback = self._send_new(1, 0)  # wl_display.sync
        end = time.monotonic() + timeout
        with self._cond:
            while callback not in self._done:
                if self._problem:
                    raise HarnessError(f"virtual input devices: {self._problem}")
                left = end - time.monotonic()
                if left <= 0:
                    raise HarnessError(f"the compositor did not answer within {timeout:g} s")
                self._cond.wait(left)
            self._done.discard(callback)

    def keys(self, chords: Iterable[Sequence[int]], delay: float) -> None:
        """For each chord: its keys down in order, up in reverse, then a
        round trip and `delay` seconds."""
        for codes in chords:
            for state, order in ((1, list(codes)), (0, list(reversed(codes)))):
                for code in order:
                    now = int(time.monotonic() * 1000) & 0xFFFFFFFF
                    self._send(self.keyboard, 1, struct.pack("<III", now, code, state))  # key
                    modifiers = self.keymap.modifiers_after(code, state == 1)
                    if modifiers != self._modifiers:
                        self._send(self.keyboard, 2, struct.pack("<IIII", *modifiers))  # modifiers
                        self._modifiers = modifiers
            self.roundtrip()
            if delay:
                time.sleep(delay)

    def wheel(self, axis: int, discrete: int) -> None:
        """One wheel notch on `axis` (0 vertical, 1 horizontal), `discrete` +1
        (down or right) or -1, as a mouse wheel gives it: source wheel, axis
        value 15 with one discrete step, one frame."""
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self._send(self.pointer, 5, struct.pack("<I", 0))  # axis_source: wheel
        self._send(self.pointer, 7, struct.pack("<IIii", now, axis, 15 * 256 * discrete, discrete))  # axis_discrete
        self._send(self.pointer, 4)  # frame
        self.roundtrip()

    def close(self) -> None:
        with contextlib.suppress(OSError):
            self._sock.shutdown(socket.SHUT_RDWR)
        self._sock.close()
        self._reader.join(timeout=5)


# ---------------------------------------------------------------------------
# Windows and programs


@dataclasses.dataclass(frozen=True)
class WaylandWindow:
    """A window in sway's tree. `rect` is its content in logical layout
    coordinates (no border or title bar in this session)."""

    id: int  # sway's container id: `[con_id=ID]` in commands
    pid: Optional[int]
    app_id: Optional[str]
    title: Optional[str]
    shell: str  # "xdg_shell" or "xwayland"
    rect: Rect
    floating: bool
    focused: bool
    visible: bool

    @property
    def xwayland(self) -> bool:
        return self.shell == "xwayland"


def views(tree: Mapping) -> list[WaylandWindow]:
    """Every window in a get_tree answer."""
    found = []

    def walk(node: Mapping, floating: bool) -> None:
        if "shell" in node:
            outer, inner = node["rect"], node["window_rect"]
            rect = Rect(outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])
            found.append(WaylandWindow(node["id"], node.get("pid"), node.get("app_id"), node.get("name"), node["shell"], rect,
                                       floating, bool(node.get("focused")), bool(node.get("visible"))))
        for child in node.get("nodes", ()):
            walk(child, floating)
        for child in node.get("floating_nodes", ()):
            walk(child, True)

    walk(tree, False)
    return found


class WaylandApp(harness.App):
    """A program started by `WaylandSession.launch`: its process (run as the
    session's user, so its exit code is the program's own) and its output."""

    def window(self, title: Optional[str] = None, app_id: Optional[str] = None, timeout: float = 15.0) -> WaylandWindow:
        """This program's one window with this title and/or app_id."""
        return self.session.find_window(title=title, app_id=app_id, app=self, timeout=timeout)


# ---------------------------------------------------------------------------
# The session


def _xcursor_blank() -> bytes:
    """An Xcursor file with one fully transparent 1x1 image of nominal size 24."""
    image = struct.pack("<9I", 36, 0xFFFD0002, 24, 1, 1, 1, 0, 0, 0) + struct.pack("<I", 0)
    header = b"Xcur" + struct.pack("<III", 16, 0x10000, 1)
    toc = struct.pack("<III", 0xFFFD0002, 24, 16 + 12)
    return header + toc + image


class WaylandSession:
    """A private headless sway for one test, as a context manager: whatever
    it started is ended on exit, also on failure or at a deadline.

    work_dir: the tests' build folder (the session's folder is made in it);
    out_dir: where the compositor's log and each program's output go;
    scale: the output's scale at the start (the logical size stays 1920x1080);
    xwayland: whether sway also serves X clients (through Xwayland, started
    when the first one connects); its display is then x_display.
    """

    _count = 0

    def __init__(self, work_dir: os.PathLike | str, out_dir: Optional[os.PathLike | str] = None, scale: float = 1.0,
                 log: Callable[[str], None] = print, xwayland: bool = False):
        self.work_dir = Path(work_dir).resolve()
        self.out_dir = Path(out_dir).resolve() if out_dir else self.work_dir / "output"
        self.scale = float(scale)
        self.log = log
        self.slowdown = 1.0  # harness.App reads it
        self.account: Optional[Account] = None
        self.folder: Optional[Path] = None  # the user's side: runtime folder, home, caches
        self.runtime: Optional[Path] = None
        self.display: Optional[str] = None  # WAYLAND_DISPLAY; set while the compositor runs
        self.xwayland = xwayland
        self.x_display: Optional[str] = None  # DISPLAY of sway's Xwayland, when it has one
        self.ipc_socket: Optional[Path] = None
        self.apps: list[WaylandApp] = []
        self.input: Optional[VirtualInput] = None
        self._sway: Optional[subprocess.Popen] = None
        self._temporary_folder = False
        self._launch_count = 0
        self._copies: dict[Path, Path] = {}
        WaylandSession._count += 1
        self._number = WaylandSession._count

    # -- set-up and teardown ------------------------------------------------

    def __enter__(self) -> "WaylandSession":
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def start(self) -> None:
        missing = [f"{tool} (Debian package {pkg})" for tool, pkg in (("sway", "sway"), ("swaymsg", "sway"), ("grim", "grim"))
                   if not shutil.which(tool, path=PATH)]
        if missing:
            raise HarnessError("missing tools for the Wayland tests: " + ", ".join(missing))
        keymap = Keymap()
        self.account = test_account()
        self.out_dir.mkdir(parents=True, exist_ok=True)
        self._make_folder()
        started = time.monotonic()
        self._start_sway()
        self.input = VirtualInput(self.runtime / self.display, keymap)
        self._wait_seat()
        if self.xwayland:
            self.x_display = self._sway_x_display()
        self.log(f"sway on {self.display} as {self.account.name}, {OUTPUT} {self._mode_text(self.scale)} at scale "
                 f"{self.scale:g}{f', X clients on {self.x_display}' if self.x_display else ''}; "
                 f"ready after {time.monotonic() - started:.1f} s")

    def stop(self) -> None:
        # A deadline or SIGTERM during teardown waits until everything is down.
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM, signal.SIGTERM})
        try:
            self.kill_apps()
            if self.input is not None:
                self.input.close()
                self.input = None
            if self._sway is not None:
                self._sway.terminate()
                try:
                    self._sway.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self._sway.kill()
                    self._sway.wait(timeout=5)
                self._sway = None
            self.display = self.x_display = None
            if self.folder is not None:
                if self.runtime is not None:
                    shutil.rmtree(self.runtime, ignore_errors=True)
                    self.runtime = None
                if self._temporary_folder:
                    shutil.rmtree(self.folder, ignore_errors=True)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, blocked)

    def _user_can(self, test: str, path: Path) -> bool:
        return user_can(self.account, test, path)

    def _own(self, path: Path) -> None:
        if os.geteuid() != self.account.uid:
            os.chown(path, self.account.uid, self.account.gid)

    def _make_folder(self) -> None:
        """The session's folder, owned by its user: in the work folder when
        that user can reach it, else a temporary folder (removed at stop)."""
        self.work_dir.mkdir(parents=True, exist_ok=True)
        if self._user_can("-x", self.work_dir):
            self.folder = self.work_dir / "wayland-session" / self.out_dir.name
            self._kill_leftover()
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder.mkdir(parents=True)
            self.folder.parent.chmod(0o755)
        else:
            self.folder = Path(tempfile.mkdtemp(prefix="tryout-wayland-"))
            self._temporary_folder = True
            self.log(f"{self.account.name} cannot reach {self.work_dir}; the session's folder is {self.folder}")
        self.folder.chmod(0o755)
        self._own(self.folder)
        for name in ("home", "cache", "config", "data", "programs"):
            (self.folder / name).mkdir()
            self._own(self.folder / name)
        # Sockets go in the runtime folder (sway's IPC socket is named
        # sway-ipc.<uid>.<pid>.sock), and a socket's path must fit in
        # sun_path's 108 bytes: under a deep work folder it would not, so the
        # runtime folder is always a short one of its own.
        self.runtime = Path(tempfile.mkdtemp(prefix="tryout-wl-", dir="/tmp"))
        self.runtime.chmod(0o700)
        self._own(self.runtime)
        theme = self.folder / "icons" / CURSOR_THEME / "cursors"
        theme.mkdir(parents=True)
        (theme.parent / "index.theme").write_text(f"[Icon Theme]\nName={CURSOR_THEME}\n")
        blank = _xcursor_blank()
        for name in CURSOR_NAMES:
            (theme / name).write_bytes(blank)
        # Programs run from here unless the user can reach out_dir.
        self.runs_dir = self.out_dir / "runs" if self._user_can("-x", self.out_dir) else self.folder / "runs"

    def _kill_leftover(self) -> None:
        """A run killed from outside may leave its compositor (its children
        die with the harness, the compositor too unless it was stopped)."""
        with contextlib.suppress(OSError, ValueError):
            pid = int((self.folder / "sway.pid").read_text())
            if str(self.folder / "sway.config").encode() in Path(f"/proc/{pid}/cmdline").read_bytes():
                os.kill(pid, signal.SIGKILL)

    def _mode_text(self, scale: float) -> str:
        return f"{round(LOGICAL_SIZE[0] * scale)}x{round(LOGICAL_SIZE[1] * scale)}"

    def base_env(self) -> dict[str, str]:
        """What every child of the session gets, and nothing else."""
        return {"HOME": str(self.folder / "home"), "XDG_RUNTIME_DIR": str(self.runtime), "PATH": PATH, "LANG": "C.UTF-8",
                "XDG_CACHE_HOME": str(self.folder / "cache"), "XDG_CONFIG_HOME": str(self.folder / "config"),
                "XDG_DATA_HOME": str(self.folder / "data"), "XCURSOR_PATH": str(self.folder / "icons"),
                "XCURSOR_THEME": CURSOR_THEME, "XCURSOR_SIZE": "24", "LSAN_OPTIONS": LSAN_OPTIONS}

    def client_env(self) -> dict[str, str]:
        """The environment of a Wayland client of this session."""
        if not self.display:
            raise HarnessError("the compositor is not running")
        return {**self.base_env(), "WAYLAND_DISPLAY": self.display}

    def tool_env(self) -> dict[str, str]:
        return {**self.client_env(), "SWAYSOCK": str(self.ipc_socket)}

    def _start_sway(self) -> None:
        config = self.folder / "sway.config"
        config.write_text(
            "# A headless output of 1920x1080 logical pixels for the end-to-end tests.\n"
            f"output {OUTPUT} resolution {self._mode_text(self.scale)} position 0 0 scale {self.scale:g}\n"
            f"xwayland {'enable' if self.xwayland else 'disable'}\n"
            "# No title bar, no border: a window's rect in the tree is its content.\n"
            "default_border none\n"
            "default_floating_border none\n"
            "# Windows keep the size they ask for.\n"
            'for_window [shell=".*"] floating enable\n'
            "focus_follows_mouse no\n"
            "mouse_warping none\n"
            f"seat * xcursor_theme {CURSOR_THEME} 24\n")
        config.chmod(0o644)
        env = {**self.base_env(), "WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": "1", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self._sway_log = self.out_dir / f"sway-{self._number}.log"
        with open(self._sway_log, "wb") as log:
            self._sway = subprocess.Popen(["sway", "--config", str(config)], env=env, cwd=str(self.folder),
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                          start_new_session=True, preexec_fn=harness._die_with_parent,
                                          **self.account.popen_options())
        (self.folder / "sway.pid").write_text(str(self._sway.pid))
        end = time.monotonic() + 30
        while True:
            if self._sway.poll() is not None:
                raise HarnessError(f"sway ended at start-up with exit code {self._sway.returncode}: {self._log_tail()}")
            sockets = [p for p in self.runtime.iterdir() if p.is_socket()]
            wayland = [p for p in sockets if p.name.startswith("wayland-")]
            ipc = [p for p in sockets if p.name.startswith("sway-ipc.")]
            if wayland and ipc:
                self.display, self.ipc_socket = wayland[0].name, ipc[0]
                break
            if time.monotonic() > end:
                raise HarnessError(f"sway made no sockets in {self.runtime} within 30 s: {self._log_tail()}")
            time.sleep(0.05)
        self.wait_until(self._output_is(self.scale), timeout=20, what=f"{OUTPUT} at scale {self.scale:g}")

    def _sway_x_display(self) -> str:
        """The X display that sway gives its children: its Xwayland's, whose
        number sway chose among the free ones."""
        answer, script = self.folder / "x-display", self.folder / "x-display.sh"
        script.write_text(f'printf "%s\\n" "$DISPLAY" > {answer}.part && mv {answer}.part {answer}\n')
        script.chmod(0o644)
        self.command(f"exec sh {script}")
        found = self.wait_until(lambda: answer.is_file() and answer.read_text().strip(), timeout=10,
                                what="sway's X display")
        if not found.startswith(":"):
            raise HarnessError(f"sway's X display is {found!r}")
        return found

    def _log_tail(self) -> str:
        with contextlib.suppress(OSError):
            return " | ".join(self._sway_log.read_text(errors="replace").strip().splitlines()[-8:])
        return "(no log)"

    def _output_is(self, scale: float) -> Callable[[], bool]:
        def check() -> bool:
            outputs = [o for o in self._ipc(["-t", "get_outputs"], check=False) or () if o.get("name") == OUTPUT]
            if not outputs or not outputs[0].get("active"):
                return False
            o = outputs[0]
            mode = o.get("current_mode", {})
            return (math.isclose(o.get("scale", 0), scale) and (o["rect"]["width"], o["rect"]["height"]) == LOGICAL_SIZE
                    and f"{mode.get('width')}x{mode.get('height')}" == self._mode_text(scale))
        return check

    def _wait_seat(self) -> None:
        def both() -> bool:
            seats = self._ipc(["-t", "get_seats"])
            return bool(seats) and seats[0].get("capabilities", 0) & 3 == 3
        self.wait_until(both, timeout=10, what="the seat to have a pointer and a keyboard")

    # -- commands -------------------------------------------------------------

    def _run(self, cmd: Sequence[str], timeout: float = 30, check: bool = True) -> subprocess.CompletedProcess:
        """Runs a tool to its end as the session's user, with the tools'
        environment; its output through files."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                proc = subprocess.run(list(cmd), env=self.tool_env(), cwd=str(self.folder), stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=err, timeout=timeout, **self.account.popen_options())
            except subprocess.TimeoutExpired:
                raise HarnessError(f"{' '.join(cmd)}: no answer within {timeout:g} s") from None
            except OSError as e:
                raise HarnessError(f"{cmd[0]}: {e}") from None
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(cmd)} failed with exit code {done.returncode}: "
                               f"{(done.stderr or done.stdout).decode(errors='replace').strip()}")
        return done

    def _ipc(self, args: Sequence[str], check: bool = True):
        done = self._run(["swaymsg", "--raw", *args], check=check)
        if done.returncode != 0:
            return None
        return json.loads(done.stdout)

    def command(self, text: str) -> None:
        """Runs a sway command (as swaymsg would); fails unless sway says it succeeded."""
        answers = self._ipc([text])
        failed = [a.get("error", "failed") for a in answers if not a.get("success")]
        if failed:
            raise HarnessError(f"sway command {text!r}: {'; '.join(failed)}")

    @staticmethod
    def wait_until(condition: Callable[[], object], timeout: float = 10.0, interval: float = 0.05, what: str = "condition"):
        """Polls `condition` until it returns something true and returns that.
        Raises CheckFailed after `timeout` seconds."""
        return harness.Session.wait_until(condition, timeout=timeout, interval=interval, what=what)

    # -- output ---------------------------------------------------------------

    def outputs(self) -> list[dict]:
        """sway's get_outputs answer."""
        return self._ipc(["-t", "get_outputs"])

    def set_scale(self, scale: float) -> None:
        """Sets the output's scale now, keeping its logical size 1920x1080
        (the mode becomes 1920*scale x 1080*scale); returns once sway reports
        it. Windows get the new scale from the compositor as on a real desktop."""
        self.command(f"output {OUTPUT} resolution {self._mode_text(scale)} scale {scale:g}")
        self.wait_until(self._output_is(scale), timeout=10, what=f"{OUTPUT} at scale {scale:g}")
        self.scale = float(scale)

    def screenshot(self, rect: Optional[Rect] = None) -> Image:
        """The output in device pixels (1920x1080 at scale 1, 3840x2160 at
        scale 2), or the area of it that `rect` (logical pixels) covers on
        the output. The image's origin is where it starts, in device pixels."""
        cmd = ["grim", "-t", "ppm"]
        if rect is not None:
            rect = rect.intersect(Rect(0, 0, *LOGICAL_SIZE))
            if rect.w == 0 or rect.h == 0:
                raise HarnessError("the region lies outside the output")
            cmd += ["-g", f"{rect.x},{rect.y} {rect.w}x{rect.h}"]
        done = self._run([*cmd, "-"], timeout=60)
        origin = (0, 0) if rect is None else (round(rect.x * self.scale), round(rect.y * self.scale))
        try:
            img = Image.from_ppm(done.stdout, origin=origin)
        except (ValueError, IndexError, struct.error) as e:
            raise HarnessError(f"grim gave no image ({e}): {done.stderr.decode(errors='replace').strip()}") from None
        if rect is None and f"{img.width}x{img.height}" != self._mode_text(self.scale):
            raise HarnessError(f"grim gave {img.width}x{img.height} for a {self._mode_text(self.scale)} output")
        return img

    # -- windows --------------------------------------------------------------

    def tree(self) -> dict:
        """sway's get_tree answer."""
        return self._ipc(["-t", "get_tree"])

    def windows(self) -> list[WaylandWindow]:
        return views(self.tree())

    def window_by_id(self, con_id: int) -> Optional[WaylandWindow]:
        """The window with this container id as it is now, or None once it is gone."""
        return next((w for w in self.windows() if w.id == con_id), None)

    def find_window(self, title: Optional[str] = None, app_id: Optional[str] = None, app: Optional[harness.App] = None,
                    timeout: float = 15.0) -> WaylandWindow:
        """Polls until exactly one window has this title and/or app_id (and
        belongs to `app`'s process, if given) and a size; returns it."""
        found: list[WaylandWindow] = []
        wanted = " and ".join(f"{k} {v!r}" for k, v in (("title", title), ("app_id", app_id)) if v is not None) or "any title"

        def one() -> bool:
            found[:] = [w for w in self.windows() if (title is None or w.title == title) and (app_id is None or w.app_id == app_id)
                        and (app is None or w.pid == app.pid) and w.rect.w > 0 and w.rect.h > 0]
            if app is not None and not found and not app.running():
                raise CheckFailed(f"{app.exe.name} ended (exit code {app.popen.returncode}) before showing a window with {wanted}")
            return len(found) == 1

        try:
            self.wait_until(one, timeout=timeout, interval=0.1, what=f"a window with {wanted}")
        except CheckFailed as e:
            if len(found) > 1:
                raise CheckFailed(f"{len(found)} windows with {wanted}: {found}") from None
            raise CheckFailed(f"{e}; the windows: {self.windows()}") from None
        return found[0]

    def wait_window_gone(self, window: WaylandWindow, timeout: float = 10.0) -> None:
        self.wait_until(lambda: self.window_by_id(window.id) is None, timeout=timeout, interval=0.1,
                        what=f"window {window.id} ({window.title!r}) to go away")

    def focus_window(self, window: WaylandWindow) -> None:
        """Gives the window the keyboard focus, as a click on it would."""
        self.command(f"[con_id={window.id}] focus")
        self.wait_until(lambda: (w := self.window_by_id(window.id)) is not None and w.focused, timeout=5,
                        what=f"window {window.id} to have the focus")

    def move_window(self, window: WaylandWindow, x: int, y: int) -> WaylandWindow:
        """Moves the window's top-left corner to layout (x, y); returns it where it went."""
        self.command(f"[con_id={window.id}] move absolute position {x} {y}")
        return self.wait_until(lambda: (w := self.window_by_id(window.id)) is not None and w.rect.origin == (x, y) and w,
                               timeout=5, what=f"window {window.id} at ({x}, {y})")

    def close_window(self, window: WaylandWindow) -> None:
        """Asks the window to close, as a desktop's close button does (xdg_toplevel.close)."""
        self.command(f"[con_id={window.id}] kill")

    # -- input ----------------------------------------------------------------

    def pointer_move(self, x: float, y: float) -> None:
        """Moves the pointer to logical pixel (x, y) of the layout: for whole
        numbers to the middle of that pixel (a client sees x + 0.5, so that
        flooring gives the pixel; sway divides the position by the layout's
        size in single precision, and an exact edge can come out a hair to
        the left or above), for fractions exactly there."""
        if isinstance(x, int):
            x += 0.5
        if isinstance(y, int):
            y += 0.5
        self.command(f"seat - cursor set {x!r} {y!r}")

    def press(self, button: int = 1) -> None:
        """Button down (1 left, 2 middle, 3 right) where the pointer is."""
        self.command(f"seat - cursor press button{button}")

    def release(self, button: int = 1) -> None:
        self.command(f"seat - cursor release button{button}")

    def click(self, x: float, y: float, button: int = 1) -> None:
        """Moves the pointer to layout (x, y) (see pointer_move) and clicks."""
        self.pointer_move(x, y)
        self.press(button)
        self.release(button)

    def wheel(self, x: float, y: float, notches: int, horizontal: bool = False) -> None:
        """Turns the wheel at layout (x, y): positive notches down (or right),
        negative up (or left), one axis event of 15 (discrete 1) each, from
        the session's virtual pointer (sway's own `cursor press button4..7`
        gives clients no axis event from sway 1.10 on)."""
        self.pointer_move(x, y)
        for _ in range(abs(notches)):
            self.input.wheel(1 if horizontal else 0, 1 if notches > 0 else -1)

    def park_pointer(self) -> None:
        """Moves the pointer to the output's bottom-right corner, away from windows."""
        self.pointer_move(LOGICAL_SIZE[0] - 1, LOGICAL_SIZE[1] - 1)

    def key(self, *keys: str, delay_ms: int = 30) -> None:
        """Presses keys in order for the focused window, xdotool names:
        'Escape', 'Tab', 'shift+Tab', 'space', 'Return', 'alt+Down', 'alt+F4', 'a', 'A'."""
        self._keyboard().keys([self.input.keymap.chord(k) for k in keys], delay_ms / 1000)

    def type_text(self, text: str, delay_ms: int = 30) -> None:
        """Types text (characters of the US layout) for the focused window."""
        self._keyboard().keys([self.input.keymap.chord_for_char(c) for c in text], delay_ms / 1000)

    def _keyboard(self) -> VirtualInput:
        if self.input is None:
            raise HarnessError("the compositor is not running")
        return self.input

    # -- programs -------------------------------------------------------------

    def launch(self, program: os.PathLike | str, args: Sequence[str] = (), env_extra: Optional[Mapping[str, Optional[str]]] = None,
               cwd: Optional[os.PathLike | str] = None) -> WaylandApp:
        """Starts a Wayland client as the session's user and returns at once.
        It runs in a folder of its own under runs/ (also its cwd unless `cwd`
        is given), with a private XDG_DATA_HOME there; `env_extra` adds to its
        environment (a value of None removes that variable). A program the
        user cannot read is first copied, with a StartUp folder beside it,
        into the session's folder."""
        exe = Path(program) if os.sep in str(program) else Path(shutil.which(str(program), path=PATH) or program)
        exe = exe.resolve()
        if not exe.is_file():
            raise HarnessError(f"no such program: {exe}")
        exe = self._reachable(exe)
        self._launch_count += 1
        run_dir = self.runs_dir / f"{self._number}-{self._launch_count:02d}-{exe.name}"  # session, then program
        shutil.rmtree(run_dir, ignore_errors=True)
        run_dir.mkdir(parents=True)
        self._own(run_dir)
        env = self.client_env()
        env["XDG_DATA_HOME"] = str(run_dir / "data")
        for name, value in (env_extra or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        log_path = run_dir / "output.log"
        with open(log_path, "wb") as log:
            popen = subprocess.Popen([str(exe), *args], cwd=str(cwd or run_dir), env=env, stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=harness._die_with_parent,
                                     **self.account.popen_options())
        app = WaylandApp(self, popen, exe, log_path)
        self.apps.append(app)
        return app

    def _reachable(self, exe: Path) -> Path:
        """`exe` itself when the user can run it; else a copy (with its
        StartUp folder) in the session's folder, made once."""
        if exe in self._copies or self._user_can("-x", exe):
            return self._copies.get(exe, exe)
        target = self.folder / "programs" / f"{len(self._copies) + 1:02d}"
        target.mkdir()
        shutil.copy2(exe, target / exe.name)
        (target / exe.name).chmod(0o755)
        if (exe.parent / "StartUp").is_dir():
            shutil.copytree(exe.parent / "StartUp", target / "StartUp")
        for path in [target, *target.rglob("*")]:
            path.chmod(path.stat().st_mode | 0o444 | (0o111 if path.is_dir() else 0))
        self.log(f"{self.account.name} cannot run {exe}; running a copy in {target}")
        self._copies[exe] = target / exe.name
        return self._copies[exe]

    def kill_apps(self) -> None:
        """Kills every program this session started that still runs."""
        for app in self.apps:
            app.kill()

    def kill_compositor(self) -> None:
        """Kills sway at once (SIGKILL), as a crash would; its clients lose
        their connection. The session can then only be stopped."""
        if self._sway is None:
            raise HarnessError("the compositor is not running")
        self._sway.kill()
        self._sway.wait(timeout=10)
        self._sway = None
        if self.input is not None:
            self.input.close()
            self.input = None
        self.display = None


# ---------------------------------------------------------------------------
# Running a test script


def run_wayland(description: str, bodies, extra_args: Callable = None, program: bool = True,
                session_class: type = None, compositor: tuple[str, str] = ("sway", "sway")) -> None:
    """Parses --work-dir, --program (unless `program` is False), --deadline
    (and what `extra_args(parser)` adds), runs each `body(run, session, args)`
    of `bodies` (a list of (body, WaylandSession keyword arguments)) in a
    session of its own, prints "N passed, N failed" and exits 0 when every
    case passed, 1 when one failed or the session could not start, and 77
    (a skip for CTest) when the compositor is not installed. `session_class` is
    the session class (WaylandSession unless given); `compositor` its
    program and Debian package."""
    import argparse

    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--program", required=program)
    parser.add_argument("--deadline", type=float, default=None)
    if extra_args is not None:
        extra_args(parser)
    args = parser.parse_args()
    if not shutil.which(compositor[0], path=PATH):
        print(f"skipped: {compositor[0]} is not installed (Debian package {compositor[1]})", flush=True)
        sys.exit(harness.SKIP_EXIT_CODE)
    harness.isolate_environment(Path(args.work_dir) / "runtime" / Path(sys.argv[0]).stem)
    out_dir = Path(args.work_dir).resolve() / "output" / Path(sys.argv[0]).stem
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = harness.TestRun(args, out_dir)

    def sessions() -> None:
        for body, options in bodies:
            with (session_class or WaylandSession)(args.work_dir, out_dir, **options) as session:
                run.session = session
                body(run, session, args)

    sys.exit(harness.run_guarded(run, out_dir, args.deadline, sessions))
