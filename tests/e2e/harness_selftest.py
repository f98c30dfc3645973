"""The end-to-end harness checked against its own fixture (tools/harness_fixture.cpp).

Independent of the product: geometry from X against the window's own Win32
rectangles, exact pixels, a click landing on the right client pixel, a key
reaching the focused window, an override-redirect popup found with its
geometry, both clean closes with the program's exit code, the DPI setting,
and a WM_DPICHANGED message arriving with its suggested rectangle.
"""

import harness
from harness import Rect

CAPTION = "HarnessFixture"
CLIENT = (320, 240)
BACKGROUND = (0x20, 0x40, 0x60)
RED, GREEN, BLUE = (0xFF, 0, 0), (0, 0xFF, 0), (0, 0, 0xFF)
KEY_OFF, KEY_ON = (0x80, 0x80, 0x80), (0xFF, 0x80, 0x00)
MARKER = (0xFF, 0xFF, 0x00)
POPUP = (0xFF, 0x00, 0xFF)
POPUP_SIZE = (100, 60)
DPI_PATCH = (170, 20)


def dpi_colour(dpi):
    return (dpi & 0xFF, (dpi >> 8) & 0xFF, 0x5A)


def start(run, s, *args):
    app = s.launch(run.exe("fixture"), args=args)
    w = app.window(CAPTION)
    shot = w.wait_pixel(20, 20, RED)  # painted
    return app, w, shot


def main(run, s):
    with run.case("geometry and pixels"):
        app, w, shot = start(run, s)
        g = w.geometry()
        run.expect_eq(g.size, CLIENT, "client size from X", shot)
        # X's view of the client area must match the program's own.
        win32 = s.win32_rects(CAPTION)
        run.expect_eq(g, win32.client_before, "X window against the Win32 client rectangle")
        run.check(win32.window_before.x < g.x and win32.window_before.y < g.y, f"frame {win32.window_before} should enclose client {g}")
        for (x, y), colour, what in [((0, 0), BACKGROUND, "top-left corner"), ((319, 239), BACKGROUND, "bottom-right corner"),
                                     ((10, 10), RED, "red patch first pixel"), ((49, 49), RED, "red patch last pixel"),
                                     ((50, 50), BACKGROUND, "just past the red patch"), ((80, 30), GREEN, "green patch"),
                                     ((130, 30), BLUE, "blue patch"), (DPI_PATCH, dpi_colour(96), "DPI patch at 96 DPI"),
                                     ((30, 80), KEY_OFF, "key patch")]:
            run.expect_pixel(shot, x, y, colour, what=what)
        run.expect_eq(shot.bbox(RED), Rect(10, 10, 40, 40), "red patch bounds")
        # A part of the client: coordinates of the part, origin client-relative.
        part = w.screenshot(Rect(100, 0, 60, 60))
        run.expect_eq((part.width, part.height, part.origin), (60, 60, (100, 0)), "client part shape")
        run.expect_pixel(part, 30, 30, BLUE, what="blue patch in the part")
        run.expect_pixel(part, 5, 30, BACKGROUND, what="gap before the blue patch in the part")
        # The root screenshot shows the same pixels at screen coordinates.
        screen = s.screenshot()
        run.expect_pixel(screen, g.x + 80, g.y + 30, GREEN, what="green patch on the whole screen")
        run.check(not s.popups(), f"no popup expected yet: {s.popups()}")
        w.key("Escape")
        run.expect_eq(app.wait(), 43, "exit code after Escape")

    with run.case("mouse, keyboard and popup"):
        app, w, _ = start(run, s)
        g = w.geometry()
        w.click(150, 150)
        shot = w.wait_pixel(150, 150, MARKER)
        run.expect_eq(shot.bbox(MARKER), Rect(149, 149, 3, 3), "click marker centred on the click")
        w.key("space")
        w.wait_pixel(30, 80, KEY_ON)
        w.type(" ")  # a typed space toggles it back
        w.wait_pixel(30, 80, KEY_OFF)

        w.click(40, 120, button=3)
        popup = s.wait_popup()
        run.expect_eq(popup.rect, Rect(g.x + 40, g.y + 120, *POPUP_SIZE), "popup geometry")
        screen = s.wait_until(lambda: (lambda img: img if img.get_pixel(50, 30) == POPUP else None)(s.screenshot(popup.rect)),
                              what="the popup to be painted")
        run.expect_eq(screen.colours(), {POPUP: POPUP_SIZE[0] * POPUP_SIZE[1]}, "popup pixels")
        # The client screenshot comes from the root window, so the popup shows in it too.
        run.expect_pixel(w.screenshot(), 45, 125, POPUP, what="popup over the client")
        w.click(40, 110, button=3)
        s.wait_no_popup()
        w.key("Escape")
        run.expect_eq(app.wait(), 43, "exit code after Escape")

    with run.case("close by WM_DELETE_WINDOW and by alt+F4"):
        app, w, _ = start(run, s, "--close-code=42")
        w.close()
        run.expect_eq(app.wait(), 42, "exit code after WM_DELETE_WINDOW")
        run.check(not w.exists(), "window gone after WM_DELETE_WINDOW")
        # This time the code comes from a file beside the program.
        app = s.launch(run.exe("fixture"), files={"harness_fixture.cfg": b"close-code=7\n"})
        w = app.window(CAPTION)
        w.wait_pixel(20, 20, RED)
        w.alt_f4()
        run.expect_eq(app.wait(), 7, "exit code after alt+F4")

    with run.case("DPI setting and WM_DPICHANGED"):
        s.set_dpi(144)
        app, w, shot = start(run, s)
        run.expect_pixel(shot, *DPI_PATCH, dpi_colour(144), what="DPI patch at 144 DPI")
        before = s.win32_rects(CAPTION)
        suggested = Rect(300, 200, 500, 400)
        report = s.send_dpi_changed(CAPTION, 192, suggested)
        run.expect_eq(report.window_before, before.window_before, "window rectangle before the message")
        run.expect_eq(report.window_after, suggested, "window rectangle after the message")
        # The frame keeps its thickness, so the client moves and grows with the window.
        border_x = before.client_before.x - before.window_before.x
        border_y = before.client_before.y - before.window_before.y
        g = s.wait_until(lambda: (lambda r: r if r.origin == (suggested.x + border_x, suggested.y + border_y) else None)(w.geometry()),
                         what="the X window to follow the move")
        run.expect_eq(g, report.client_after, "X window against the Win32 client rectangle after the move")
        shot = w.wait_pixel(*DPI_PATCH, dpi_colour(192))
        run.expect_pixel(shot, 20, 20, RED, what="red patch after the move")
        w.close()
        run.expect_eq(app.wait(), 42, "exit code")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["fixture"])
