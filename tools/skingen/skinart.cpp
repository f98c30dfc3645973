/*
 * Holds the table of skin regions and draws the skin bitmap from it, one version per scale.
 * MakeRegions builds the table once, and SkinRegions hands the same list to everything else.
 * SkinSize measures the regions of a scale, DrawSkin allocates a transparent bitmap of that size
 * and passes each drawn region to DrawArt, and RegionsMarkdown prints the list as documentation.
 * The drawing rests on Paint, which asks a shape function whether sample points lie inside and
 * blends a colour by the share that do. Because size, pixels and text come from one table, a
 * changed rectangle reaches all three.
 */
#include "tools/skingen/skinart.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace skingen {

using ui::TAlphaColor;
using ui::TBitmap;
using ui::TEdgesF;
using ui::TRect;

namespace {

// Colours of the flat light look.
constexpr TAlphaColor kComboBorder = 0xFFADADAD, kComboFill = 0xFFE5E5E5;
// The hot and pressed pairs serve combo boxes and buttons alike, and check boxes take their edges
// from them, so a change here shows in all of these. The hot border also rings the focused button.
constexpr TAlphaColor kHotBorder = 0xFF0078D7, kHotFill = 0xFFE5F1FB;
constexpr TAlphaColor kPressedBorder = 0xFF005499, kPressedFill = 0xFFCCE4F7;
constexpr TAlphaColor kButtonBorder = 0xFFADADAD, kButtonFill = 0xFFE1E1E1;
constexpr TAlphaColor kGlyph = 0xFF404040, kAccent = 0xFF0078D7;
constexpr TAlphaColor kListBorder = 0xFF828790, kPopupBorder = 0xFF646464, kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kSelectionFill = 0xFFCCE8FF, kSelectionBorder = 0xFF99D1FF, kItemHotFill = 0xFFE5F3FF;
constexpr TAlphaColor kCheckBorder = 0xFF333333;

using Inside = std::function<bool(float x, float y)>;

// Paints `color` over the pixels of `area` with 4 x 4 samples per pixel.
// Coordinates given to `inside` are relative to the area's top-left corner.
void Paint(TBitmap& bmp, const TRect& area, TAlphaColor color, const Inside& inside) {
  // The area must lie within the bitmap; DrawSkin ensures this by sizing the bitmap from the same
  // rectangles. Each call blends over what is already there, so later calls cover earlier ones.
  for (int y = area.Top; y < area.Bottom; ++y) {
    for (int x = area.Left; x < area.Right; ++x) {
      unsigned hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875 of the
          // pixel, so an edge on a whole pixel never passes through a sample and stays sharp.
          const float px = static_cast<float>(x - area.Left) + (static_cast<float>(sx) + 0.5F) / 4;
          const float py = static_cast<float>(y - area.Top) + (static_cast<float>(sy) + 0.5F) / 4;
          if (inside(px, py)) ++hits;
        }
      }
      // Scales the 16 samples to 0..255: all 16 give 255, 8 give 127 and 1 gives 15. Pixels
      // without a hit are left untouched.
      if (hits != 0) bmp.SetPixel(x, y, ui::BlendOver(bmp.Pixel(x, y), color, hits * 255 / 16));
    }
  }
}

