"""The native program `tryout` to a screen reader on Linux: its accessibility
model on the accessibility bus (AT-SPI2), read by a real client (pyatspi) in a
private D-Bus session with the accessibility bus launcher, Xvfb and openbox.

The client finds the application, walks the tree (roles, names, states,
extents at Xft.dpi 96 and 192 against the X window's geometry), presses
Button1 through its action (the drop-down then opens with seven rows of 18
units), chooses "456" through the drop-down list's selection (the combo box
then shows it), records the focus events while Tab moves the focus from the
combo box to the button and the list box, and the window's deactivation and
activation, and asks for an element that does
not exist (an error, and the program answers on). With a copy of the form
whose Button1 appends a row and removes the first, it records the list's
children-changed events. The accessibility bus going away leaves the program
running without it.

    x11_atspi_test.py --work-dir DIR --program build/host/app/tryout
        --rows-changing build/host/tests/rows_changing [--deadline SEC]

Without the tools (dbus-run-session, at-spi-bus-launcher, Xvfb, openbox,
Debian's python3 with pyatspi) it says what is missing and ends with code 77
(skipped).
"""

from __future__ import annotations

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import HarnessError, Rect, unit_rect  # noqa: E402
from soak_test import rss_anon_kb  # noqa: E402
from tools.dbus_burst import Burst  # noqa: E402
from x11_native_test import BUTTON, COMBO, NativeSession  # noqa: E402

SKIPPED = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
DEBIAN_PYTHON = "/usr/bin/python3"
INSIDE = "TRYOUT_ATSPI_SESSION"
LIST_BOX = (104, 206, 200, 200)
ROWS = ["123", "234", "345", "456", "567", "789", "890"]


def missing_tools() -> list[str]:
    missing = [tool for tool in ("dbus-run-session", "busctl", "Xvfb", "openbox", "xdotool", "xwininfo", "xrdb")
               if shutil.which(tool) is None]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(f"{BUS_LAUNCHER} (at-spi2-core)")
    if not os.access(DEBIAN_PYTHON, os.X_OK) or subprocess.run(
            [DEBIAN_PYTHON, "-c", "import pyatspi"], capture_output=True, timeout=60).returncode != 0:
        missing.append(f"pyatspi for {DEBIAN_PYTHON} (python3-pyatspi)")
    return missing


def rect_of(extents) -> Rect:
    return Rect(extents.x, extents.y, extents.width, extents.height)


class Client:
    """pyatspi in this process, with the events it has been told of."""

    def __init__(self) -> None:
        import pyatspi
        from gi.repository import GLib

        self.at = pyatspi
        self.context = GLib.MainContext.default()
        self.events: list[tuple[str, str, str, int]] = []
        # children-changed: (type, the container's name, index, the child's name)
        self.children: list[tuple[str, str, int, str | None]] = []
        for kind in ("focus:", "object:state-changed:focused", "object:state-changed:expanded",
                     "object:selection-changed", "object:property-change:accessible-name", "window:activate",
                     "window:deactivate", "object:children-changed"):
            pyatspi.Registry.registerEventListener(self._record, kind)

    def role_name(self, acc) -> str:
        """The role as these tests name it. By its value: at-spi2 renames
        roles now and then (2.56 calls the push button "button")."""
        at = self.at
        names = {at.ROLE_FRAME: "frame", at.ROLE_COMBO_BOX: "combo box", at.ROLE_PUSH_BUTTON: "push button",
                 at.ROLE_LIST: "list", at.ROLE_LIST_ITEM: "list item"}
        role = acc.getRole()
        return names.get(role) or acc.getRoleName()

    def _record(self, event) -> None:
        try:
            role, name = self.role_name(event.source), event.source.name
        except Exception:  # the source may be gone
            role, name = "?", "?"
        self.events.append((event.type, role, name, event.detail1))
        if event.type.startswith("object:children-changed"):
            try:
                child = event.any_data.name if event.any_data is not None else None
            except Exception:  # a child that left may no longer answer
                child = "?"
            self.children.append((event.type, name, event.detail1, child))

    def pump(self, seconds: float = 0.3) -> None:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.iteration(False):
                pass
            time.sleep(0.02)

    def app_of(self, pid: int):
        desktop = self.at.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def states(self, acc) -> set:
        return set(acc.getState().getStates())


FLOOD_CALLS = 20000


