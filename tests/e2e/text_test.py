"""Tryout.exe's text from the system's font engine: ListBoxItem1 in large
underlined blue monospace type, black once selected, drawn at the screen's
size at 96, 144 and 192 dpi; nothing else inside ListBox1; the drop-down
still shows seven readable rows of 18 units after Button1 is pressed."""

import harness
from harness import Rect, px, unit_rect

BACKGROUND = (0xF0, 0xF0, 0xF0)
COMBO = (103, 79, 329, 65)
BUTTON = (352, 152, 80, 22)
LIST = (104, 206, 200, 200)
ITEM = (106, 208, 196, 49)
BORDER = 2
BLUE = (0, 0, 0xFF)
BLACK = (0, 0, 0)


def pixels(img):
    return [(x, y, img.get_pixel(x, y)) for y in range(img.height) for x in range(img.width)]


def text_or_background(c, inside, ink):
    """A pixel of the list's inside, or of the text (ink blended over it)."""
    if c == inside or c == ink:
        return True
    # Blends of pure blue or black over a grey: red and green equal, blue
    # between the two ends.
    lo, hi = sorted((inside[2], ink[2]))
    return abs(c[0] - c[1]) <= 1 and c[0] <= inside[0] and lo - 1 <= c[2] <= hi + 1


def underline_row(img, ink, min_run):
    """The lowest row holding an unbroken run of `ink` at least `min_run` long."""
    best = None
    for y in range(img.height):
        run = longest = 0
        for x in range(img.width):
            run = run + 1 if img.get_pixel(x, y) == ink else 0
            longest = max(longest, run)
        if longest >= min_run:
            best = y
    return best


def main(run, s):
    heights = {}
    for dpi in (96, 144, 192):
        scale = dpi / 96
        s.set_dpi(dpi)
        app = s.launch(run.exe("program"))
        w = app.window("Form1")
        w.wait_pixel(2, 2, BACKGROUND)
        s.park_pointer()
        view = unit_rect(LIST[0] + BORDER, LIST[1] + BORDER, LIST[2] - 2 * BORDER, LIST[3] - 2 * BORDER, scale)
        item = unit_rect(*ITEM, scale)

        with run.case(f"{dpi} dpi: ListBoxItem1 in pure blue, underlined, nothing else in the list"):
            shot = w.screenshot()
            img = shot.crop(view)
            inside = img.get_pixel(img.width - 2, img.height - 2)
            cores = img.count(BLUE)
            run.check(cores > 100 * scale * scale, f"{cores} glyph-core pixels of pure #0000FF", img)
            run.check(img.count(BLACK) == 0, "no black text while not selected", img)
            stray = [(x, y, c) for (x, y, c) in pixels(img) if not text_or_background(c, inside, BLUE)]
            run.check(not stray, f"only text and the list's inside in ListBox1 (no check box or accessory): {stray[:5]}", img)
            ink = img.bbox(BLUE)
            row = underline_row(img, BLUE, int(150 * scale))
            run.check(row is not None, "a row of text-coloured underline pixels", img)
            if row is not None and ink is not None:
                glyph_rows = [y for y in range(ink.y, ink.bottom) if y != row and any(
                    img.get_pixel(x, y) == BLUE for x in range(img.width))]
                run.check(glyph_rows and row > sum(glyph_rows) / len(glyph_rows), "the underline runs under the glyphs", img)
                run.check(row < view.h, "the underline is inside the list's viewport", img)
            # The text is larger than the item: it reaches past the item's top
            # or bottom edge, and the list, not the item, cuts it.
            if ink is not None:
                heights[dpi] = ink.h
                run.check(ink.x >= px(3, scale) - 1, "left-aligned in the text part", img)
                run.check(ink.right >= view.w - 2, "one line, never shrunk: it runs to the list's right edge", img)
            run.save_image(img, f"list-{dpi}")

        with run.case(f"{dpi} dpi: a click selects ListBoxItem1 and its text turns pure black"):
            w.click(item.x + px(150 - ITEM[0], scale), item.y + px(10, scale))
            s.park_pointer()
            img = s.wait_until(lambda: (lambda i: i if i.count(BLACK) > 0 and i.count(BLUE) == 0 else None)(
                w.screenshot().crop(view)), timeout=5, what="black text")
            run.check(underline_row(img, BLACK, int(150 * scale)) is not None, "the underline turns black too", img)

        with run.case(f"{dpi} dpi: after Button1, the drop-down shows seven rows of 18 units"):
            w.click(*[px(v, scale) for v in (BUTTON[0] + BUTTON[2] / 2, BUTTON[1] + BUTTON[3] / 2)])
            w.click(px(COMBO[0] + 100, scale), px(COMBO[1] + COMBO[3] / 2, scale))
            p = s.wait_popup()
            g = w.geometry()
            rect = p.rect.offset(-g.x, -g.y)
            run.expect_eq(rect, unit_rect(COMBO[0], COMBO[1] + COMBO[3], COMBO[2], 7 * 18 + 2 * BORDER, scale), "popup")
            shot = s.screenshot(p.rect)
            rows = []
            for i in range(7):
                band_img = shot.crop(unit_rect(BORDER + 4, BORDER + i * 18 + 2, 100, 14, scale))
                dark = sum(1 for (_, _, c) in pixels(band_img) if sum(c) < 3 * 128)
                rows.append(dark)
            run.check(all(d > 0 for d in rows), f"every row shows dark text: {rows}", shot)
            colours = shot.colours()
            run.check(len(colours) > 3, "a highlight and text besides the frame", shot)
            run.save_image(shot, f"dropdown-{dpi}")
            w.key("Escape")
            s.wait_no_popup()
        app.kill()

    with run.case("the text is drawn at the screen's size: glyph height follows the scale"):
        if 96 in heights:
            for dpi in (144, 192):
                if dpi in heights:
                    run.expect_near(heights[dpi] / heights[96], dpi / 96, 0.1, f"glyph height ratio at {dpi} dpi")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program"])
