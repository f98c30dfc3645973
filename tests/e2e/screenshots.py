"""Writes pictures of Tryout.exe under Wine into a folder (the README's
pictures in docs/): the window at 100 %, 150 % and 200 %, and at 100 % with
the drop-down open, below the combo box and, with the window near the bottom
of the screen, above it. Run by ./dev.sh screenshots."""

from pathlib import Path

import harness
from harness import Rect

BACKGROUND = (0xF0, 0xF0, 0xF0)
COMBO = (103, 79, 329, 65)


def main(run, s):
    out = Path(run.exe("out")).resolve()
    out.mkdir(parents=True, exist_ok=True)
    for dpi, percent in ((96, 100), (144, 150), (192, 200)):
        with run.case(f"the window at {percent} %"):
            s.set_dpi(dpi)
            app = s.launch(run.exe("program"))
            w = app.window("Form1")
            w.wait_pixel(2, 2, BACKGROUND)
            s.park_pointer()
            path = w.screenshot().save_png(out / f"screenshot-{percent}.png")
            print(f"wrote {path}", flush=True)
            if percent == 100:
                scale = dpi / 96
                w.click(int((COMBO[0] + 100) * scale), int((COMBO[1] + COMBO[3] / 2) * scale))
                popup = s.wait_popup().rect
                s.park_pointer()
                g = w.geometry()
                area = Rect.from_ltrb(min(g.x, popup.x), min(g.y, popup.y), max(g.right, popup.right), max(g.bottom, popup.bottom))
                s.wait_until(lambda: s.popups(), timeout=5, what="the drop-down")
                path = s.screenshot(area).save_png(out / "screenshot-100-dropdown.png")
                print(f"wrote {path}", flush=True)
                w.key("Escape")
                s.wait_no_popup()
                # The combo box's bottom 40 pixels above the screen's: the
                # drop-down opens above it.
                before = s.win32_rects("Form1")
                combo_bottom = before.client_before.y + int((COMBO[1] + COMBO[3]) * scale)
                s.move_window("Form1", before.window_before.x, before.window_before.y + harness.SCREEN_H - 40 - combo_bottom)
                w.wait_pixel(2, 2, BACKGROUND)
                w.click(int((COMBO[0] + 100) * scale), int((COMBO[1] + COMBO[3] / 2) * scale))
                popup = s.wait_popup().rect
                s.park_pointer()
                g = w.geometry()
                area = Rect.from_ltrb(min(g.x, popup.x), min(g.y, popup.y), max(g.right, popup.right),
                                      min(max(g.bottom, popup.bottom), harness.SCREEN_H))
                path = s.screenshot(area).save_png(out / "screenshot-dropdown-above.png")
                print(f"wrote {path}", flush=True)
            app.kill()


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program", "out"])