// Coordinates are relative to the painted area. The radius must not exceed half of either side,
// since std::clamp needs its lower bound to be no greater than the upper.
Inside RoundRect(float l, float t, float r, float b, float radius) {
  return [=](float x, float y) {
    if (x < l || x > r || y < t || y > b) return false;
    // Finds the nearest point of the rectangle shrunk by the radius; only near a corner do both
    // coordinates differ. With radius 2 at the corner (0, 0), the sample (0.125, 0.125) is
    // compared with (2, 2): its squared distance of about 7 exceeds 4, so it is outside. With
    // radius 0 the distance is 0 and the corners stay square.
    const float cx = std::clamp(x, l + radius, r - radius);
    const float cy = std::clamp(y, t + radius, b - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  // `t` is the position of the nearest point along the segment, clamped so that points beyond an
  // end measure to that end. From (0, 0) to (4, 0), the point (6, 0) gives t = 1.5, clamped to 1,
  // and a distance of 2. A segment of no length uses its start point, which avoids a division by
  // zero.
  const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0F, 1.0F) : 0;
  const float ex = ax + t * dx - x;
  const float ey = ay + t * dy - y;
  return std::sqrt(ex * ex + ey * ey);
}

// A polyline of `width`, points in units of the area's width and height.
Inside Polyline(std::vector<std::pair<float, float>> points, float w, float h, float width) {
  // Only the points are scaled by the area; `width` is already in pixels. The returned function
  // keeps its own copy of them, so it outlives this call.
  for (auto& p : points) p = {p.first * w, p.second * h};
  return [points, width](float x, float y) {
    // Testing the distance to each segment gives round ends and joints without extra code. Fewer
    // than two points draw nothing.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      if (SegmentDistance(x, y, points[i].first, points[i].second, points[i + 1].first, points[i + 1].second) <=
          width / 2)
        return true;
    }
    return false;
  };
}

// A rounded frame: border of `border` pixels, inside filled.
void Frame(TBitmap& bmp, const TRect& r, float radius, float border, TAlphaColor borderColor, TAlphaColor fill) {
  // The border is not stroked: the whole shape is painted in the border colour and then covered by
  // the smaller filled shape, so this order matters. The inner radius is reduced by the border to
  // keep the ring even round the corners, for example 3 - 1 = 2 at scale 1.5, and stops at 0 when
  // the border is as thick as the radius.
  const auto w = static_cast<float>(r.Width());
  const auto h = static_cast<float>(r.Height());
  Paint(bmp, r, borderColor, RoundRect(0, 0, w, h, radius));
  Paint(bmp, r, fill, RoundRect(border, border, w - border, h - border, std::max(radius - border, 0.0F)));
}

