"""Form1 on a small screen (1280x720, no window manager, so the work area is
the whole screen): where the designed place (540, 270 units) would leave part
of the window off the screen, the window opens moved in. At 96 dpi the whole
window fits and is shown whole; at 192 dpi it is larger than the screen and
opens with its top-left corner at the screen's (the system holds its size to
what the screen can show)."""

import harness

SCREEN = (1280, 720)


def main(run, s):
    for dpi in (96, 192):
        scale = dpi / 96
        s.set_dpi(dpi)
        with run.case(f"{dpi} dpi: the window moved in, its top-left on the screen"):
            app = s.launch(run.exe("program"))
            w = app.window("Form1")
            size = (harness.px(640, scale), harness.px(480, scale))
            client = w.geometry().size
            window = s.win32_rects("Form1").window_before
            if window.w <= SCREEN[0] and window.h <= SCREEN[1]:
                run.expect_eq(client, size, "client size")
            else:
                # The system holds a window to the screen's size plus its
                # frame (the largest size a user can drag it to).
                run.check(client[0] <= size[0] and client[1] <= size[1], f"client {client} at most {size}")
            run.check(window.x >= 0 and window.y >= 0, f"the window's top-left {window.origin} is on the screen")
            if window.w <= SCREEN[0] and window.h <= SCREEN[1]:
                run.check(window.right <= SCREEN[0] and window.bottom <= SCREEN[1], f"the whole window {window} is on the screen")
                # Moved no further than needed: the designed left stands, the
                # bottom meets the screen's.
                run.expect_eq((window.x, window.bottom), (harness.px(540, scale), SCREEN[1]), "left edge and bottom")
            else:
                run.expect_eq(window.origin, (0, 0), "the top-left of a window larger than the screen")
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program"], screen=SCREEN)
