"""The native program `tryout` read aloud by a real screen reader: Orca in a
private D-Bus session with the accessibility bus, Xvfb and openbox. What Orca
says is read from its debug log as it is written: the "SPEECH OUTPUT" lines
are the texts it hands to the speech synthesizer. The Orca and the checks of
what it says are screen_reader.py's, which the Wayland suite shares.

When the form gets the focus Orca says "Form1 frame" and "123 combo box"; Tab
then brings "Button1 push button", and the list box "ListBox1" with its one
item; Shift+Tab twice brings the combo box back. Alt+Down opens the drop-down
("expanded", a list with 7 items), Down reads the next row and Escape closes
it ("collapsed").

    x11_orca_test.py --work-dir DIR --program build/host/app/tryout [--deadline SEC]

Without orca, or the tools of the accessibility bus test (dbus-run-session,
at-spi-bus-launcher, Xvfb, openbox, Debian's python3 with pyatspi), it says
what is missing and ends with code 77 (skipped).
"""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from screen_reader import check_reading  # noqa: E402
from x11_atspi_test import run_main  # noqa: E402
from x11_native_test import NativeSession  # noqa: E402


class X11Form:
    """Form1's X window: focused and typed to with xdotool."""

    def __init__(self, s: NativeSession, program: Path) -> None:
        self.app = s.launch_native(program)
        self.window = self.app.window("Form1")

    def focus(self) -> None:
        self.window.focus()

    def key(self, combo: str) -> None:
        self.window.key(combo)

    def close(self) -> None:
        self.window.close()

    def exit_code(self) -> int:
        return self.app.wait()


def main(run: harness.TestRun, s: NativeSession, program: Path) -> None:
    s.set_xft_dpi(96)
    check_reading(run, s.x_env(), run.out_dir / "orca", s.wait_until, lambda: X11Form(s, program))


if __name__ == "__main__":
    run_main(__doc__, lambda run, s, args, address, launcher: main(run, s, Path(args.program).resolve()),
             extra_tools=("orca",))