def unique_name_of(bus_address: str, pid: int) -> str:
    """The program's unique name on the accessibility bus."""
    listed = subprocess.run(["busctl", f"--address={bus_address}", "list", "--no-pager", "--no-legend"],
                            capture_output=True, timeout=15, text=True).stdout
    for line in listed.splitlines():
        fields = line.split()
        if len(fields) > 1 and fields[0].startswith(":") and fields[1] == str(pid):
            return fields[0]
    raise HarnessError(f"no name of process {pid} on the accessibility bus:\n{listed}")


def check_flood(run: harness.TestRun, s: NativeSession, w, app_proc, bus_address: str) -> None:
    """FLOOD_CALLS calls sent at once by a client that reads no reply until the
    drop-down has opened (a click) and closed (Escape): the program must not wait for
    the client, must answer every call once it reads, and must give the
    memory the flood took back (RssAnon within 10 % of before)."""
    name = unique_name_of(bus_address, app_proc.pid)
    before = rss_anon_kb(app_proc.pid)
    burst = Burst(bus_address)
    try:
        burst.send(name, "/org/a11y/atspi/accessible/1_0", "org.a11y.atspi.Accessible", "GetRole", FLOOD_CALLS)
        combo = unit_rect(*COMBO, 1.0)
        clicked = time.monotonic()
        w.click(combo.x + combo.w // 2, combo.y + combo.h // 2)
        s.wait_popup(timeout=20)
        opened = time.monotonic() - clicked
        s.xdotool("key", "Escape")
        s.wait_no_popup(timeout=20)
        read_from = time.monotonic()
        run.expect_eq(burst.collect(FLOOD_CALLS), (FLOOD_CALLS, 0), "replies and errors")
        # Figures for the record, not checked: a busy machine varies them.
        print(f"  the drop-down shown {opened:.2f} s after the click; the {FLOOD_CALLS} replies read in "
              f"{time.monotonic() - read_from:.2f} s", flush=True)
    finally:
        burst.close()
    s.wait_until(lambda: rss_anon_kb(app_proc.pid) <= before * 1.1, timeout=15,
                 what=f"RssAnon back within 10 % of {before} KB (now {rss_anon_kb(app_proc.pid)} KB)")
    print(f"  RssAnon {before} KB before the flood, {rss_anon_kb(app_proc.pid)} KB after it", flush=True)
    run.check(app_proc.running(), "the program runs on")


def main(run: harness.TestRun, s: NativeSession, program: Path, rows_changing: Path, client: Client,
         bus_address: str, launcher: subprocess.Popen) -> None:
    at = client.at
    for dpi in (96, 192):
        scale = dpi / 96
        s.set_xft_dpi(dpi)
        app_proc = s.launch_native(program)
        w = app_proc.window("Form1")
        w.focus()
        client.events.clear()
        app = s.wait_until(lambda: client.app_of(app_proc.pid), timeout=15, what="the application on the bus")
        client.pump()
        frame = app[0]
        combo, button, list_box = frame[0], frame[1], frame[2]
        drop_down = combo[0]

        with run.case(f"{dpi} dpi: the application and its tree: roles, names, states"):
            run.expect_eq(app.getRole(), at.ROLE_APPLICATION, "the application's role")
            run.expect_eq(app.get_toolkit_name(), "Tryout", "toolkit name")
            run.check(app.get_toolkit_version() != "", "the application has a version")
            run.expect_eq(app.childCount, 1, "forms")
            run.expect_eq((frame.getRole(), frame.name), (at.ROLE_FRAME, "Form1"), "the form")
            run.expect_eq(frame.parent, app, "the form's parent")
            run.expect_eq(frame.childCount, 3, "the form's elements")
            run.expect_eq([(c.getRole(), c.name) for c in frame],
                          [(at.ROLE_COMBO_BOX, "123"), (at.ROLE_PUSH_BUTTON, "Button1"), (at.ROLE_LIST, "ListBox1")],
                          "combo box (named by its entry), button, list box")
            run.expect_eq(client.role_name(combo), "combo box", "role name")
            run.expect_eq([(c.getRole(), c.name, c.getIndexInParent()) for c in list_box],
                          [(at.ROLE_LIST_ITEM, "ListBoxItem1", 0)], "the list box's item")
            run.expect_eq(drop_down.getRole(), at.ROLE_LIST, "the combo box's drop-down list")
            run.expect_eq([(r.getRole(), r.name) for r in drop_down], [(at.ROLE_LIST_ITEM, n) for n in ROWS],
                          "the drop-down's rows")
            s.wait_until(lambda: at.STATE_ACTIVE in client.states(frame), timeout=10, what="the form to be active")
            client.pump()
            run.check(any(e[:3] == ("window:activate", "frame", "Form1") for e in client.events),
                      f"the form's activation told: {client.events}")
            for state in (at.STATE_FOCUSABLE, at.STATE_FOCUSED, at.STATE_COLLAPSED, at.STATE_EXPANDABLE,
                          at.STATE_SHOWING, at.STATE_ENABLED):
                run.check(state in client.states(combo), f"the combo box is {at.stateToString(state)}")
            run.check(at.STATE_EXPANDED not in client.states(combo), "the combo box is not expanded")
            run.check(at.STATE_FOCUSABLE in client.states(button) and at.STATE_FOCUSED not in client.states(button),
                      "the button is focusable, not focused")
            item = list_box[0]
            run.check(at.STATE_SELECTABLE in client.states(item), "the list box's item is selectable")
            run.check(at.STATE_SHOWING not in client.states(drop_down[0]), "the closed drop-down's rows are not shown")
            run.check("Action" in button.get_interfaces() and "Component" in button.get_interfaces(),
                      f"the button's interfaces: {button.get_interfaces()}")
            run.check("Selection" in drop_down.get_interfaces(), f"the list's interfaces: {drop_down.get_interfaces()}")

        with run.case(f"{dpi} dpi: extents on the screen and in the window against the X window's geometry"):
            client_area = w.geometry()
            run.expect_eq(rect_of(frame.queryComponent().getExtents(at.DESKTOP_COORDS)), client_area,
                          "the form's extents are its window's client area")
            for acc, units, what in ((combo, COMBO, "combo box"), (button, BUTTON, "button"),
                                     (list_box, LIST_BOX, "list box")):
                expected = unit_rect(*units, scale)
                component = acc.queryComponent()
                run.expect_eq(rect_of(component.getExtents(at.WINDOW_COORDS)), expected, f"{what} in the window")
                run.expect_eq(rect_of(component.getExtents(at.DESKTOP_COORDS)),
                              expected.offset(client_area.x, client_area.y), f"{what} on the screen")
            cx, cy = unit_rect(*BUTTON, scale).offset(client_area.x, client_area.y).center
            found = frame.queryComponent().getAccessibleAtPoint(cx, cy, at.DESKTOP_COORDS)
            run.check(found is not None and found.name == "Button1", f"the element at the button's centre: {found}")
            run.check(button.queryComponent().contains(cx, cy, at.DESKTOP_COORDS), "the button contains its centre")
            run.check(not combo.queryComponent().contains(cx, cy, at.DESKTOP_COORDS),
                      "the combo box does not contain the button's centre")

        with run.case(f"{dpi} dpi: Button1 pressed through its action; the drop-down opens with seven rows of 18 units"):
            action = button.queryAction()
            run.expect_eq((action.nActions, action.getName(0)), (1, "press"), "the button's action")
            run.check(action.doAction(0), "the press is accepted")
            client.pump()
            combo_action = combo.queryAction()
            run.expect_eq(combo_action.getName(0), "open", "the closed combo box's action")
            client.events.clear()
            run.check(combo_action.doAction(0), "the opening is accepted")
            s.wait_until(lambda: at.STATE_EXPANDED in client.states(combo), timeout=10, what="the combo box to expand")
            client.pump()
            run.check(("object:state-changed:expanded", "combo box", "123", 1) in client.events,
                      f"expanded told: {client.events}")
            rows = [rect_of(r.queryComponent().getExtents(at.DESKTOP_COORDS)) for r in drop_down]
            run.expect_eq(len(rows), 7, "rows")
            run.check(all(at.STATE_SHOWING in client.states(r) for r in drop_down), "every row is shown")
            heights = [rows[i + 1].y - rows[i].y for i in range(len(rows) - 1)]
            run.check(all(abs(h - 18 * scale) <= 1 for h in heights), f"rows 18 units apart at {scale:g}: {heights}")
            run.check(all(abs(r.h - 18 * scale) <= 1 for r in rows), f"rows 18 units high: {[r.h for r in rows]}")
            list_rect = rect_of(drop_down.queryComponent().getExtents(at.DESKTOP_COORDS))
            run.check(all(list_rect.intersect(r) == r for r in rows), f"the rows lie in the list {list_rect}: {rows}")
            combo_rect = rect_of(combo.queryComponent().getExtents(at.DESKTOP_COORDS))
            run.check(list_rect.y >= combo_rect.bottom - 1, f"the drop-down {list_rect} below the combo box {combo_rect}")
            found = frame.queryComponent().getAccessibleAtPoint(*rows[2].center, at.DESKTOP_COORDS)
            run.check(found is not None and found.name == "123", f"the combo box holds the point on a row: {found}")
            run.expect_eq(combo_action.getName(0), "close", "the open combo box's action")

        with run.case(f"{dpi} dpi: 456 chosen through the drop-down list's selection; the combo box shows it"):
            selection = drop_down.querySelection()
            run.expect_eq(selection.nSelectedChildren, 1, "selected rows")
            client.events.clear()
            run.check(selection.selectChild(3), "the choice of 456 is accepted")
            s.wait_until(lambda: combo.name == "456", timeout=10, what="the combo box to show 456")
            client.pump()
            run.check(selection.isChildSelected(3) and not selection.isChildSelected(0), "456 is the selected row")
            run.expect_eq(selection.getSelectedChild(0).name, "456", "the selected row")
            run.check(any(e[0] == "object:property-change:accessible-name" and e[2] == "456" for e in client.events),
                      f"the new name told: {client.events}")
            run.check(any(e[0] == "object:selection-changed" for e in client.events),
                      f"the selection change told: {client.events}")
            run.check(not selection.selectChild(99), "no row 99 to choose")
            run.check(not selection.clearSelection(), "a single choice cannot be cleared")

        with run.case(f"{dpi} dpi: focus events while Tab moves from the combo box to the button and the list box"):
            if at.STATE_EXPANDED in client.states(combo):
                w.key("Escape")
                s.wait_until(lambda: at.STATE_EXPANDED not in client.states(combo), timeout=10,
                             what="the drop-down to close")
            s.wait_until(lambda: at.STATE_FOCUSED in client.states(combo), timeout=10, what="the combo box's focus")
            client.pump()
            client.events.clear()
            w.key("Tab")
            s.wait_until(lambda: at.STATE_FOCUSED in client.states(button), timeout=10, what="the button's focus")
            w.key("Tab")
            s.wait_until(lambda: at.STATE_FOCUSED in client.states(list_box), timeout=10, what="the list box's focus")
            client.pump(0.5)
            focus = [(e[1], e[2]) for e in client.events if e[0].startswith("focus")]
            focused = [(e[1], e[2], e[3]) for e in client.events if e[0] == "object:state-changed:focused"]
            run.expect_eq(focus, [("push button", "Button1"), ("list", "ListBox1")], "focus events")
            run.expect_eq(focused, [("combo box", "456", 0), ("push button", "Button1", 1),
                                    ("push button", "Button1", 0), ("list", "ListBox1", 1)], "focused state changes")

        with run.case(f"{dpi} dpi: the form's window losing and getting the focus: window deactivate and activate"):
            client.pump()
            client.events.clear()
            # A second copy of the program takes the focus, and gives it back as it ends.
            other = s.launch_native(program)

            def second_window():
                # Both windows are "Form1": the one that is not the first program's.
                ids = [int(i) for i in s.xdotool("search", "--onlyvisible", "--name", "^Form1$").split()]
                others = [i for i in ids if i != w.id]
                return others[0] if len(others) == 1 else None

            other_window = harness.Window(s, s.wait_until(second_window, timeout=15, what="the second window"), "Form1")
            other_window.focus()
            s.wait_until(lambda: at.STATE_ACTIVE not in client.states(frame), timeout=10, what="the form to be inactive")
            client.pump()
            run.check(("window:deactivate", "frame", "Form1", 0) in client.events, f"deactivation told: {client.events}")
            run.check(("object:state-changed:focused", "list", "ListBox1", 0) in client.events,
                      f"the list box's focus lost: {client.events}")
            client.events.clear()
            other_window.close()
            run.expect_eq(other.wait(), 0, "the second copy's exit code")
            w.focus()
            s.wait_until(lambda: at.STATE_ACTIVE in client.states(frame), timeout=10, what="the form to be active")
            client.pump()
            run.check(("window:activate", "frame", "Form1", 0) in client.events, f"activation told: {client.events}")
            run.check(("focus:", "list", "ListBox1", 0) in client.events, f"the focus back on the list box: {client.events}")

        with run.case(f"{dpi} dpi: a call for an element that does not exist fails; the program answers on"):
            names = subprocess.run(["busctl", f"--address={bus_address}", "list", "--no-legend"], capture_output=True,
                                   timeout=15).stdout.decode()
            unique = next((line.split()[0] for line in names.splitlines()
                           if line.startswith(":") and len(line.split()) > 1 and line.split()[1] == str(app_proc.pid)),
                          None)
            run.check(unique is not None, f"the program's name on the bus: {names}")
            gone = subprocess.run(["busctl", f"--address={bus_address}", "call", unique,
                                   "/org/a11y/atspi/accessible/1_999999", "org.a11y.atspi.Accessible", "GetRole"],
                                  capture_output=True, timeout=15)
            run.check(gone.returncode != 0 and b"Unknown object" in gone.stderr + gone.stdout,
                      f"an error for a missing element: {gone.stderr!r}")
            run.check(app_proc.running(), "the program runs on")
            run.expect_eq(button.name, "Button1", "the button still answers")

        if dpi == 96:
            with run.case("96 dpi: a flood of calls not yet read: keys and painting go on, every call is answered, "
                          "the memory goes back"):
                check_flood(run, s, w, app_proc, bus_address)

        with run.case(f"{dpi} dpi: the form closed leaves the bus"):
            w.close()
            run.expect_eq(app_proc.wait(), 0, "exit code")
            client.pump()
            run.check(client.app_of(app_proc.pid) is None, "the application is gone from the desktop")
            run.check("Tryout" not in app_proc.output(), f"nothing reported on the error stream: {app_proc.output()!r}")

    with run.case("rows that come and go: children-changed add and remove with their index and child"):
        app_proc = s.launch_native(rows_changing)
        w = app_proc.window("Form1")
        app = s.wait_until(lambda: client.app_of(app_proc.pid), timeout=15, what="the application on the bus")
        list_box = app[0][2]
        client.pump()
        client.children.clear()
        press = app[0][1].queryAction()
        for click in (1, 2):
            run.check(press.doAction(0), f"click {click} accepted")
            s.wait_until(lambda: len(client.children) >= 2 * click or client.pump(0.1), timeout=10,
                         what=f"the changes of click {click}")
        first_item = list_box[0]
        add, remove = "object:children-changed:add", "object:children-changed:remove"
        run.expect_eq([c[:3] for c in client.children],
                      [(add, "ListBox1", 1), (remove, "ListBox1", 0), (add, "ListBox1", 1), (remove, "ListBox1", 0)],
                      "the list's children changes, in order, with their index")
        # A row that left no longer answers; one that came does, by the reference in the event.
        run.expect_eq([c[3] for c in client.children if c[0] == add], ["901", "901"], "the rows that came")
        run.expect_eq([(c.name, c.getIndexInParent()) for c in list_box], [("901", 0)], "the list's rows afterwards")
        run.check(at.STATE_SELECTABLE in client.states(first_item), "the new row answers")
        w.close()
        run.expect_eq(app_proc.wait(), 0, "exit code")

    with run.case("the accessibility bus going away: the program goes on without it"):
        app_proc = s.launch_native(program)
        w = app_proc.window("Form1")
        s.wait_until(lambda: client.app_of(app_proc.pid), timeout=15, what="the application on the bus")
        # The bus's own process, then its launcher.
        daemon = subprocess.run(["busctl", f"--address={bus_address}", "call", "org.freedesktop.DBus", "/",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", "org.freedesktop.DBus"],
                                capture_output=True, timeout=15).stdout.decode().split()
        run.check(len(daemon) == 2 and daemon[1].isdigit(), f"the accessibility bus's process: {daemon}")
        os.kill(int(daemon[1]), signal.SIGTERM)
        launcher.terminate()
        launcher.wait(timeout=10)
        s.wait_until(lambda: subprocess.run(["busctl", f"--address={bus_address}", "list"], capture_output=True,
                                            timeout=15).returncode != 0, timeout=10, what="the accessibility bus to end")
        w.key("Tab")
        time.sleep(0.5)
        run.check(app_proc.running(), "the program runs on")
        w.close()
        run.expect_eq(app_proc.wait(), 0, "exit code")
        run.check("Tryout" not in app_proc.output(), f"nothing reported on the error stream: {app_proc.output()!r}")


@contextlib.contextmanager
def accessibility_bus_launched():
    """The accessibility bus launcher of this D-Bus session, running while
    the block runs; yields the bus's address."""
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield accessibility_bus(), launcher
    finally:
        launcher.terminate()
        try:
            launcher.wait(timeout=5)
        except subprocess.TimeoutExpired:
            launcher.kill()


def accessibility_bus() -> str:
    """The address of the accessibility bus that the launcher started."""
    for _ in range(100):
        done = subprocess.run(["busctl", "--user", "call", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                               "GetAddress"], capture_output=True, timeout=15)
        if done.returncode == 0:
            return done.stdout.decode().strip().removeprefix("s ").strip('"')
        time.sleep(0.1)
    raise HarnessError("the accessibility bus did not start")


def inside(args, body: Callable[[harness.TestRun, NativeSession, str, subprocess.Popen], None]) -> int:
    """In the private D-Bus session: starts the accessibility bus and X, then
    runs `body(run, session, bus_address, bus_launcher)`."""
    out_dir = Path(args.work_dir).resolve() / "output" / Path(sys.argv[0]).stem
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True, exist_ok=True)
    run = harness.TestRun(args, out_dir)

    def sessions() -> None:
        with accessibility_bus_launched() as (address, launcher), NativeSession(args.work_dir, out_dir) as session:
            run.session = session
            os.environ["DISPLAY"] = session.display
            body(run, session, address, launcher)

    return harness.run_guarded(run, out_dir, args.deadline, sessions)


def run_main(doc: str, body, extra_args: tuple[str, ...] = (), extra_tools: tuple[str, ...] = ()) -> None:
    """Parses --work-dir, --program, --deadline and `extra_args` (required
    options), then runs `body(run, session, args, bus_address, bus_launcher)`
    inside a private D-Bus session (this script again, in Debian's python3);
    skipped (code 77) without the tools it needs."""
    import argparse

    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--program", required=True)
    for name in extra_args:
        parser.add_argument(name, required=True)
    parser.add_argument("--deadline", type=float, default=None)
    args = parser.parse_args()
    if os.environ.get(INSIDE) == "1":
        # Started by dbus-run-session below: its bus and the runtime folder
        # given here stay; nothing else of the caller's session does.
        harness.isolate_environment(os.environ["XDG_RUNTIME_DIR"], keep=("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"))
        sys.exit(inside(args, lambda run, session, address, launcher: body(run, session, args, address, launcher)))
    # The accessibility bus's socket goes to $XDG_RUNTIME_DIR (else to the
    # home folder, shared with every other session): a folder of this run's.
    runtime = harness.isolate_environment(Path(args.work_dir) / "runtime")
    missing = missing_tools() + [tool for tool in extra_tools if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {Path(sys.argv[0]).name} needs " + ", ".join(missing), flush=True)
        sys.exit(SKIPPED)
    # A private session bus for the accessibility bus and the client; the
    # client is Debian's interpreter, which has pyatspi.
    env = dict(os.environ, **{INSIDE: "1"})
    assert env["XDG_RUNTIME_DIR"] == str(runtime)
    # The inner run keeps its own deadline; this wait is bounded too, so that
    # a stuck inner run ends with a message rather than CTest's kill.
    limit = args.deadline + 20 if args.deadline else None
    inner = subprocess.Popen(["dbus-run-session", "--", DEBIAN_PYTHON, "-B", str(Path(sys.argv[0]).resolve()), *sys.argv[1:]],
                             env=env, stdin=subprocess.DEVNULL)
    try:
        sys.exit(inner.wait(timeout=limit))
    except subprocess.TimeoutExpired:
        inner.kill()
        inner.wait()
        print(f"error: the test did not end within {limit:g} s; stopped", flush=True)
        print("0 passed, 1 failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    run_main(__doc__, lambda run, s, args, address, launcher: main(
        run, s, Path(args.program).resolve(), Path(args.rows_changing).resolve(), Client(), address, launcher),
        extra_args=("--rows-changing",))
