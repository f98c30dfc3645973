"""The real screen reader Orca reading the form aloud, whatever shows the
window (X11 or Wayland): Orca started with a debug log of its own, what it
says read from that log as it is written (the "SPEECH OUTPUT" lines are the
texts it hands to the speech synthesizer), and the checks of what it says as
the focus moves through Form1 and its drop-down opens and closes.

The suites (x11_orca_test.py, wayland_orca_test.py) bring the display, the
D-Bus session and the accessibility bus, and say how a key reaches the
form's window.
"""

from __future__ import annotations

import os
import re
import subprocess
import threading
from pathlib import Path
from typing import Callable, Mapping, Protocol

import harness
from harness import CheckFailed

# Orca 43 writes "SPEECH OUTPUT: 'text'{", Orca 48 "SPEECH OUTPUT: 'text' {".
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: ?\{|$)", re.M)

# The focused combo box: Orca 48 reads its value after the role.
COMBO_SAID = ("123 combo box.", "123 combo box 123.")
# The button: at-spi2 2.56 names the push-button role "button".
BUTTON_SAID = ("Button1 push button.", "Button1 button.")


def same_words(said: str, text: str) -> bool:
    """Whether an utterance is `text`, whatever its closing full stop: Orca
    48 says "Form1 frame" where Orca 43 said "Form1 frame."."""
    return said.rstrip(". ") == text.rstrip(". ")


class Orca:
    """Orca, started with a debug log and a home folder of its own.

    The debug log goes to a pseudo-terminal that a thread here reads: Orca
    writes a terminal line by line, where a file would hold its lines back
    in a buffer. A copy is kept in orca-debug.txt.

    env: the environment of a client of the display (its display and the
    D-Bus session); HOME and the XDG folders are replaced by the folder's."""

    def __init__(self, env: Mapping[str, str], folder: Path) -> None:
        folder.mkdir(parents=True, exist_ok=True)
        self.copy = open(folder / "orca-debug.txt", "wb")
        self.text = ""
        self.lock = threading.Lock()
        self.master, self.slave = os.openpty()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        home = folder / "home"
        env = dict(env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
                   XDG_CACHE_HOME=str(home / "cache"))
        with open(folder / "orca-output.txt", "wb") as out:
            self.process = subprocess.Popen(["orca", "--replace", "--debug-file", os.ttyname(self.slave)], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                            start_new_session=True, preexec_fn=harness._die_with_parent)

    def _read(self) -> None:
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # closed
                return
            if not chunk:
                return
            self.copy.write(chunk)
            with self.lock:
                self.text += chunk.decode(errors="replace").replace("\r", "")

    def said(self) -> list[str]:
        """Everything said so far, in order."""
        with self.lock:
            return [m.group(1) for m in SPEECH.finditer(self.text)]

    def stop(self) -> None:
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        os.close(self.slave)
        os.close(self.master)
        self.reader.join(timeout=5)
        self.copy.close()


class FormWindow(Protocol):
    """Form1's window as a suite drives it."""

    def focus(self) -> None: ...
    def key(self, combo: str) -> None: ...  # xdotool names: "Tab", "shift+Tab", "alt+Down"
    def close(self) -> None: ...
    def exit_code(self) -> int: ...


def check_reading(run: harness.TestRun, env: Mapping[str, str], folder: Path, wait_until: Callable,
                  start_form: Callable[[], FormWindow]) -> None:
    """Starts Orca with `env`, then the program (`start_form`, which returns
    once Form1's window is there), and checks what Orca says; Orca is
    stopped at the end, also on failure."""
    orca = Orca(env, folder)
    try:
        with run.case("Orca starts and speaks"):
            wait_until(lambda: "Screen reader on." in orca.said(), timeout=60, what="Orca to start speaking")

        def says(text: str | tuple[str, ...], since: int, what: str) -> int:
            """Waits until `text` (or one of the texts, the ways different
            Orca versions put it) is said after the first `since` utterances;
            returns where it was said."""
            texts = (text,) if isinstance(text, str) else text

            def found():
                said = orca.said()
                return next((i + 1 for i in range(since, len(said)) if any(same_words(said[i], t) for t in texts)), None)
            try:
                return wait_until(found, timeout=20, what=f"{what}: {text!r}")
            except CheckFailed as e:
                raise CheckFailed(f"{e}; said meanwhile: {orca.said()[since:]}") from None

        def says_in_turn(ways: tuple[tuple[str, ...], ...], since: int, what: str) -> int:
            """Waits until the parts of one of `ways` (the ways different Orca
            versions put it) are said one after the other after the first
            `since` utterances, each in an utterance of its own (Orca 43) or
            run together in fewer (Orca 48 says "ListBox1 List with 1 item");
            returns where the last part was said."""
            targets = [" ".join(p.rstrip(". ") for p in parts) for parts in ways]

            def found():
                said = [u.rstrip(". ") for u in orca.said()]
                for i in range(since, len(said)):
                    for target in targets:
                        joined = ""
                        for j in range(i, len(said)):
                            joined = said[j] if j == i else f"{joined} {said[j]}"
                            if joined == target:
                                return j + 1
                            if not target.startswith(joined + " "):
                                break
                return None
            try:
                return wait_until(found, timeout=20, what=f"{what}: {ways!r}")
            except CheckFailed as e:
                raise CheckFailed(f"{e}; said meanwhile: {orca.said()[since:]}") from None

        # Counted before the start: the window manager may give the new window
        # the focus, and Orca speak, before the window is found here.
        start = len(orca.said())
        w = start_form()
        with run.case("the form and its focused combo box: 'Form1 frame', '123 combo box'"):
            w.focus()
            at = says("Form1 frame.", start, "the window")
            says(COMBO_SAID, at, "the focused combo box")
        with run.case("Tab: 'Button1 push button'; Tab: 'ListBox1', a list with one item"):
            start = len(orca.said())
            w.key("Tab")
            says(BUTTON_SAID, start, "the button")
            start = len(orca.said())
            w.key("Tab")
            says_in_turn((("ListBox1.", "List with 1 item."),), start, "the list box and its rows")
        with run.case("Shift+Tab twice: back on '123 combo box'"):
            start = len(orca.said())
            w.key("shift+Tab")
            at = says(BUTTON_SAID, start, "the button again")
            w.key("shift+Tab")
            says(COMBO_SAID, at, "the combo box again")
        with run.case("the drop-down: expanded, a list with 7 items; Down reads '234'; Escape: collapsed"):
            start = len(orca.said())
            w.key("alt+Down")
            # Orca 43 tells the expansion and the rows; Orca 48 reads the
            # row that has the highlight.
            at = says_in_turn((("123 combo box expanded", "List with 7 items."), ("123.",)), start,
                              "the opening: the drop-down's rows or its highlighted row")
            w.key("Down")
            at = says("234.", at, "the highlighted row")
            w.key("Escape")
            says("123 combo box collapsed", at, "the closing")
        with run.case("the program ends with exit code 0 under the screen reader"):
            w.close()
            run.expect_eq(w.exit_code(), 0, "exit code")
            run.check(orca.process.poll() is None, "Orca runs on")
    finally:
        orca.stop()
