#include "ui/graphics/dropdown_place.h"

#include <algorithm>
#include <vector>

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
  const bool preferAbove = r.side == TPopupSide::Above;
  const int roomPreferred = preferAbove ? roomAbove : roomBelow;
  const int roomOther = preferAbove ? roomBelow : roomAbove;
  TDropDownPlace place;
  place.rows = all;
  place.above = preferAbove;
  if (full > roomPreferred) {
    if (r.adjust.flip && (full <= roomOther || roomOther > roomPreferred)) place.above = !preferAbove;
    const int room = place.above ? roomAbove : roomBelow;
    if (full > room && r.adjust.shorten) place.rows = RowsThatFit(r, room);
  }
  const int height = ListHeight(r, place.rows);

  // Horizontally: never wider than the work area, shifted into it.
  const int width = std::clamp(r.width, 0, std::max(0, work.Width()));
  const int left =
      r.adjust.slide ? std::clamp(r.anchor.Left, work.Left, std::max(work.Left, work.Right - width)) : r.anchor.Left;

  place.rect = place.above ? TRect{left, aboveBottom - height, left + width, aboveBottom}
                           : TRect{left, belowTop, left + width, belowTop + height};
  return place;
}

namespace {

float Sum(const std::vector<float>& rows, std::size_t count) {
  float h = 0;
  for (std::size_t i = 0; i < count && i < rows.size(); ++i) h += rows[i];
  return h;
}

}  // namespace

TResolvedPopup ResolvePopup(const TPopupRequest& request, const TScreenSpot& anchor, float ownerScale) {
  const float scale = anchor.scale > 0 ? anchor.scale : 1.0F;
  std::vector<float> rows(request.rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = request.rows[i] * scale;
  // As wide as the anchor: exactly the anchor's pixels.
  const int width = request.width == request.anchor.Width()
                        ? anchor.rect.Width()
                        : CeilToInt(SaturateDevice(std::max(0.0F, request.width) * scale));
  const TDropDownPlace place =
      PlaceDropDown({anchor.workArea, anchor.rect, width, rows, request.chrome * scale, request.side, request.adjust});

  const bool sameScale = ownerScale == scale;
  const bool whole = sameScale && place.rows == static_cast<int>(rows.size());
  TPopupGeometry geometry;
  // The width only where the window holds it exactly: else the list fills
  // the window's whole pixels (a list half a pixel wider than its window
  // would lose its right frame).
  const bool widthExact = sameScale && static_cast<float>(place.rect.Width()) == request.width * scale;
  geometry.width = widthExact ? request.width : static_cast<float>(place.rect.Width()) / scale;
  geometry.height =
      whole ? Sum(request.rows, request.rows.size()) + request.chrome : static_cast<float>(place.rect.Height()) / scale;
  geometry.above = place.above;
  geometry.rows = place.rows;
  return {{place.rect, scale}, geometry};
}

TPopupGeometry UnboundedPopup(const TPopupRequest& request) {
  return {request.width, Sum(request.rows, request.rows.size()) + request.chrome, request.side == TPopupSide::Above,
          static_cast<int>(request.rows.size())};
}

}  // namespace ui