void DrawArt(TBitmap& bmp, const SkinRegion& region) {
  const float s = region.scale;
  const TRect& r = region.rect;
  const auto w = static_cast<float>(r.Width());
  const auto h = static_cast<float>(r.Height());
  const float border = s < 2 ? 1.0F : 2.0F;  // 1, 1 and 2 pixels: a wrong scale shows
  const float radius = 2 * s;                // 2, 3 and 4 pixels
  switch (region.art) {
    case Art::ComboNormal: Frame(bmp, r, radius, border, kComboBorder, kComboFill); break;
    case Art::ComboHot: Frame(bmp, r, radius, border, kHotBorder, kHotFill); break;
    case Art::ComboPressed: Frame(bmp, r, radius, border, kPressedBorder, kPressedFill); break;
    case Art::ButtonNormal: Frame(bmp, r, radius, border, kButtonBorder, kButtonFill); break;
    case Art::ButtonHot: Frame(bmp, r, radius, border, kHotBorder, kHotFill); break;
    case Art::ButtonPressed: Frame(bmp, r, radius, border, kPressedBorder, kPressedFill); break;
    // The doubled border, 2, 2 and 4 pixels at the three scales, sets this apart from the hot
    // button, along with the normal fill.
    case Art::ButtonFocused: Frame(bmp, r, radius, 2 * border, kHotBorder, kButtonFill); break;
    case Art::ListBoxFrame: Frame(bmp, r, 0, border, kListBorder, kWhite); break;
    case Art::PopupFrame: Frame(bmp, r, 0, border, kPopupBorder, kWhite); break;
    case Art::ListItemSelection: Frame(bmp, r, 0, border, kSelectionBorder, kSelectionFill); break;
    // Border and fill share one colour, so no outline is visible.
    case Art::ListItemHot: Frame(bmp, r, 0, border, kItemHotFill, kItemHotFill); break;
    // At scale 1.0 the region is 12 x 10 pixels, which puts the points at (2, 3), (6, 7.2) and
    // (10, 3).
    case Art::ComboArrow:
      // A chevron pointing down, 2/3 of the width, its tip in the middle.
      Paint(bmp, r, kGlyph, Polyline({{1.0F / 6, 0.3F}, {0.5F, 0.72F}, {5.0F / 6, 0.3F}}, w, h, 1.4F * s));
      break;
    case Art::AccessoryMore:
      Paint(bmp, r, kGlyph, Polyline({{0.3F, 0.2F}, {0.7F, 0.5F}, {0.3F, 0.8F}}, w, h, 1.5F * s));
      break;
    case Art::AccessoryCheckmark:
      Paint(bmp, r, kAccent, Polyline({{0.15F, 0.55F}, {0.4F, 0.8F}, {0.85F, 0.22F}}, w, h, 1.8F * s));
      break;
    case Art::AccessoryDetail: {
      const float cx = w / 2;
      const float cy = h / 2;
      // The half pixel keeps the circle off the region's edge. At scale 1.0 the 17 x 15 region
      // gives 7.5 - 0.5 = 7, and the ring covers distances 5.8 to 7 from the centre.
      const float rad = std::min(w, h) / 2 - 0.5F;
      Paint(bmp, r, kAccent, [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return d <= rad && d >= rad - 1.2F * s;
      });
      // The stem of an "i" inside the ring; the next call adds its dot, a square of side 1.8 * s
      // whose radius is half that side, which makes it a circle.
      Paint(bmp, r, kAccent, Polyline({{0.5F, 0.45F}, {0.5F, 0.72F}}, w, h, 1.6F * s));
      Paint(bmp, r, kAccent, RoundRect(cx - 0.9F * s, cy - 4.2F * s, cx + 0.9F * s, cy - 2.4F * s, 0.9F * s));
      break;
    }
    case Art::CheckBoxNormal:
    case Art::CheckBoxHot:
    case Art::CheckBoxPressed:
    case Art::CheckBoxCheckedNormal:
    case Art::CheckBoxCheckedHot:
    case Art::CheckBoxCheckedPressed: {
      const bool hot = region.art == Art::CheckBoxHot || region.art == Art::CheckBoxCheckedHot;
      const bool pressed = region.art == Art::CheckBoxPressed || region.art == Art::CheckBoxCheckedPressed;
      // Relies on the order of the Art enumerators: the three checked states must come after the
      // three unchecked ones, with CheckBoxCheckedNormal first among them.
      const bool checked = region.art >= Art::CheckBoxCheckedNormal;
      const TAlphaColor edge = pressed ? kPressedBorder : hot ? kHotBorder : kCheckBorder;
      Frame(bmp, r, 0, border, edge, pressed ? kPressedFill : kWhite);
      if (checked) {
        Paint(bmp, r, hot || pressed ? edge : kCheckBorder,
              Polyline({{0.2F, 0.52F}, {0.42F, 0.74F}, {0.8F, 0.28F}}, w, h, 1.5F * s));
      }
      break;
    }
  }
}

