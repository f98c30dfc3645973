"""Tryout.exe as a person uses it: the window, the drop-down, the button, the
list box, the keyboard, closing, DPI, and a burst of random input."""

import contextlib
import random
import time

import harness
from harness import CheckFailed, Rect, px, unit_rect
from skin import Skin, entry_scale

BACKGROUND = (0xF0, 0xF0, 0xF0)  # the active style's "backgroundstyle"
SKIN = None  # the skin bitmap, read in main()

# The stored layout, in units.
DESIGNED = (540, 270)
CLIENT = (640, 480)
COMBO = (103, 79, 329, 65)
BUTTON = (352, 152, 80, 22)
LIST = (104, 206, 200, 200)
ITEM = (106, 208, 196, 49)  # inside the list box's two-unit border
ENTRIES = 7
OWN_ROW = 19  # the platform's default row height
SET_ROW = 18  # the row height the button sets
LIST_BORDER = 2  # per edge, frame and gap


def popup_rect(row, scale):
    """Where the open drop-down must be, in client pixels."""
    x, y, w, h = COMBO
    return unit_rect(x, y + h, w, ENTRIES * row + 2 * LIST_BORDER, scale)


def centre(rect):
    return rect.x + rect.w // 2, rect.y + rect.h // 2


def dark_mask(img, rect):
    """The text pixels (darker than mid grey) of a region, cut to their bounding box."""
    pts = [(x, y) for y in range(rect.y, rect.bottom) for x in range(rect.x, rect.right) if sum(img.get_pixel(x, y)) < 3 * 128]
    if not pts:
        return None
    x0, y0 = min(p[0] for p in pts), min(p[1] for p in pts)
    return frozenset((x - x0, y - y0) for x, y in pts)


class Form1:
    """One running Tryout and what the checks need to know about it."""

    def __init__(self, run, s, scale):
        self.run, self.s, self.scale = run, s, scale
        self.entry = entry_scale(scale)
        self.app = s.launch(run.exe("program"))
        self.w = self.app.window("Form1")
        self.w.wait_pixel(2, 2, BACKGROUND)

    def u(self, x, y):
        return px(x, self.scale), px(y, self.scale)

    def client_popup(self):
        """The open drop-down, in client coordinates."""
        p = self.s.wait_popup()
        g = self.w.geometry()
        return p.rect.offset(-g.x, -g.y)

    def expect_popup(self, row, what):
        got = self.client_popup()
        self.run.expect_eq(got, popup_rect(row, self.scale), what)
        return got

    def close_popup(self):
        self.s.park_pointer()
        self.w.key("Escape")
        self.s.wait_no_popup()

    def expect_drop_down(self, row, what):
        """Opens the drop-down with a click, checks its place and size, closes it."""
        self.click_combo()
        self.expect_popup(row, what)
        self.close_popup()

    def click_combo(self):
        self.w.click(*self.u(COMBO[0] + 100, COMBO[1] + COMBO[3] / 2))

    def click_button(self):
        self.w.click(*self.u(BUTTON[0] + BUTTON[2] / 2, BUTTON[1] + BUTTON[3] / 2))

    def combo_text(self):
        shot = self.w.screenshot()
        x, y, w, h = COMBO
        return dark_mask(shot, unit_rect(x + 2, y + 2, w - 40, h - 4, self.scale))

    def close(self, how):
        if how == "alt+F4":
            self.w.alt_f4()
        else:
            self.w.close()
        self.run.expect_eq(self.app.wait(timeout=30), 0, f"exit code after {how}")


def place_client_edge(s, top, timeout=30.0):
    """Moves Form1 until its client area's top is at screen y `top` and stays
    there for half a second: on a busy machine a configure event from the X
    server may still move the window after Win32 said it was placed. Returns
    the client tops seen, for the failure message."""
    seen = []
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        now = s.win32_rects("Form1")
        seen.append(now.client_before.y)
        if now.client_before.y == top:
            time.sleep(0.5)
            if s.win32_rects("Form1").client_before.y == top:
                break
            continue
        s.move_window("Form1", now.window_before.x, now.window_before.y + top - now.client_before.y)
    return seen


