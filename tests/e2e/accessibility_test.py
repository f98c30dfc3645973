"""Tryout.exe as a screen reader sees it from another process: the tree of
accessible objects with roles, names, values, states and screen locations at
96 and 144 dpi, the default action of the button, accSelect, the win events
of Tab, of the drop-down and of typing into the combo box, and objects called after the window closed."""

import json

import harness
from harness import CheckFailed, Rect, px, unit_rect


# The stored layout, in units.
COMBO = (103, 79, 329, 65)
BUTTON = (352, 152, 80, 22)
LIST = (104, 206, 200, 200)
ITEM = (106, 208, 196, 49)
ROWS = ["123", "234", "345", "456", "567", "789", "890"]
OWN_ROW = 19
SET_ROW = 18
LIST_BORDER = 2

SELFLAG_TAKEFOCUS = 1
SELFLAG_TAKESELECTION = 2


def located(element):
    loc = element.get("location")
    return Rect(*loc) if loc else None


class Probe:
    """The accessibility probe (tools/acc_probe.cpp) against one window."""

    def __init__(self, run, s):
        self.run, self.s = run, s
        self.exe = run.exe("probe")

    def call(self, *args):
        done = self.s.run_tool(self.exe, args, timeout=60)
        out = done.stdout.decode(errors="replace")
        if done.returncode != 0:
            raise CheckFailed(f"acc_probe {' '.join(args)} ended with {done.returncode}: {out} {done.stderr.decode(errors='replace')}")
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")]

    def tree(self):
        lines = self.call("tree", "Form1")
        elements = {e["path"]: e for e in lines if "path" in e}
        focus = next((e["focus"] for e in lines if "focus" in e), None)
        return elements, focus

    def listen(self, seconds):
        """Starts listening for win events; returns the running probe once it listens."""
        app = self.s.launch(self.exe, ["events", "Form1", str(seconds)])
        self.s.wait_until(lambda: '"ready"' in app.output() or not app.running(), timeout=30, what="the probe to listen")
        if not app.running() and '"ready"' not in app.output():
            raise CheckFailed(f"the probe did not start listening: {app.output()}")
        return app

    def events(self, app, count, timeout=20):
        """The first `count` events of a listening probe (waits for them)."""
        def got():
            lines = [json.loads(line) for line in app.output().splitlines() if line.startswith('{"event"')]
            return lines if len(lines) >= count else None
        try:
            return self.s.wait_until(got, timeout=timeout, what=f"{count} win events")
        except CheckFailed:
            raise CheckFailed(f"expected {count} win events, got: {app.output()}")


def summary(events):
    return [(e["event"], e.get("role"), e.get("name")) for e in events]


def check_tree_closed(run, elements, focus, origin, scale):
    def at(x, y, w, h):
        return unit_rect(x, y, w, h, scale).offset(*origin)

    root = elements[""]
    run.expect_eq((root["role"], root["name"], root["children"]), ("client", "Form1", 3), "the form's client")
    run.expect_eq(located(root), at(0, 0, 640, 480), "the client's location")
    run.expect_eq(root["navigation"], ["ComboBox1", "Button1", "ListBox1"], "navigation through the form's children")

    combo = elements["1"]
    run.expect_eq((combo["role"], combo["name"], combo["value"], combo["action"]), ("combobox", "ComboBox1", "123", "Open"), "combo box")
    run.check({"collapsed", "focusable", "haspopup"} <= set(combo["states"]), f"combo box states {combo['states']}")
    run.expect_eq(located(combo), at(*COMBO), "combo box location")
    run.expect_eq(combo["hit"], "ComboBox1", "hit test at the combo box's centre")

    drop = elements["1.1"]
    run.expect_eq((drop["role"], drop["name"], drop["children"], drop["location"]), ("list", "ComboBox1", 7, None), "closed drop-down list")
    run.check("invisible" in drop["states"], f"closed drop-down list states {drop['states']}")
    run.expect_eq([elements[f"1.1.{i}"]["name"] for i in range(1, 8)], ROWS, "the drop-down's rows")
    run.check(all("invisible" in elements[f"1.1.{i}"]["states"] for i in range(1, 8)), "closed rows are invisible")

    button = elements["2"]
    run.expect_eq((button["role"], button["name"], button["action"], button["value"]), ("pushbutton", "Button1", "Press", None), "button")
    run.expect_eq(located(button), at(*BUTTON), "button location")
    run.expect_eq(button["hit"], "Button1", "hit test at the button's centre")

    lst = elements["3"]
    run.expect_eq((lst["role"], lst["name"], lst["children"]), ("list", "ListBox1", 1), "list box")
    run.expect_eq(located(lst), at(*LIST), "list box location")
    run.expect_eq(lst["hit"], "ListBox1", "hit test at the list box's centre (below its item)")
    run.expect_eq(lst["navigation"], ["ListBoxItem1"], "navigation into the list box")

    item = elements["3.1"]
    run.expect_eq((item["role"], item["name"]), ("listitem", "ListBoxItem1"), "list item")
    run.expect_eq(located(item), at(*ITEM), "list item location")
    run.expect_eq(item["hit"], "ListBoxItem1", "hit test at the item's centre")
    run.check("selectable" in item["states"], f"list item states {item['states']}")
    run.expect_eq(set(elements), {"", "1", "1.1", "2", "3", "3.1"} | {f"1.1.{i}" for i in range(1, 8)}, "every element")