// The regions the default styles use, packed left to right in one band per
// scale above the combo box art.
void AddDefaultRegions(std::vector<SkinRegion>& out) {
  // One row per image; the loops below turn it into a region for each scale, scaling `size` and
  // `cap`.
  struct Kind {
    const char* name;
    Art art;
    int size;  // at scale 1.0, square
    int cap;   // at scale 1.0
    const char* usedBy;
  };
  const Kind kinds[] = {
      {"button.normal", Art::ButtonNormal, 24, 4, "default button style, NormalLink"},
      {"button.hot", Art::ButtonHot, 24, 4, "default button style, HotLink"},
      {"button.pressed", Art::ButtonPressed, 24, 4, "default button style, PressedLink"},
      {"button.focused", Art::ButtonFocused, 24, 4, "default button style, FocusedLink"},
      {"listbox.frame", Art::ListBoxFrame, 12, 2, "default list box style, frame"},
      {"popup.frame", Art::PopupFrame, 12, 2, "drop-down (popup) style, frame"},
      {"listitem.selection", Art::ListItemSelection, 12, 2, "default list item style, selected"},
      {"listitem.hot", Art::ListItemHot, 12, 2, "default list item style, pointer over it"},
      {"checkbox.normal", Art::CheckBoxNormal, 13, 0, "default check box style, unchecked, NormalLink"},
      {"checkbox.hot", Art::CheckBoxHot, 13, 0, "default check box style, unchecked, HotLink"},
      {"checkbox.pressed", Art::CheckBoxPressed, 13, 0, "default check box style, unchecked, PressedLink"},
      {"checkbox.checked.normal", Art::CheckBoxCheckedNormal, 13, 0, "default check box style, checked, NormalLink"},
      {"checkbox.checked.hot", Art::CheckBoxCheckedHot, 13, 0, "default check box style, checked, HotLink"},
      {"checkbox.checked.pressed", Art::CheckBoxCheckedPressed, 13, 0, "default check box style, checked, PressedLink"},
  };
  // Must hold the values of kSkinScales, because regions are later picked by exact comparison of
  // the scale.
  const float scales[] = {1.0F, 1.5F, 2.0F};
  // The tallest images are 24, 36 and 48 pixels high, so the bands end at 28, 68 and 120. That is
  // clear of the combo box art of the same scale, which starts at 168, 252 and 336.
  const int bandTop[] = {4, 32, 72};
  for (int i = 0; i < 3; ++i) {
    const float s = scales[i];
    int x = 4;
    for (const Kind& k : kinds) {
      // Rounds to whole pixels with halves going up: the 13 pixel check box becomes 20 at scale
      // 1.5, from 19.5.
      const int size = static_cast<int>(std::lround(static_cast<float>(k.size) * s));
      const auto cap = static_cast<float>(std::lround(static_cast<float>(k.cap) * s));
      out.push_back(
          {k.name, s, {x, bandTop[i], x + size, bandTop[i] + size}, {cap, cap, cap, cap}, k.art, true, k.usedBy});
      // Leaves 4 transparent pixels between neighbours, so a new kind added at the end of the
      // table moves none of the existing ones.
      x += size + 4;
    }
  }
}