def check_window(run, s, f, scale):
    g = f.w.geometry()
    run.expect_eq(g.size, (px(CLIENT[0], scale), px(CLIENT[1], scale)), "client size")
    rects = s.win32_rects("Form1")
    run.expect_eq(rects.window_before.origin, (px(DESIGNED[0], scale), px(DESIGNED[1], scale)), "window at its designed place")
    run.expect_eq(rects.client_before.size, g.size, "Win32 and X agree on the client size")


def check_drop_down(run, s, f):
    f.click_combo()
    rect = f.expect_popup(OWN_ROW, "drop-down opened by a click: rows of their own height")
    shot = f.w.screenshot()
    # Seven rows in order: the first is the selected one (the default list
    # item style's selection), each row holds a different text.
    row = px(OWN_ROW, f.scale)
    selected = SKIN.middle("listitem.selection", f.entry)
    run.expect_pixel(shot, rect.x + rect.w - px(10, f.scale), rect.y + px(LIST_BORDER + OWN_ROW / 2, f.scale), selected, what="first row selected")
    texts = []
    for i in range(1, ENTRIES):
        band = unit_rect(COMBO[0] + LIST_BORDER, COMBO[1] + COMBO[3] + LIST_BORDER + i * OWN_ROW, 100, OWN_ROW, f.scale)
        texts.append(dark_mask(shot, band))
    run.check(all(texts), f"every row from the second to the seventh shows text (row height {row} px)", shot)
    run.check(len(set(texts)) == ENTRIES - 1, "the rows show different texts", shot)
    f.close_popup()
    return texts


def check_choosing(run, s, f):
    """Down steps through the entries (each shows another text in the closed
    combo box), Home goes back to the first, and a click on the fourth row of
    the drop-down chooses it. Returns what the combo box showed for each entry."""
    # What the closed combo box shows for each entry, stepping with the keys.
    f.click_combo()
    f.close_popup()
    shown = [f.combo_text()]
    for _ in range(ENTRIES - 1):
        f.w.key("Down")
        previous = shown[-1]
        shown.append(s.wait_until(lambda: (lambda t: t if t and t != previous else None)(f.combo_text()),
                                  timeout=5, what="the next entry in the combo box"))
    f.w.key("Home")
    s.wait_until(lambda: f.combo_text() == shown[0], timeout=5, what="the first entry again")
    run.check(all(shown) and len(set(shown)) == ENTRIES, "each entry shows a different text in the combo box")
    before = f.combo_text()
    f.click_combo()
    rect = f.client_popup()
    f.w.click(*f.u(COMBO[0] + 60, COMBO[1] + COMBO[3] + LIST_BORDER + 3.5 * OWN_ROW))
    s.wait_no_popup()
    after = f.combo_text()
    run.check(after is not None and after != before, "the closed combo box shows another entry")
    run.check(after == shown[3], "it shows the fourth entry")
    return shown


def check_item_colours(run, s, f):
    """A click selects ListBoxItem1: its text turns from blue to black."""
    scale = f.scale
    item = unit_rect(*ITEM, scale)
    view = unit_rect(LIST[0] + LIST_BORDER, LIST[1] + LIST_BORDER, LIST[2] - 2 * LIST_BORDER,
                     LIST[3] - 2 * LIST_BORDER, scale)
    s.park_pointer()
    before = f.w.screenshot().crop(view)
    run.check(before.count((0, 0, 0xFF)) > 0 and before.count((0, 0, 0)) == 0, "blue text before", before)
    f.w.click(item.x + px(150 - ITEM[0], scale), item.y + px(10, scale))
    s.park_pointer()
    after = s.wait_until(lambda: (lambda i: i if i.count((0, 0, 0)) > 0 and i.count((0, 0, 0xFF)) == 0 else None)(
        f.w.screenshot().crop(view)), timeout=5, what="black text after the click")
    run.check(after.count((0, 0, 0)) == before.count((0, 0, 0xFF)), "the same glyphs in the other colour", after)


