"""The picture docs/install-start-menu.png: the .msi installed silently into a
fresh Wine prefix, then Wine's desktop with its taskbar, the Start menu and
its Programs submenu open, which lists the Start-menu entries of the user's
profile. Run by `./dev.sh screenshots`:

    start_menu_shot.py --work-dir DIR --arch win32 --msi Tryout-<version>-win32.msi --out docs/install-start-menu.png
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness  # noqa: E402

SCREEN = (1024, 768)
START_BUTTON = (20, 757)
PROGRAMS_ITEM = (40, 696)
# Right of the Start menu, where the Programs submenu opens.
SUBMENU_PROBE = (130, 696)
PICTURE = harness.Rect(0, SCREEN[1] - 200, 320, 200)


def main(run: harness.TestRun, s: harness.Session) -> None:
    with run.case("the installed Tryout is listed in the Start menu's Programs"):
        msi = Path(run.args.msi).resolve()
        run.expect_eq(s.run_tool("msiexec", ["/i", s.windows_path(msi), "/qn"], timeout=180).returncode, 0, "msiexec exit code")
        desktop = subprocess.Popen([s._wine(), "explorer", f"/desktop=shell,{SCREEN[0]}x{SCREEN[1]}"], env=s.wine_env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            centre = (SCREEN[0] // 2, SCREEN[1] // 2)
            s.wait_until(lambda: s.screenshot(harness.Rect(*centre, 1, 1)).get_pixel(0, 0) != (0, 0, 0), timeout=30,
                         what="the desktop")
            desktop_colour = s.screenshot(harness.Rect(*centre, 1, 1)).get_pixel(0, 0)

            def differs(x: int, y: int) -> bool:
                return s.screenshot(harness.Rect(x, y, 1, 1)).get_pixel(0, 0) != desktop_colour

            s.click_at(*START_BUTTON)
            s.wait_until(lambda: differs(*PROGRAMS_ITEM), timeout=15, what="the Start menu")
            s.move_pointer(*PROGRAMS_ITEM)
            s.wait_until(lambda: differs(*SUBMENU_PROBE), timeout=15, what="the Programs submenu")
            # The pointer on the entry: it shows highlighted.
            before = s.screenshot(PICTURE)
            s.move_pointer(*SUBMENU_PROBE)
            shot = s.wait_until(lambda: (lambda img: img if img.data != before.data else None)(s.screenshot(PICTURE)),
                                timeout=10, what="the entry under the pointer to be highlighted")
            out = Path(run.args.out)
            shot.save_png(out)
            print(f"picture: {out}")
        finally:
            if desktop.poll() is None:
                os.killpg(desktop.pid, 9)
                desktop.wait(timeout=10)


if __name__ == "__main__":
    import argparse
    pre = argparse.ArgumentParser(add_help=False)
    pre.add_argument("--work-dir")
    known, _ = pre.parse_known_args()
    if known.work_dir and "--in-i386-namespace" not in sys.argv:
        # A fresh prefix: the Start menu shows only what this install made.
        work = Path(known.work_dir).resolve()
        for arch in ("win32", "win64"):
            shutil.rmtree(work / f"wineprefix-e2e-{arch}", ignore_errors=True)
        shutil.rmtree(work / "home", ignore_errors=True)
    if known.work_dir:
        (Path(known.work_dir) / "home").mkdir(parents=True, exist_ok=True)
        os.environ["HOME"] = str(Path(known.work_dir).resolve() / "home")
    harness.run_tests(main, __doc__, options=["msi", "out"], screen=SCREEN)