std::vector<SkinRegion> MakeRegions() {
  std::vector<SkinRegion> out;
  AddDefaultRegions(out);
  // The combo box style ("ComboBox1Style1") and its frames. Its 1.5 and 2.0
  // rectangles are 1.5 and 2 times the 1.0 ones, so they only fit together
  // because each scale has its own version of the bitmap.
  const TEdgesF c1{5, 5, 5, 5}, c15{8, 8, 8, 8}, c2{10, 10, 10, 10};
  out.push_back({"combo.normal", 1.0F, {4, 168, 84, 197}, c1, Art::ComboNormal, true, "background NormalLink"});
  // Halves are dropped from the coordinates at this scale: 197 * 1.5 = 295.5 becomes 295. So the
  // normal and pressed frames are 43 pixels high and the hot one 44. The insets go the other way,
  // 7.5 to 8.
  out.push_back({"combo.normal", 1.5F, {6, 252, 126, 295}, c15, Art::ComboNormal, true, "background NormalLink"});
  out.push_back({"combo.normal", 2.0F, {8, 336, 168, 394}, c2, Art::ComboNormal, true, "background NormalLink"});
  out.push_back({"combo.hot", 1.0F, {4, 199, 84, 228}, c1, Art::ComboHot, true, "background HotLink, FocusedLink"});
  out.push_back({"combo.hot", 1.5F, {6, 298, 126, 342}, c15, Art::ComboHot, true, "background HotLink, FocusedLink"});
  out.push_back({"combo.hot", 2.0F, {8, 398, 168, 456}, c2, Art::ComboHot, true, "background HotLink, FocusedLink"});
  out.push_back({"combo.pressed", 1.0F, {4, 230, 84, 259}, c1, Art::ComboPressed, true, "background PressedLink"});
  out.push_back({"combo.pressed", 1.5F, {6, 345, 126, 388}, c15, Art::ComboPressed, true, "background PressedLink"});
  out.push_back({"combo.pressed", 2.0F, {8, 460, 168, 518}, c2, Art::ComboPressed, true, "background PressedLink"});
  out.push_back({"combo.arrow", 1.0F, {93, 299, 105, 309}, {}, Art::ComboArrow, true, "arrow, all four link sets"});
  out.push_back(
      {"combo.arrow", 1.5F, {139, 449, 157, 464}, {}, Art::ComboArrow, true, "arrow NormalLink, HotLink, FocusedLink"});
  // Overlaps the region above on purpose. Drawing it as well would put a second chevron one pixel
  // to the right of the first, so `drawn` is false, though SkinSize and the table still include
  // it.
  out.push_back({"combo.arrow.pressed",
                 1.5F,
                 {140, 449, 158, 464},
                 {},
                 Art::ComboArrow,
                 false,
                 "arrow PressedLink: the same art cut one pixel further right"});
  out.push_back({"combo.arrow", 2.0F, {186, 599, 210, 619}, {}, Art::ComboArrow, true, "arrow, all four link sets"});
  // The list item style ("ListBoxItem1Style1"): its accessory images.
  const struct {
    const char* name;
    Art art;
    // One per scale, in the order of `scales` below.
    TRect rects[3];
  } accessories[] = {
      {"accessory.more", Art::AccessoryMore, {{135, 358, 146, 374}, {202, 537, 218, 561}, {270, 716, 292, 748}}},
      {"accessory.checkmark",
       Art::AccessoryCheckmark,
       {{151, 357, 168, 374}, {226, 536, 252, 562}, {302, 714, 336, 748}}},
      {"accessory.detail", Art::AccessoryDetail, {{173, 358, 190, 373}, {260, 537, 286, 559}, {346, 716, 380, 746}}},
  };
  const float scales[] = {1.0F, 1.5F, 2.0F};
  for (const auto& a : accessories) {
    for (int i = 0; i < 3; ++i) {
      out.push_back({a.name, scales[i], a.rects[i], {}, a.art, true, "ActiveLink and SourceLink"});
    }
  }
  return out;
}

// Default formatting drops trailing zeros, so a cap inset prints as 5, not 5.0.
std::string Num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

// Fixed notation with one decimal is needed because the default would print 1.0 as "1". The text
// also names the output folders, so changing it moves the files.
std::string ScaleText(float scale) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(1);
  s << scale;
  return s.str();
}

const std::vector<SkinRegion>& SkinRegions() {
  // Built on the first call and kept until the program ends, so references to the list stay valid.
  // The order of MakeRegions is the order of the printed table.
  static const std::vector<SkinRegion> regions = MakeRegions();
  return regions;
}

ui::TSize SkinSize(float scale) {
  int right = 0;
  int bottom = 0;
  for (const SkinRegion& r : SkinRegions()) {
    // Exact comparison works because 1.0, 1.5 and 2.0 have exact binary forms and both sides hold
    // the same constants. A scale without regions ends up as a 4 x 4 bitmap, the margin alone.
    if (r.scale != scale) continue;
    right = std::max(right, r.rect.Right);
    bottom = std::max(bottom, r.rect.Bottom);
  }
  // Adds the margin and rounds up to a multiple of 4: at scale 1.0 the right edge 278 becomes 285
  // / 4 * 4 = 284, and the bottom edge 374 becomes 380.
  auto round4 = [](int v) { return (v + kSkinMargin + 3) / 4 * 4; };
  return {round4(right), round4(bottom)};
}

