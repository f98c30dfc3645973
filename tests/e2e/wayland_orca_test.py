"""The native program `tryout` as a Wayland client in a private headless sway,
read aloud by a real screen reader: Orca in the same private D-Bus session and
accessibility bus, itself a Wayland client of that sway (Orca 43 also reads
the keyboard map of an X display with xkbcomp: sway's Xwayland, which the
program never sees). What Orca says is read from its debug log
(screen_reader.py, shared with the X11 suite): the same sequence as there.

When the form gets the focus Orca says "Form1 frame" and "123 combo box"; Tab
then brings "Button1 push button", and the list box "ListBox1" with its one
item; Shift+Tab twice brings the combo box back. Alt+Down opens the drop-down
("expanded", a list with 7 items), Down reads the next row and Escape closes
it ("collapsed").

A Wayland compositor lets no client see another's keys, Orca's neither: the
keys go from the session's virtual keyboard to the focused window, and Orca
follows what the program tells the accessibility bus (the window's
activation, the focus, the states).

    wayland_orca_test.py --work-dir DIR --program build/host/app/tryout [--deadline SEC]

Run as root, it starts itself again as the unprivileged user of the Wayland
session, as wayland_atspi_test.py does; that run owns the session bus, the
accessibility bus, sway, Orca and the program. Without orca or Xwayland, or
the tools of the Wayland accessibility test (dbus-run-session,
at-spi-bus-launcher, sway, grim, Debian's python3 with pyatspi), it says what
is missing and ends with code 77 (skipped).
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from screen_reader import check_reading  # noqa: E402
from wayland_atspi_test import run_main  # noqa: E402
from wayland_session import WaylandSession  # noqa: E402


class WaylandForm:
    """Form1's toplevel in sway: focused and closed through sway, typed to
    with the session's virtual keyboard."""

    def __init__(self, s: WaylandSession, program: Path) -> None:
        self.s = s
        self.app = s.launch(program, env_extra={"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]})
        self.window = self.app.window(title="Form1", app_id="tryout")
        if self.window.xwayland:
            raise harness.CheckFailed(f"Form1 is not a Wayland window: {self.window.shell}")

    def focus(self) -> None:
        self.s.focus_window(self.window)

    def key(self, combo: str) -> None:
        self.s.key(combo)

    def close(self) -> None:
        self.s.close_window(self.window)

    def exit_code(self) -> int:
        return self.app.wait(timeout=30)


def main(run: harness.TestRun, s: WaylandSession, args: argparse.Namespace) -> None:
    # Orca a Wayland client of this sway (its toolkit told so: without the
    # compositor Orca does not start), on this D-Bus session. Orca 43 also
    # reads and sets the keyboard map with xkbcomp, which needs an X display:
    # that of sway's Xwayland. The program gets no DISPLAY: a Wayland client.
    env = {**s.client_env(), "GDK_BACKEND": "wayland", "DISPLAY": s.x_display,
           "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]}
    program = Path(args.program).resolve()
    check_reading(run, env, run.out_dir / "orca", s.wait_until, lambda: WaylandForm(s, program))


if __name__ == "__main__":
    run_main(__doc__, main, extra_tools=("orca", "Xwayland"), session_options={"xwayland": True})
