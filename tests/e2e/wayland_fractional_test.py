"""Fractional scaling end to end: the native program as a Wayland client of a
private headless KWin (its virtual output) at scale 1.25, 1.5 and 1.75, the
scales that sway and weston here do not offer through wp_fractional_scale_v1.

What the program did is read from its own protocol log (WAYLAND_DEBUG=1),
which is exact: the preferred scale it was sent (scale * 120), and what it
last committed on its window's surface: a buffer of round(640 * s) x
round(480 * s) device pixels, buffer scale 1, a viewport destination of
640x480. KWin's own capture of the window (org.kde.KWin.ScreenShot2, at its
native resolution) must have the same size; it is saved as a PNG. The window
is then closed as a desktop closes it (a KWin script calls closeWindow) and
the program must end with exit code 0.

KWin runs as the harness's unprivileged user (wayland_session.test_account)
with a private runtime folder and a private session bus, and an environment
built from scratch. Its binary carries a file capability (cap_sys_resource);
where the bounding set lacks it the kernel refuses to run it, so a copy
without the capability is run instead.

    wayland_fractional_test.py --work-dir DIR --program tryout [--deadline SEC]

Exit code 77 (a skip) only when kwin_wayland is not installed.
"""

from __future__ import annotations

import json
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, HarnessError, Image  # noqa: E402
from wayland_session import PATH, WaylandSession, run_wayland, test_account  # noqa: E402

CLIENT = (640, 480)
SOCKET = "wayland-tryout"

# Run as the session's user: KWin's session bus takes no other user.
CAPTURE = r"""
import json, os, sys, dbus
bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
shots = bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
r, w = os.pipe()
meta = shots.CaptureActiveWindow({"native-resolution": True}, dbus.types.UnixFd(w),
                                 dbus_interface="org.kde.KWin.ScreenShot2")
os.close(w)
data = b"".join(iter(lambda: os.read(r, 1 << 20), b""))
head = {k: int(meta[k]) for k in ("width", "height", "stride", "format")}
sys.stdout.buffer.write(json.dumps(head).encode() + b"\n" + data)
"""
ARGB32_FORMATS = (4, 5, 6)  # QImage RGB32, ARGB32, ARGB32_Premultiplied: B, G, R, A in memory