def check_tab_order(run, s, f):
    """Tab goes ComboBox1, Button1, ListBox1 and round; Shift+Tab back."""
    scale = f.scale
    # A click on the combo box focuses it (and opens the drop-down).
    f.click_combo()
    f.client_popup()
    f.close_popup()
    combo_rect = unit_rect(*COMBO, scale)
    button_rect = unit_rect(*BUTTON, scale)
    s.park_pointer()

    def focused_look(rect, name):
        # Only at the scales the skin has entries for is the frame drawn 1:1.
        return SKIN.corners_differences(f.w.screenshot(), rect, name, f.entry, BACKGROUND) == 0

    def focus_is(combo, button, what):
        # Waits for the repaint that follows the key, then checks each look.
        looks = lambda: (focused_look(combo_rect, "combo.hot"), focused_look(button_rect, "button.focused"))  # noqa: E731
        with contextlib.suppress(CheckFailed):
            s.wait_until(lambda: looks() == (combo, button), timeout=5, what=f"{what}: the focus looks")
        shot = f.w.screenshot()
        run.check(focused_look(combo_rect, "combo.hot") == combo, f"{what}: combo box focused look {'on' if combo else 'off'}", shot)
        run.check(focused_look(button_rect, "button.focused") == button, f"{what}: button focused look {'on' if button else 'off'}", shot)

    focus_is(True, False, "start")
    f.w.key("Tab")
    focus_is(False, True, "after Tab")
    f.w.key("Tab")
    focus_is(False, False, "after a second Tab (the list box shows no focus effect)")
    f.w.key("Tab")
    focus_is(True, False, "after a third Tab")
    f.w.key("shift+Tab")
    focus_is(False, False, "after Shift+Tab")
    f.w.key("shift+Tab")
    focus_is(False, True, "after a second Shift+Tab")


