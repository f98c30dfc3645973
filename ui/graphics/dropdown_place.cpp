#include "ui/graphics/dropdown_place.h"

#include <algorithm>

#include "ui/core/saturate.h"

namespace ui {

namespace {

// The height of a list showing its first `count` rows.
int ListHeight(const TDropDownRequest& r, int count) {
  float h = r.chrome;
  for (int i = 0; i < count; ++i) h += r.rows[static_cast<std::size_t>(i)];
  return CeilToInt(SaturateDevice(h));
}

// The most rows (at least one) that fit into `room` pixels.
int RowsThatFit(const TDropDownRequest& r, int room) {
  const int all = static_cast<int>(r.rows.size());
  int count = std::min(all, 1);
  while (count < all && ListHeight(r, count + 1) <= room) ++count;
  return count;
}

}  // namespace

TDropDownPlace PlaceDropDown(const TDropDownRequest& r) {
  const TRect& work = r.workArea;
  // A control partly off the work area: the list still opens inside it, at
  // the work area's edge.
  const int belowTop = std::clamp(r.anchor.Bottom, work.Top, std::max(work.Top, work.Bottom));
  const int aboveBottom = std::clamp(r.anchor.Top, work.Top, std::max(work.Top, work.Bottom));
  const int roomBelow = work.Bottom - belowTop;
  const int roomAbove = aboveBottom - work.Top;

  const int all = static_cast<int>(r.rows.size());
  const int full = ListHeight(r, all);
  TDropDownPlace place;
  place.rows = all;
  if (full <= roomBelow) {
    place.above = false;
  } else if (full <= roomAbove) {
    place.above = true;
  } else {
    place.above = roomAbove > roomBelow;
    place.rows = RowsThatFit(r, place.above ? roomAbove : roomBelow);
  }
  const int height = ListHeight(r, place.rows);

  // Horizontally: never wider than the work area, shifted into it.
  const int width = std::clamp(r.width, 0, std::max(0, work.Width()));
  const int left = std::clamp(r.anchor.Left, work.Left, std::max(work.Left, work.Right - width));

  place.rect = place.above ? TRect{left, aboveBottom - height, left + width, aboveBottom}
                           : TRect{left, belowTop, left + width, belowTop + height};
  return place;
}

}  // namespace ui
