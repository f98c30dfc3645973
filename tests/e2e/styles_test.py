"""Tryout.exe drawn from its styles: the combo box frame cut from the skin
bitmap at every scale without seams, its states, the pressed arrow, and the
button and list box drawn by the platform's active style."""

import math
import time

import harness
from harness import Rect, px, unit_rect
from skin import Skin, entry_scale

BACKGROUND = (0xF0, 0xF0, 0xF0)
COMBO = (103, 79, 329, 65)
BUTTON = (352, 152, 80, 22)
LIST = (104, 206, 200, 200)


def uniform_runs(shot, points):
    """The positions along a line of pixels where the colour changes."""
    changes = []
    previous = None
    for (x, y) in points:
        c = shot.get_pixel(x, y)
        if previous is not None and c != previous:
            changes.append((x, y))
        previous = c
    return changes


def check_no_seams(run, shot, combo, cap, inset, what):
    """Along the frame's edges, between the corners, every row of the top and
    bottom edges and every column of the left edge (up to `inset`, where the
    entry's text may begin) keeps one colour: a gap or an overlap between
    slices would show as a different column or row."""
    for dy in range(cap):
        for y in (combo.y + dy, combo.bottom - 1 - dy):
            changes = uniform_runs(shot, [(x, y) for x in range(combo.x + cap, combo.right - cap)])
            run.check(not changes, f"{what}: row {y} of the frame's edge changes colour at {changes[:3]}", shot)
    for dx in range(min(cap, inset)):
        x = combo.x + dx
        changes = uniform_runs(shot, [(x, y) for y in range(combo.y + cap, combo.bottom - cap)])
        run.check(not changes, f"{what}: column {x} of the frame's edge changes colour at {changes[:3]}", shot)


def main(run, s):
    skin = Skin(run.exe("skin"))

    for dpi in (96, 120, 144, 168, 192):
        scale = dpi / 96
        entry = entry_scale(scale)
        s.set_dpi(dpi)
        app = None
        with run.case(f"{dpi} dpi: the combo frame comes from the {entry:g} entry, without seams"):
            app = s.launch(run.exe("program"))
            w = app.window("Form1")
            w.wait_pixel(2, 2, BACKGROUND)
            s.park_pointer()
            # The combo box has the focus at the start; Tab gives it to the
            # button, so that the combo box shows its normal frame.
            w.key("Tab")
            time.sleep(0.5)
            combo = unit_rect(*COMBO, scale)
            shot = w.screenshot()
            (l, t, r, b), caps = skin.region("combo.normal", entry)
            if entry == scale:
                bad = skin.corners_differences(shot, combo, "combo.normal", entry, BACKGROUND)
                run.check(bad == 0, f"{bad} pixels of the four corners differ from the cut-out's corners", shot)
            else:
                run.check(skin.corners_differences(shot, combo, "combo.normal", entry, BACKGROUND) > 0,
                          "the corners are drawn scaled from the larger entry, not 1:1", shot)
            cap = math.floor(caps[0] * scale / entry + 0.5)
            check_no_seams(run, shot, combo, cap, int(2 * scale), f"{dpi} dpi")
        if app is not None:
            app.kill()

    s.set_dpi(96)
    with run.case("96 dpi: normal, hot, pressed and focused frames follow the pointer and the focus"):
        app = s.launch(run.exe("program"))
        w = app.window("Form1")
        w.wait_pixel(2, 2, BACKGROUND)
        combo = unit_rect(*COMBO, 1)

        def frame_is(name, what):
            s.wait_until(lambda: skin.corners_differences(w.screenshot(), combo, name, 1.0, BACKGROUND) == 0,
                         timeout=5, what=f"{what}: the corners of {name}")

        s.park_pointer()
        frame_is("combo.hot", "at the start: focused (its focused cut-outs are the hot ones), pointer away")
        w.key("Tab")
        frame_is("combo.normal", "pointer away, no focus")
        w.move(combo.x + 100, combo.y + 30)
        frame_is("combo.hot", "pointer over the combo box")
        s.xdotool("mousedown", "1")
        frame_is("combo.pressed", "button held over the combo box")
        s.xdotool("mouseup", "1")
        s.park_pointer()
        w.key("Escape")
        s.wait_no_popup()
        # The combo box keeps the focus; its focused cut-out is the hot one.
        frame_is("combo.hot", "focused, pointer away")
        w.key("Tab")
        frame_is("combo.normal", "focus moved on to the button")
        app.kill()

    s.set_dpi(144)
    with run.case("144 dpi: the pressed arrow is cut one pixel further right"):
        app = s.launch(run.exe("program"))
        w = app.window("Form1")
        w.wait_pixel(2, 2, BACKGROUND)
        scale = 1.5
        holder = unit_rect(COMBO[0] + 309, COMBO[1] + 2, 18, 61, scale)
        # The 12 x 10 arrow centred in its holder (x 312..324, y 27.5..37.5),
        # the 18 x 15 cut-out at its own size centred in that.
        arrow = unit_rect(COMBO[0] + 312, COMBO[1] + 27.5, 12, 10, scale)
        (nl, nt, nr, nb), _ = skin.region("combo.arrow", 1.5)
        (pl, pt, pr, pb), _ = skin.region("combo.arrow.pressed", 1.5)
        aw, ah = nr - nl, nb - nt
        ax = arrow.x + (arrow.w - aw) // 2
        ay = arrow.y + (arrow.h - ah) // 2

        def arrow_from(shot, left):
            under = shot.get_pixel(holder.x, holder.y + holder.h // 2)  # the frame's middle beside the arrow
            return skin.block_differences(shot, ax, ay, left, nt, aw, ah, under, 1.5)

        s.park_pointer()
        shot = w.screenshot()
        run.check(arrow_from(shot, nl) == 0, f"normal arrow from x = {nl}", shot)
        run.check(arrow_from(shot, pl) > 0, f"the normal arrow is not the cut-out at x = {pl}", shot)
        w.move(px(COMBO[0] + 100, scale), px(COMBO[1] + 30, scale))
        s.xdotool("mousedown", "1")
        s.wait_until(lambda: arrow_from(w.screenshot(), pl) == 0, timeout=5, what="pressed arrow")
        shot = w.screenshot()
        run.check(arrow_from(shot, nl) > 0, f"the pressed arrow is not the cut-out at x = {nl}", shot)
        s.xdotool("mouseup", "1")
        app.kill()

    s.set_dpi(96)
    with run.case("96 dpi: Button1 and ListBox1 are drawn by the active style"):
        app = s.launch(run.exe("program"))
        w = app.window("Form1")
        w.wait_pixel(2, 2, BACKGROUND)
        s.park_pointer()
        shot = w.screenshot()
        bad = skin.corners_differences(shot, unit_rect(*BUTTON, 1), "button.normal", 1.0, BACKGROUND)
        run.check(bad == 0, f"Button1's corners are the default button style's ({bad} pixels differ)", shot)
        bad = skin.corners_differences(shot, unit_rect(*LIST, 1), "listbox.frame", 1.0, BACKGROUND)
        run.check(bad == 0, f"ListBox1's corners are the default list box style's ({bad} pixels differ)", shot)
        app.kill()


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program", "skin"])