TBitmap DrawSkin(float scale) {
  const ui::TSize size = SkinSize(scale);
  TBitmap bmp(size.Width, size.Height, ui::claNull);
  for (const SkinRegion& r : SkinRegions()) {
    // The drawn regions of one scale do not overlap, so the order of drawing does not affect the
    // pixels.
    if (r.drawn && r.scale == scale) DrawArt(bmp, r);
  }
  return bmp;
}

namespace {

std::string SizeText(float scale) {
  const ui::TSize size = SkinSize(scale);
  return std::to_string(size.Width) + " x " + std::to_string(size.Height);
}

}  // namespace

std::string RegionsMarkdown() {
  // The sizes and the margin are computed, but the list of scales and the notes about overlaps are
  // fixed text, to be edited by hand when the table changes in those respects.
  std::ostringstream md;
  md << "# Regions of the skin bitmap \"" << kSkinFileName << "\"\n\n"
     << "Generated by `skingen --regions` from `tools/skingen/skinart.cpp`, which also draws the bitmap.\n"
     << "A unit test keeps this file and the drawing code in step.\n\n"
     << "The bitmap has three versions, for the scales 1.0, 1.5 and 2.0, of " << SizeText(1.0F) << ", "
     << SizeText(1.5F) << " and " << SizeText(2.0F) << " pixels:\n"
     << "each as large as its own regions reach, with a transparent margin of " << kSkinMargin
     << " pixels right and below,\n"
     << "straight alpha, transparent where nothing is drawn. The version of a scale holds exactly the\n"
     << "regions of that scale below, at the coordinates given, and nothing else; so the 1.5 and 2.0\n"
     << "rectangles of the combo box and list item styles (1.5 and 2 times the 1.0 ones) may fall on\n"
     << "1.0 coordinates without sharing pixels. Within one version no two regions overlap, except\n"
     << "the 1.5 arrow and the pressed 1.5 arrow: the same drawing cut one pixel apart.\n\n"
     << "The build writes the versions to `skin/1.0/" << kSkinFileName << "`, `skin/1.5/...` and\n"
     << "`skin/2.0/...` in the build folder and embeds them under the resource names\n"
     << "\"" << kSkinFileName << "@1.0x\", \"...@1.5x\" and \"...@2.0x\" (in Windows executables the RCDATA\n"
     << "resources `WINDOWS_10_DESKTOPSTYLE_PNG_1_0X`, `..._1_5X`, `..._2_0X`, see `ui::ResourceId`);\n"
     << "`ui::LoadMultiResBitmap` loads them as one `ui::TMultiResBitmap`. A window at scale w draws\n"
     << "from the version nearest to w (ties to the larger) and takes from a link set the entry whose\n"
     << "scale is nearest to that version's scale.\n\n"
     << "Rectangles are left, top, right, bottom in source pixels of the version of the region's scale\n"
     << "(right and bottom exclusive); cap insets are left, top, right, bottom. A style's link set\n"
     << "lists one entry per scale (1.0, 1.5, 2.0). Images without cap insets are meant for\n"
     << "`WrapMode` `Center`. The combo box frames use the same colours in the default button style's\n"
     << "hot and pressed entries; `FocusedLink` of the combo box style uses the hot rectangles.\n\n"
     << "| Region | Scale | Rectangle | Cap insets | Used by |\n"
     << "|---|---|---|---|---|\n";
  // Regions that are not drawn are listed too, since styles still cut them out. Names and `usedBy`
  // go in unescaped, so a "|" in them would split the cell.
  for (const SkinRegion& r : SkinRegions()) {
    md << "| " << r.name << " | " << ScaleText(r.scale) << " | " << r.rect.Left << ", " << r.rect.Top << ", "
       << r.rect.Right << ", " << r.rect.Bottom << " | " << Num(r.caps.Left) << ", " << Num(r.caps.Top) << ", "
       << Num(r.caps.Right) << ", " << Num(r.caps.Bottom) << " | " << r.usedBy << " |\n";
  }
  return md.str();
}

}  // namespace skingen