def main(run, s):
    probe = Probe(run, s)
    for dpi in (96, 144):
        scale = dpi / 96
        s.set_dpi(dpi)
        app = w = None
        with run.case(f"{dpi} dpi: the tree, its locations and hit tests"):
            app = s.launch(run.exe("program"))
            w = app.window("Form1")
            origin = w.geometry().origin
            elements, focus = probe.tree()
            check_tree_closed(run, elements, focus, origin, scale)
        if app is None or w is None:
            continue

        with run.case(f"{dpi} dpi: Tab gives focus events ComboBox1, Button1, ListBox1"):
            # A click on the combo box focuses it (and opens the drop-down); Escape closes.
            s.park_pointer()
            w.click(px(COMBO[0] + 100, scale), px(COMBO[1] + 30, scale))
            s.wait_popup()
            s.park_pointer()
            w.key("Escape")
            s.wait_no_popup()
            listener = probe.listen(6)
            w.key("Tab", "Tab", "Tab", "Tab", "Tab")
            events = probe.events(listener, 5)
            listener.wait(timeout=30)
            focus = [e.get("name") for e in events if e["event"] == "focus" and e.get("role") != "client"]
            run.expect_eq(focus, ["Button1", "ListBox1", "ComboBox1", "Button1", "ListBox1"], "focus events of five Tabs")
            w.key("Tab")  # back to the combo box

        with run.case(f"{dpi} dpi: opening the drop-down shows seven rows and says so"):
            listener = probe.listen(8)
            s.park_pointer()
            w.key("alt+Down")
            popup = s.wait_popup()
            events = probe.events(listener, 3)
            run.expect_eq(summary(events[:3]), [("show", "list", "ComboBox1"), ("state", "combobox", "ComboBox1"), ("focus", "listitem", "123")],
                          "events of the opening drop-down")
            run.check("expanded" in events[1]["states"], f"expanded with the drop-down open: {events[1]}")
            elements, focus = probe.tree()
            run.expect_eq(focus, "123", "the focus is on the highlighted row")
            drop = elements["1.1"]
            run.check("invisible" not in drop["states"], f"open drop-down list states {drop['states']}")
            run.expect_eq(located(drop), popup.rect, "the drop-down list is where its window is")
            run.expect_eq(drop["selection"], "123", "the drop-down's selection")
            # The list fills its window's whole pixels: at 150 % the combo
            # box's 329 units are 493 pixels, not 493.5.
            list_w = popup.rect.w / scale
            for i, name in enumerate(ROWS):
                row = elements[f"1.1.{i + 1}"]
                rect = unit_rect(LIST_BORDER, LIST_BORDER + i * OWN_ROW, list_w - 2 * LIST_BORDER, OWN_ROW, scale).offset(*popup.rect.origin)
                run.expect_eq((row["name"], located(row)), (name, rect), f"row {i + 1}")
                run.expect_eq(row.get("hit"), name, f"hit test at row {i + 1}")
                run.expect_eq("selected" in row["states"], i == 0, f"row {i + 1} selected")
            run.check("expanded" in elements["1"]["states"], "the combo box is expanded")
            listener.wait(timeout=30)

            listener = probe.listen(6)
            w.key("Down", "Return")
            s.wait_no_popup()
            events = probe.events(listener, 6)
            got = summary(events)
            run.check(("focus", "listitem", "234") in got and ("selection", "listitem", "234") in got, f"the highlight moved: {got}")
            run.check(("hide", "list", "ComboBox1") in got, f"the list was hidden: {got}")
            run.check(("value", "combobox", "ComboBox1") in got, f"the value changed: {got}")
            run.expect_eq(got[-1], ("focus", "combobox", "ComboBox1"), "the focus is back on the combo box")
            listener.wait(timeout=30)
            elements, _ = probe.tree()
            run.expect_eq(elements["1"]["value"], "234", "the combo box's value")

        with run.case(f"{dpi} dpi: typing into the focused combo box selects by the typed prefix"):
            # Characters typed within a second of each other form a prefix.
            listener = probe.listen(6)
            w.type("45")
            listener.wait(timeout=30)
            got = summary(probe.events(listener, 1))
            run.expect_eq([e for e in got if e[0] == "value"], [("value", "combobox", "ComboBox1")],
                          f"one value change for the typed prefix: {got}")
            elements, _ = probe.tree()
            run.expect_eq(elements["1"]["value"], "456", "the combo box's value after typing 45")
            # With the drop-down open the typed character moves the highlight;
            # Return chooses it.
            s.park_pointer()
            w.key("alt+Down")
            s.wait_popup()
            w.type("7")
            s.wait_until(lambda: probe.tree()[0]["1.1"].get("selection") == "789", timeout=10,
                         what="the highlight on 789")
            w.key("Return")
            s.wait_no_popup()
            elements, _ = probe.tree()
            run.expect_eq(elements["1"]["value"], "789", "the combo box's value after typing 7 in the drop-down")

        with run.case(f"{dpi} dpi: accSelect selects ListBoxItem1 on screen"):
            probe.call("select", "Form1", "ListBoxItem1", str(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION))
            # A selected ListBoxItem1 writes its text in black instead of blue.
            view = unit_rect(LIST[0] + LIST_BORDER, LIST[1] + LIST_BORDER, LIST[2] - 2 * LIST_BORDER,
                             LIST[3] - 2 * LIST_BORDER, scale)
            s.wait_until(lambda: (lambda i: i.count((0, 0, 0)) > 0 and i.count((0, 0, 0xFF)) == 0)(
                w.screenshot().crop(view)), timeout=10, what="ListBoxItem1's text in black")
            elements, focus = probe.tree()
            run.check("selected" in elements["3.1"]["states"], f"item states {elements['3.1']['states']}")
            run.expect_eq(elements["3"]["selection"], "ListBoxItem1", "the list box's selection")
            run.expect_eq(focus, "ListBox1", "the focus moved to the list box")

        with run.case(f"{dpi} dpi: accDoDefaultAction on Button1 sets the rows to 18"):
            probe.call("do", "Form1", "Button1")
            s.park_pointer()
            w.focus()
            w.key("Tab")  # the combo box, after the list box
            w.key("alt+Down")
            popup = s.wait_popup()
            x, y, width, h = COMBO
            run.expect_eq(popup.rect.offset(-w.geometry().x, -w.geometry().y), unit_rect(x, y + h, width, 7 * SET_ROW + 2 * LIST_BORDER, scale),
                          "the next drop-down: seven rows of 18 plus the border")
            elements, _ = probe.tree()
            row = located(elements["1.1.7"])
            run.expect_eq(row.h, px(LIST_BORDER + 7 * SET_ROW, scale) - px(LIST_BORDER + 6 * SET_ROW, scale), "the last row's height")
            s.park_pointer()
            w.key("Escape")
            s.wait_no_popup()

        with run.case(f"{dpi} dpi: objects called after the window closed fail cleanly"):
            holder = s.launch(run.exe("probe"), ["after-close", "Form1"])
            s.wait_until(lambda: '"ready"' in holder.output() or not holder.running(), timeout=30, what="the probe to hold objects")
            run.check('"ready"' in holder.output(), f"the probe holds objects: {holder.output()}")
            w.close()
            run.expect_eq(app.wait(timeout=30), 0, "the program's exit code")
            run.expect_eq(holder.wait(timeout=30), 0, f"the probe's exit code ({holder.output()})")
            calls = [json.loads(line) for line in holder.output().splitlines() if line.startswith('{"call"')]
            run.expect_eq(len(calls), 6, "calls made on the stale objects")
            run.check(all(int(c["hr"], 16) & 0x80000000 for c in calls), f"every call failed: {calls}")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program", "probe"])