def main(run, s):
    global SKIN
    SKIN = Skin(run.exe("skin"))
    # The quick subset: the window, its controls and closing, at 100 %.
    for dpi in (96,) if run.args.smoke else (96, 144):
        scale = dpi / 96
        s.set_dpi(dpi)
        f = None
        with run.case(f"{dpi} dpi: window, designed place and client area"):
            f = Form1(run, s, scale)
            check_window(run, s, f, scale)
        if f is None:
            continue

        with run.case(f"{dpi} dpi: click opens seven rows of their own height; Escape closes"):
            texts = check_drop_down(run, s, f)

        with run.case(f"{dpi} dpi: Alt+Down opens the drop-down, a click outside closes it"):
            f.w.key("alt+Down")
            f.expect_popup(OWN_ROW, "drop-down opened by Alt+Down")
            f.w.click(*f.u(600, 450))
            s.wait_no_popup()

        with run.case(f"{dpi} dpi: choosing a row changes what the closed combo box shows"):
            check_choosing(run, s, f)

        with run.case(f"{dpi} dpi: a click selects ListBoxItem1, whose text turns from blue to black"):
            check_item_colours(run, s, f)

        with run.case(f"{dpi} dpi: Tab order ComboBox1, Button1, ListBox1"):
            check_tab_order(run, s, f)

        with run.case(f"{dpi} dpi: Space on the focused button sets the row height to 18"):
            f.w.key("space")
            f.expect_drop_down(SET_ROW, "drop-down after the button fired")

        with run.case(f"{dpi} dpi: a second click of Button1 changes nothing"):
            f.click_button()
            f.expect_drop_down(SET_ROW, "drop-down after another click of the button")

        with run.case(f"{dpi} dpi: Alt+F4 ends the program with exit code 0"):
            f.close("alt+F4")

    if run.args.smoke:
        return
    s.set_dpi(96)
    with run.case("a window-manager close ends the program with exit code 0"):
        f = Form1(run, s, 1)
        f.close("WM_DELETE_WINDOW")

    with run.case("a click of Button1 before the first drop-down gives rows of 18"):
        f = Form1(run, s, 1)
        f.click_button()
        f.expect_drop_down(SET_ROW, "drop-down after one click of the button")
        f.close("WM_DELETE_WINDOW")

    with run.case("WM_DPICHANGED to 144 dpi: moved to the suggested rectangle, painted at scale 1.5"):
        f = Form1(run, s, 1)
        before = s.win32_rects("Form1")
        suggested = Rect(300, 200, 1000, 780)
        report = s.send_dpi_changed("Form1", 144, suggested)
        run.expect_eq(report.window_after, suggested, "window rectangle after the message")
        g = f.w.geometry()
        run.expect_eq(g.size, report.client_after.size, "client area follows the window")
        run.check(g.size != before.client_before.size, "the client area changed size")
        f.scale = 1.5
        f.entry = 1.5
        s.park_pointer()
        shot = f.w.wait_pixel(*f.u(BUTTON[0] + 40, BUTTON[1] + 4), SKIN.middle("button.normal", 1.5))
        # The combo box has the focus from the start: its focused (= hot) cut-out.
        run.expect_pixel(shot, *f.u(COMBO[0] + 200, COMBO[1] + 5), SKIN.middle("combo.hot", 1.5), what="combo box field at scale 1.5")
        run.expect_pixel(shot, *f.u(COMBO[0] - 2, COMBO[1] + 30), BACKGROUND, what="left of the combo box at scale 1.5")
        run.expect_pixel(shot, *f.u(LIST[0] + 100, LIST[1] + 150), SKIN.middle("listbox.frame", 1.5), what="list box at scale 1.5")
        bad = SKIN.corners_differences(shot, unit_rect(*COMBO, 1.5), "combo.hot", 1.5, BACKGROUND)
        run.check(bad == 0, f"combo frame corners from the 1.5 entry ({bad} pixels differ)", shot)
        # The text follows the scale too: the entry in the combo box is taller.
        f.expect_drop_down(OWN_ROW, "drop-down at scale 1.5")
        f.close("WM_DELETE_WINDOW")

    with run.case("near the bottom of the screen the drop-down opens above the combo box; moving the window closes it"):
        f = Form1(run, s, 1)
        before = s.win32_rects("Form1")
        combo = unit_rect(*COMBO, 1)
        # The combo box's bottom 40 pixels above the screen's (the work area
        # without a window manager): seven rows do not fit below it.
        target = harness.SCREEN_H - 40
        seen = place_client_edge(s, target - combo.bottom)
        client = s.win32_rects("Form1").client_before
        run.expect_eq(client.y + combo.bottom, target, f"the combo box's bottom on the screen (client tops seen: {seen})")
        f.w.wait_pixel(2, 2, BACKGROUND)
        f.click_combo()
        got = s.wait_popup().rect
        height = ENTRIES * OWN_ROW + 2 * LIST_BORDER
        run.expect_eq(got, Rect(client.x + combo.x, client.y + combo.y - height, combo.w, height),
                      "the drop-down right above the combo box, seven rows")
        run.check(got.y >= 0 and got.bottom <= harness.SCREEN_H, f"the drop-down {got} is on the screen")
        s.move_window("Form1", before.window_before.x, before.window_before.y + 20)
        s.wait_no_popup()
        f.close("WM_DELETE_WINDOW")

    with run.case("2,000 random clicks and keys leave it responsive with seven entries"):
        f = Form1(run, s, 1)
        rng = random.Random(20261215)
        keys = ["Tab", "shift+Tab", "Up", "Down", "Home", "End", "Return", "space", "Escape", "F4", "alt+Down", "alt+Up", "Page_Down"]
        commands = []
        for _ in range(2000):
            if rng.random() < 0.6:
                commands.append(["mousemove", "--window", str(f.w.id), str(rng.randrange(CLIENT[0])), str(rng.randrange(CLIENT[1])), "click", "1"])
            else:
                commands.append(["key", rng.choice(keys)])
        f.w.focus()
        for start in range(0, len(commands), 100):
            s.xdotool(*[arg for command in commands[start:start + 100] for arg in command], timeout=120)
        run.check(f.app.running(), "still running after the burst")
        s.park_pointer()
        f.w.key("Escape")
        s.wait_no_popup()
        f.click_combo()
        got = f.client_popup()
        heights = {popup_rect(OWN_ROW, 1).h, popup_rect(SET_ROW, 1).h}
        run.check(got.h in heights, f"the drop-down still holds seven rows (height {got.h}, expected one of {sorted(heights)})")
        f.close_popup()
        f.close("WM_DELETE_WINDOW")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program", "skin"])
