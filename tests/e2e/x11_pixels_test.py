"""The same pixels headless and on the screen: Form1 painted without a window
(tools/render_form1.cpp: the platform's own canvas and the Unix text engine,
as the native unit tests paint it) and the native program's screenshot of
the same scene (the client area just after start, the combo box focused,
nothing hovered), at Xft.dpi 96, 144 and 192 (scales 1.0, 1.5 and 2.0).

Text is what lies inside the rectangles of the controls' text parts (the
tool reports them in device pixels); every other pixel must be equal. The
masked pixels, and how many of them differ, are printed; since both paint
their text with the Unix text engine and this machine's fonts, the text
pixels must be equal too.

    x11_pixels_test.py --work-dir DIR --program build/host/app/tryout --render build/host/tests/render_form1
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from harness import CheckFailed, HarnessError, Image, Rect  # noqa: E402
from x11_session import NativeSession, run_native  # noqa: E402

BACKGROUND = (0xF0, 0xF0, 0xF0)


def render(tool: Path, scale: float, out: Path) -> tuple[Image, dict[str, Rect]]:
    """The headless paint at `scale` and the text parts' rectangles by control name."""
    done = subprocess.run([str(tool), f"{scale:g}", str(out)], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise HarnessError(f"{tool.name} {scale:g} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    texts = {}
    for line in done.stdout.decode().splitlines():
        kind, name, *edges = line.split()
        if kind == "text":
            texts[name] = Rect.from_ltrb(*map(int, edges))
    ppm = subprocess.run(["convert", str(out), "-background", "black", "-flatten", "-depth", "8", "ppm:-"],
                         capture_output=True, timeout=60, check=True).stdout
    return Image.from_ppm(ppm), texts


def differences(a: Image, b: Image, masks: list[Rect]) -> tuple[list[tuple[int, int]], int, int]:
    """Pixels outside the masks that differ, pixels inside the masks, and how
    many of those differ."""
    outside, masked, masked_differ = [], 0, 0
    for y in range(a.height):
        row = [m for m in masks if m.y <= y < m.bottom]
        start = y * a.width * 3
        line_a, line_b = a.data[start:start + a.width * 3], b.data[start:start + b.width * 3]
        if line_a == line_b and not row:
            continue
        for x in range(a.width):
            inside = any(m.x <= x < m.right for m in row)
            same = line_a[3 * x:3 * x + 3] == line_b[3 * x:3 * x + 3]
            if inside:
                masked += 1
                masked_differ += 0 if same else 1
            elif not same:
                outside.append((x, y))
    return outside, masked, masked_differ


def diff_image(a: Image, b: Image, masks: list[Rect]) -> Image:
    """Equal pixels grey, masked ones dark blue, differing ones red."""
    out = bytearray()
    for y in range(a.height):
        for x in range(a.width):
            i = 3 * (y * a.width + x)
            if any(m.contains(x, y) for m in masks):
                out += bytes((0, 0, 0x60))
            elif a.data[i:i + 3] != b.data[i:i + 3]:
                out += bytes((0xFF, 0, 0))
            else:
                out += bytes((0xC8, 0xC8, 0xC8))
    return Image(a.width, a.height, bytes(out))


def main(run: harness.TestRun, s: NativeSession, args) -> None:
    program, tool = Path(args.program).resolve(), Path(args.render).resolve()
    for dpi in (96, 144, 192):
        scale = dpi / 96
        with run.case(f"{dpi} dpi: the screenshot equals the headless paint at {scale:g} outside the text parts"):
            headless, texts = render(tool, scale, run.out_dir / f"headless-{dpi}dpi.png")
            run.check({"ComboBox1", "Button1", "ListBoxItem1"} <= set(texts), f"text parts reported: {texts}")
            masks = list(texts.values())
            s.set_xft_dpi(dpi)
            app = s.launch_native(program)
            w = app.window("Form1")
            s.park_pointer()
            w.focus()
            run.expect_eq(w.geometry().size, (headless.width, headless.height), "client size against the headless paint")
            last: list[Image] = []

            def same_outside_text() -> bool:
                last[:] = [w.screenshot()]
                return not differences(last[0], headless, masks)[0]

            try:
                s.wait_until(same_outside_text, timeout=10, what="the screenshot to equal the headless paint")
            except CheckFailed:
                pass
            shot = last[0]
            run.save_image(shot, f"screen-{dpi}dpi")
            outside, masked, masked_differ = differences(shot, headless, masks)
            print(f"  {dpi} dpi: {shot.width} x {shot.height} pixels, {masked} masked as text "
                  f"({', '.join(f'{n} {r.w}x{r.h}' for n, r in sorted(texts.items()))}), "
                  f"{masked_differ} of them differ; {len(outside)} differ outside the text", flush=True)
            if outside:
                run.save_image(diff_image(shot, headless, masks), f"difference-{dpi}dpi")
            run.check(not outside, f"{len(outside)} pixels outside the text parts differ, first {outside[:5]}", shot)
            # Both paint with the Unix text engine and this machine's fonts: the text is the same too.
            run.check(masked_differ == 0, f"{masked_differ} of the {masked} text pixels differ", shot)
            w.close()
            run.expect_eq(app.wait(), 0, "exit code")


if __name__ == "__main__":
    run_native(__doc__, [(main, {})],
               extra_args=lambda p: p.add_argument("--render", required=True, help="the headless painter (render_form1)"))
