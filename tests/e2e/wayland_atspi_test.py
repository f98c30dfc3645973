"""The native program `tryout` as a Wayland client in a private headless sway,
to a screen reader: its accessibility model on the accessibility bus
(AT-SPI2), read by pyatspi in a private D-Bus session with the accessibility
bus launcher.

At scale 1 and 2 the client finds the application by its process, walks the
tree (roles and names), reads the extents of the form and of Button1 in screen
and window coordinates (a Wayland client does not know where its window is,
so both are the window's own: the form at 0, 0), records the focus events
while Tab moves the focus from the combo box to the button, the list box and
round, presses Button1 through its action, opens the drop-down with Alt+Down
(seven rows of 18 units, each relative to the drop-down's own surface),
closes it with Escape, and closes the window (exit code 0, the application
gone from the bus).

    wayland_atspi_test.py --work-dir DIR --program build/host/app/tryout [--deadline SEC]

The D-Bus session bus takes only its own user's connections, and sway does
not run as root: run as root, the script starts itself again as the
unprivileged user of the Wayland session (wayland_session.test_account), and
that run owns the session bus, the accessibility bus, sway and the program.
Without the tools (dbus-run-session, at-spi-bus-launcher, sway, grim,
Debian's python3 with pyatspi) it says what is missing and ends with code 77
(skipped).
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Mapping

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import HarnessError, Rect, px, unit_rect  # noqa: E402
from form1_test import BUTTON, CLIENT, COMBO, LIST_BORDER, SET_ROW, popup_rect  # noqa: E402
from wayland_session import PATH, WaylandSession, test_account, user_can  # noqa: E402
from x11_atspi_test import (DEBIAN_PYTHON, INSIDE, ROWS, Client,  # noqa: E402
                            accessibility_bus_launched, missing_tools, rect_of)

X11_TOOLS = ("Xvfb", "openbox", "xdotool", "xwininfo", "xrdb")
SCREEN, WINDOW, PARENT = 0, 1, 2  # AT-SPI2's coordinate kinds


def check_form(run: harness.TestRun, s: WaylandSession, client: Client, program: Path, scale: int) -> None:
    at = client.at
    s.set_scale(scale)
    with run.case(f"scale {scale}: the application found by its process; its tree"):
        app_proc = s.launch(program, env_extra={"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]})
        win = app_proc.window(title="Form1", app_id="tryout")
        run.check(not win.xwayland, f"a Wayland window: {win.shell}")
        app = s.wait_until(lambda: client.app_of(app_proc.pid), timeout=15, what="the application on the bus")
        client.pump()
        run.expect_eq((app.getRole(), app.childCount), (at.ROLE_APPLICATION, 1), "the application and its forms")
        frame = app[0]
        run.expect_eq((client.role_name(frame), frame.name), ("frame", "Form1"), "the form")
        run.expect_eq([(client.role_name(c), c.name) for c in frame],
                      [("combo box", "123"), ("push button", "Button1"), ("list", "ListBox1")],
                      "combo box (named by its entry), button, list box")
        combo, button, list_box = frame[0], frame[1], frame[2]
        run.expect_eq([(client.role_name(c), c.name) for c in list_box], [("list item", "ListBoxItem1")],
                      "the list box's item")

    with run.case(f"scale {scale}: extents in screen and window coordinates are the window's own"):
        form_rect = Rect(0, 0, px(CLIENT[0], scale), px(CLIENT[1], scale))
        button_rect = unit_rect(*BUTTON, scale)
        for coords, what in ((SCREEN, "screen"), (WINDOW, "window")):
            run.expect_eq(rect_of(frame.queryComponent().getExtents(coords)), form_rect, f"the form, {what}")
            run.expect_eq(rect_of(button.queryComponent().getExtents(coords)), button_rect, f"Button1, {what}")

    with run.case(f"scale {scale}: Tab moves the focus ComboBox1, Button1, ListBox1 and round: focus events"):
        s.wait_until(lambda: at.STATE_FOCUSED in client.states(combo), timeout=10, what="the combo box's focus")
        client.pump()
        client.events.clear()
        for acc, what in ((button, "the button"), (list_box, "the list box"), (combo, "the combo box")):
            s.key("Tab")
            s.wait_until(lambda acc=acc: at.STATE_FOCUSED in client.states(acc), timeout=10, what=f"{what}'s focus")
        client.pump(0.5)
        run.expect_eq([(e[1], e[2]) for e in client.events if e[0].startswith("focus")],
                      [("push button", "Button1"), ("list", "ListBox1"), ("combo box", "123")], "focus events")

    with run.case(f"scale {scale}: Button1 pressed through its action; Alt+Down shows seven rows of 18 units"):
        action = button.queryAction()
        run.expect_eq((action.nActions, action.getName(0)), (1, "press"), "the button's action")
        run.check(action.doAction(0), "the press is accepted")
        client.pump()
        s.key("alt+Down")
        s.wait_until(lambda: at.STATE_EXPANDED in client.states(combo), timeout=10, what="the combo box to expand")
        drop_down = combo[0]
        run.expect_eq([(client.role_name(r), r.name) for r in drop_down], [("list item", n) for n in ROWS],
                      "the drop-down's rows")
        run.check(all(at.STATE_SHOWING in client.states(r) for r in drop_down), "every row is shown")
        rows = [rect_of(r.queryComponent().getExtents(SCREEN)) for r in drop_down]
        run.expect_eq([r.h for r in rows], [px(SET_ROW, scale)] * len(ROWS), f"rows of 18 units: {rows}")
        # In the form's window coordinates: the drop-down where the compositor
        # placed it, below the combo box; the rows inside its border.
        popup = popup_rect(SET_ROW, scale)
        run.expect_eq(rect_of(drop_down.queryComponent().getExtents(SCREEN)), popup, "the list below the combo box")
        width = COMBO[2] - 2 * LIST_BORDER
        run.expect_eq(rows, [unit_rect(LIST_BORDER, LIST_BORDER + i * SET_ROW, width, SET_ROW, scale)
                             .offset(popup.x, popup.y) for i in range(len(ROWS))], "the rows one below the other")
        # Relative to the combo box: just below it.
        parent = rect_of(drop_down.queryComponent().getExtents(PARENT))
        run.expect_eq((parent.x, parent.y), (0, px(COMBO[3], scale)), "the list relative to the combo box")
        # A point of the form outside the drop-down is not in it; one in it is.
        outside_list = frame.queryComponent().getAccessibleAtPoint(px(20, scale), px(20, scale), SCREEN)
        run.check(outside_list is None or outside_list.name != "123" or client.role_name(outside_list) != "combo box",
                  f"the form's top-left corner is not the drop-down: {outside_list}")
        third = rows[2]
        x, y = third.x + 5, third.y + third.h // 2
        hit = frame.queryComponent().getAccessibleAtPoint(x, y, SCREEN)
        run.expect_eq((client.role_name(hit), hit.name) if hit is not None else None, ("combo box", "123"),
                      "the form's child there: the combo box whose drop-down it is")
        hit = drop_down.queryComponent().getAccessibleAtPoint(x, y, SCREEN)
        run.expect_eq(hit.name if hit is not None else None, ROWS[2], "the drop-down's row there: the third")
        s.key("Escape")
        s.wait_until(lambda: at.STATE_EXPANDED not in client.states(combo), timeout=10, what="the drop-down to close")
        run.check(at.STATE_SHOWING not in client.states(drop_down[0]), "the closed drop-down's rows are not shown")

    with run.case(f"scale {scale}: the window closed: exit code 0, the application gone from the bus"):
        s.close_window(win)
        run.expect_eq(app_proc.wait(timeout=30), 0, "exit code")
        client.pump()
        run.check(client.app_of(app_proc.pid) is None, "the application is gone from the desktop")


def inside(args, body: Callable[[harness.TestRun, WaylandSession, argparse.Namespace], None],
           session_options: Mapping[str, object]) -> int:
    """In the private D-Bus session, as the session's user: the accessibility
    bus and a headless sway (WaylandSession's `session_options`), in which
    `body(run, session, args)` runs."""
    harness.isolate_environment(os.environ["XDG_RUNTIME_DIR"], keep=("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"))
    work = Path(args.work_dir)
    out_dir = work / "output" / Path(sys.argv[0]).stem  # made for this run by the outer one
    run = harness.TestRun(args, out_dir)

    def sessions() -> None:
        with accessibility_bus_launched():
            with WaylandSession(work, out_dir, **session_options) as session:
                run.session = session
                body(run, session, args)

    return harness.run_guarded(run, out_dir, args.deadline, sessions)


def outside(args, extra_tools: tuple[str, ...] = ()) -> int:
    """Prepares the folders of the inner run, owned by the session's user,
    and runs this script again in a private D-Bus session as that user, with
    an environment of its own; skipped (code 77) without the tools, and
    without `extra_tools`."""
    missing = [t for t in missing_tools() if t not in X11_TOOLS]
    missing += [tool for tool in extra_tools if not shutil.which(tool, path=PATH)]
    missing += [f"{tool} (Debian package {tool})" for tool in ("sway", "grim") if not shutil.which(tool, path=PATH)]
    if missing:
        print(f"skipped: {Path(sys.argv[0]).name} needs " + ", ".join(missing), flush=True)
        return harness.SKIP_EXIT_CODE
    account = test_account()
    # The inner run is this script and the program, run as the session's user.
    for needed in (Path(sys.argv[0]).resolve(), Path(args.program).resolve()):
        if not user_can(account, "-r", needed):
            print(f"error: cannot run the tests: {account.name}, the session's user, cannot read {needed}: the "
                  "checkout and the build must be readable by other users (not under a private home folder)",
                  flush=True)
            return 1
    work = Path(args.work_dir).resolve()
    stem = Path(sys.argv[0]).stem
    runtime = harness.isolate_environment(work / "runtime" / stem)  # mode 700, empty
    home, out_dir = work / "home" / stem, work / "output" / stem
    for folder in (home, out_dir):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    (work / "wayland-session").mkdir(exist_ok=True)
    for folder in (runtime, home, out_dir, work / "wayland-session"):
        os.chown(folder, account.uid, account.gid)
    env = {"HOME": str(home), "PATH": PATH, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": str(runtime), INSIDE: "1"}
    argv = [str(Path(sys.argv[0]).resolve()), "--work-dir", str(work), "--program", str(Path(args.program).resolve())]
    if args.deadline:
        argv += ["--deadline", f"{args.deadline:g}"]
    # The inner run keeps its own deadline; this wait is bounded too, so that
    # a stuck inner run ends with a message rather than CTest's kill.
    limit = args.deadline + 20 if args.deadline else None
    inner = subprocess.Popen(["dbus-run-session", "--", DEBIAN_PYTHON, "-B", *argv], env=env, cwd=str(home),
                             stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=harness._die_with_parent,
                             **account.popen_options())
    try:
        return inner.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        os.killpg(inner.pid, signal.SIGKILL)  # the bus, the inner run and what it started
        inner.wait()
        print(f"error: the test did not end within {limit:g} s; stopped", flush=True)
        print("0 passed, 1 failed", flush=True)
        return 1


def run_main(doc: str, body: Callable[[harness.TestRun, WaylandSession, argparse.Namespace], None],
             extra_tools: tuple[str, ...] = (), session_options: Mapping[str, object] | None = None) -> None:
    """Parses --work-dir, --program and --deadline, then runs
    `body(run, session, args)` in a headless sway (WaylandSession's
    `session_options`) with the accessibility bus, in a private D-Bus session
    as the Wayland session's user (this script again, in Debian's python3);
    skipped (code 77) without the tools it needs or `extra_tools`."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--deadline", type=float, default=None)
    parsed = parser.parse_args()
    sys.exit(inside(parsed, body, session_options or {}) if os.environ.get(INSIDE) == "1" else outside(parsed, extra_tools))


def main(run: harness.TestRun, s: WaylandSession, args: argparse.Namespace) -> None:
    client = Client()
    for scale in (1, 2):
        check_form(run, s, client, Path(args.program), scale)


if __name__ == "__main__":
    run_main(__doc__, main)
