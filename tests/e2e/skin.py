"""The skin bitmap "Windows 10 Desktopstyle.png" as the end-to-end tests see
it: its pixels (straight ARGB, read with ImageMagick) and its regions (from
styles/skin-regions.md), and what a cut-out looks like once drawn over a
colour, composited exactly as the program's canvas does."""

import subprocess
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
REGIONS_MD = REPO / "styles" / "skin-regions.md"


def blend_over(dst, argb):
    """One straight-alpha pixel (a, r, g, b) over an opaque (r, g, b), rounded like the canvas."""
    a, r, g, b = argb
    if a == 0:
        return dst
    if a == 255:
        return (r, g, b)

    def mix(d, s):
        return (s * a + d * (255 - a) + 127) // 255

    return (mix(dst[0], r), mix(dst[1], g), mix(dst[2], b))


class Skin:
    """The three versions of the bitmap (for the scales 1.0, 1.5 and 2.0),
    found beside the given one: <skin>/<scale>/Windows 10 Desktopstyle.png.
    An entry of scale s is cut from the version of scale s."""

    SCALES = (1.0, 1.5, 2.0)

    def __init__(self, png: Path):
        png = Path(png)
        folder = png.parent.parent
        self.versions = {}
        for scale in self.SCALES:
            path = folder / f"{scale:.1f}" / png.name
            size = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True, capture_output=True,
                                  text=True).stdout.split()
            rgba = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
            self.versions[scale] = (int(size[0]), rgba)
        self.regions = {}
        for line in REGIONS_MD.read_text().splitlines():
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) < 4 or not line.startswith("| "):
                continue
            try:
                scale = float(cells[1])
            except ValueError:
                continue
            rect = tuple(int(v) for v in cells[2].split(","))
            caps = tuple(int(v) for v in cells[3].split(","))
            self.regions[(cells[0], scale)] = (rect, caps)

    def argb(self, x, y, scale=1.0):
        width, rgba = self.versions[float(scale)]
        i = 4 * (y * width + x)
        r, g, b, a = rgba[i:i + 4]
        return (a, r, g, b)

    def region(self, name, scale):
        """(left, top, right, bottom), (cap insets) of a region for an entry scale."""
        return self.regions[(name, float(scale))]

    def middle(self, name, scale, behind=(0xF0, 0xF0, 0xF0)):
        (l, t, r, b), _ = self.region(name, scale)
        return blend_over(behind, self.argb((l + r) // 2, (t + b) // 2, scale))

    def block_differences(self, shot, sx, sy, bx, by, w, h, behind, scale=1.0):
        """Pixels where the w x h block of the screenshot at (sx, sy) differs
        from the skin's block at (bx, by) drawn over `behind` (a colour, or a
        function of the screen position giving the colour beneath), in the
        version of `scale`."""
        bad = 0
        for y in range(h):
            for x in range(w):
                under = behind(sx + x, sy + y) if callable(behind) else behind
                if shot.get_pixel(sx + x, sy + y) != blend_over(under, self.argb(bx + x, by + y, scale)):
                    bad += 1
        return bad

    def corners_differences(self, shot, rect, name, scale, behind):
        """How many pixels of the four corner blocks of `rect` (a screen
        rectangle drawn 1:1 from the entry) differ from the cut-out's corners."""
        (l, t, r, b), (cl, ct, cr, cb) = self.region(name, scale)
        bad = 0
        bad += self.block_differences(shot, rect.x, rect.y, l, t, cl, ct, behind, scale)
        bad += self.block_differences(shot, rect.right - cr, rect.y, r - cr, t, cr, ct, behind, scale)
        bad += self.block_differences(shot, rect.x, rect.bottom - cb, l, b - cb, cl, cb, behind, scale)
        bad += self.block_differences(shot, rect.right - cr, rect.bottom - cb, r - cr, b - cb, cr, cb, behind, scale)
        return bad


def entry_scale(window_scale):
    """The link entry (1.0, 1.5, 2.0) drawn at a window scale: nearest in whole
    DPI, a tie going to the larger."""
    dpi = round(window_scale * 96)
    best = None
    for e in (1.0, 1.5, 2.0):
        d = abs(round(e * 96) - dpi)
        if best is None or d < best[0] or (d == best[0] and e > best[1]):
            best = (d, e)
    return best[1]