class KWinSession(WaylandSession):
    """A private headless KWin (--virtual, one output given as 1920x1080,
    at `scale`) on a private session bus. Reuses WaylandSession's
    folder, environments and `launch`; has no input devices."""

    def start(self) -> None:
        for tool, pkg in (("kwin_wayland", "kwin-wayland"), ("dbus-daemon", "dbus"), ("dbus-send", "dbus")):
            if not shutil.which(tool, path=PATH):
                raise HarnessError(f"{tool} not found (Debian package {pkg})")
        self.account = test_account()
        self.out_dir.mkdir(parents=True, exist_ok=True)
        self._make_folder()
        started = time.monotonic()
        self.bus_address = f"unix:path={self.runtime / 'bus'}"
        self._bus = self._spawn(["dbus-daemon", "--session", f"--address={self.bus_address}", "--nofork", "--nopidfile"],
                                self.base_env(), "dbus")
        self._wait_for(lambda: (self.runtime / "bus").is_socket(), self._bus, "the session bus")
        kwin = ["--virtual", "--width", "1920", "--height", "1080", "--scale", f"{self.scale:g}", "--socket", SOCKET,
                "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"]
        env = {**self.base_env(), "DBUS_SESSION_BUS_ADDRESS": self.bus_address, "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"}
        try:
            self._sway = self._spawn([shutil.which("kwin_wayland", path=PATH), *kwin], env, "kwin")  # stopped by WaylandSession
        except PermissionError:
            copy = self.folder / "kwin_wayland"
            shutil.copyfile(shutil.which("kwin_wayland", path=PATH), copy)  # the file only: no capability
            copy.chmod(0o755)
            self._sway = self._spawn([str(copy), *kwin], env, "kwin")
        self._wait_for(lambda: (self.runtime / SOCKET).is_socket() and self._bus_has("org.kde.KWin"), self._sway, "KWin")
        self.display = SOCKET
        self.log(f"KWin on {SOCKET} as {self.account.name}, scale {self.scale:g}; ready after {time.monotonic() - started:.1f} s")

    def stop(self) -> None:
        super().stop()
        bus, self._bus = getattr(self, "_bus", None), None
        if bus is not None:
            bus.kill()
            bus.wait(timeout=10)

    def _spawn(self, cmd: list[str], env: dict, name: str) -> subprocess.Popen:
        with open(self.out_dir / f"{name}-{self._number}.log", "wb") as log:  # the tail is shown if it fails
            proc = subprocess.Popen(cmd, env=env, cwd=str(self.folder), stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=harness._die_with_parent, **self.account.popen_options())
        proc.stdout_log = log.name
        return proc

    def _wait_for(self, condition, proc: subprocess.Popen, what: str, timeout: float = 30) -> None:
        end = time.monotonic() + timeout
        while not condition():
            if proc.poll() is not None:
                tail = " | ".join(Path(proc.stdout_log).read_text(errors="replace").splitlines()[-6:])
                raise HarnessError(f"{what}: {proc.args[0]} ended with exit code {proc.returncode}: {tail}")
            if time.monotonic() > end:
                raise HarnessError(f"{what} not ready within {timeout:g} s")
            time.sleep(0.1)

    def _bus_has(self, name: str) -> bool:
        done = self._run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], check=False)
        return b"boolean true" in done.stdout

    def tool_env(self) -> dict[str, str]:
        return {**self.base_env(), "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def screenshot(self, rect=None) -> Image:
        """KWin's capture of the active window, in device pixels."""
        done = self._run([sys.executable, "-c", CAPTURE], timeout=60)
        head, _, data = done.stdout.partition(b"\n")
        meta = json.loads(head)
        w, h, stride = meta["width"], meta["height"], meta["stride"]
        if meta["format"] not in ARGB32_FORMATS or len(data) != stride * h:
            raise HarnessError(f"KWin's capture: {meta} with {len(data)} bytes")
        pixels = b"".join(data[y * stride:y * stride + w * 4] for y in range(h))
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
        return Image(w, h, bytes(rgb))

    def close_all(self, pid: int) -> None:
        """Closes the windows of process `pid` as a desktop's close button does."""
        script = self.folder / f"close-{pid}.js"
        script.write_text(f"for (const w of workspace.clientList()) if (w.pid === {pid}) w.closeWindow();\n")
        script.chmod(0o644)
        call = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting"]
        self._run([*call, "org.kde.kwin.Scripting.loadScript", f"string:{script}", f"string:close-{pid}"])
        self._run([*call, "org.kde.kwin.Scripting.start"])


def committed_state(log: str) -> dict:
    """From a client's WAYLAND_DEBUG log: the last preferred scale of the
    first surface that asked for one, and what was committed last on that
    surface (buffer size, buffer scale, viewport destination). Objects are
    interface@id in the log of libwayland 1.21 (Debian 12), interface#id in
    that of 1.23 (Debian 13)."""
    first = re.search(r"get_fractional_scale\(new id wp_fractional_scale_v1[@#](\d+), wl_surface[@#](\d+)\)", log)
    if not first:
        return {}
    fraction, surface = first.groups()
    viewport = re.search(rf"get_viewport\(new id wp_viewport[@#](\d+), wl_surface[@#]{surface}\)", log)
    viewport = viewport.group(1) if viewport else "none"
    buffers: dict[str, tuple[int, int]] = {}
    pending: dict = {}
    state: dict = {"preferred_scale": None, "commits": 0}
    patterns = [
        (r"create_buffer\(new id wl_buffer[@#](\d+), -?\d+, (\d+), (\d+),", lambda m: buffers.__setitem__(m[1], (int(m[2]), int(m[3])))),
        (rf"wp_fractional_scale_v1[@#]{fraction}\.preferred_scale\((\d+)\)", lambda m: state.__setitem__("preferred_scale", int(m[1]))),
        (rf"wl_surface[@#]{surface}\.attach\(wl_buffer[@#](\d+),", lambda m: pending.__setitem__("buffer", buffers.get(m[1]))),
        (rf"wl_surface[@#]{surface}\.set_buffer_scale\((\d+)\)", lambda m: pending.__setitem__("buffer_scale", int(m[1]))),
        (rf"wp_viewport[@#]{viewport}\.set_destination\((-?\d+), (-?\d+)\)",
         lambda m: pending.__setitem__("destination", (int(m[1]), int(m[2])))),
        (rf"wl_surface[@#]{surface}\.commit\(\)", lambda m: (state.update(pending), state.__setitem__("commits", state["commits"] + 1))),
    ]
    compiled = [(re.compile(p), f) for p, f in patterns]
    for line in log.splitlines():
        for pattern, act in compiled:
            if m := pattern.search(line):
                act(m)
                break
    return state


def fractional(run: harness.TestRun, s: KWinSession, args) -> None:
    scale = s.scale
    expected = {"preferred_scale": round(scale * 120), "buffer": (round(CLIENT[0] * scale), round(CLIENT[1] * scale)),
                "buffer_scale": 1, "destination": CLIENT}
    app = s.launch(args.program, env_extra={"WAYLAND_DEBUG": "1", "TRYOUT_BACKEND": "wayland"})
    # The compositor must give its output the scale asked for: KWin 6's
    # --scale is for its windowed mode only, and its virtual output stays
    # at 1. Then nothing here can be checked, and the run says so.
    try:
        s.wait_until(lambda: committed_state(app.output()).get("preferred_scale") is not None, timeout=20, interval=0.2,
                     what="the compositor's preferred scale for the window")
    except CheckFailed:
        pass  # the case below says what was seen
    offered = committed_state(app.output()).get("preferred_scale")
    if offered == 120 and scale != 1:
        app.kill()
        raise harness.SkipRun(f"the compositor gives its virtual output no scale of its own (asked {scale:g}, the "
                              "window's preferred scale is 1): no fractional scale to check")
    with run.case(f"Form1 at scale {scale:g}: a {expected['buffer'][0]}x{expected['buffer'][1]} buffer"):
        seen: list[dict] = [{}]

        def drawn() -> bool:
            if not app.running():
                raise CheckFailed(f"the program ended (exit code {app.popen.returncode}): {app.output()[-600:]}")
            seen[0] = committed_state(app.output())
            return all(seen[0].get(k) == v for k, v in expected.items())

        try:
            s.wait_until(drawn, timeout=20, interval=0.2, what="the window's buffer at the preferred scale")
        except CheckFailed:
            raise CheckFailed(f"expected {expected}; the program's last committed state: {seen[0]}") from None
        print(f"  committed: {seen[0]}", flush=True)
        shots = [s.screenshot()]
        if (shots[0].width, shots[0].height) != expected["buffer"]:  # KWin may not have shown the last commit yet
            time.sleep(1)
            shots.append(s.screenshot())
        shot = shots[-1]
        run.expect_eq((shot.width, shot.height), expected["buffer"], "KWin's capture of the window", shot)
        print(f"  KWin's capture: {run.save_image(shot, f'form1-scale-{scale:g}')}", flush=True)
        run.check(len(shot.colours()) > 1, "the capture is of one colour: nothing drawn", shot)
        s.close_all(app.pid)
        run.expect_eq(app.wait(), 0, "exit code after the window was closed")


if __name__ == "__main__":
    run_wayland(__doc__, [(fractional, {"scale": sc}) for sc in (1.25, 1.5, 1.75)], session_class=KWinSession,
                compositor=("kwin_wayland", "kwin-wayland"))
