/*
 * Computes child rectangles in one call that keeps no state between calls. A single remaining
 * rectangle, `space`, starts as the parent less its padding and is passed by reference through the
 * docking steps, each of which cuts a strip from it. Client and Center items read it only once
 * docking is over, so their place in the list doesn't matter, while the order of docked items
 * does.
 */
#include "ui/graphics/align.h"

#include <algorithm>

namespace ui {

namespace {

bool IsMost(TAlignLayout a) {
  return a == TAlignLayout::MostTop || a == TAlignLayout::MostBottom || a == TAlignLayout::MostLeft ||
         a == TAlignLayout::MostRight;
}

bool IsPlainEdge(TAlignLayout a) {
  return a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::Left || a == TAlignLayout::Right;
}

// A side pushed past its opposite collapses onto the left or top one: a width of 10 with margins
// of 8 and 8 gives Left 8, Right 2, then Right 8.
TRectF Less(const TRectF& r, const TEdgesF& m) {
  TRectF out{r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
  out.Right = std::max(out.Right, out.Left);
  out.Bottom = std::max(out.Bottom, out.Top);
  return out;
}

// Docks one item against an edge of `space` and takes the room it uses
// (its size plus its margins) from `space`.
TRectF Dock(const TAlignItem& item, TRectF& space) {
  const TEdgesF& m = item.margins;
  const float w = item.bounds.Width();
  const float h = item.bounds.Height();
  TRectF r;
  switch (item.align) {
    case TAlignLayout::Top:
    case TAlignLayout::MostTop:
      r = {space.Left + m.Left, space.Top + m.Top, space.Right - m.Right, space.Top + m.Top + h};
      // With `space` 0 to 100 high, height 20 and margins of 5, the item gets 5 to 25 and
      // `space.Top` becomes 30. The clamp stops `space` from inverting; the item itself keeps its
      // full height and may overrun.
      space.Top = std::min(space.Bottom, space.Top + m.Top + h + m.Bottom);
      break;
    case TAlignLayout::Bottom:
    case TAlignLayout::MostBottom:
      r = {space.Left + m.Left, space.Bottom - m.Bottom - h, space.Right - m.Right, space.Bottom - m.Bottom};
      space.Bottom = std::max(space.Top, space.Bottom - m.Bottom - h - m.Top);
      break;
    case TAlignLayout::Left:
    case TAlignLayout::MostLeft:
      r = {space.Left + m.Left, space.Top + m.Top, space.Left + m.Left + w, space.Bottom - m.Bottom};
      space.Left = std::min(space.Right, space.Left + m.Left + w + m.Right);
      break;
    default:  // Right, MostRight
      r = {space.Right - m.Right - w, space.Top + m.Top, space.Right - m.Right, space.Bottom - m.Bottom};
      space.Right = std::max(space.Left, space.Right - m.Right - w - m.Left);
      break;
  }
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
  return r;
}

}  // namespace

std::vector<TRectF> AlignChildren(float width, float height, const TEdgesF& padding,
                                  const std::vector<TAlignItem>& items) {
  std::vector<TRectF> out;
  out.reserve(items.size());
  // Items that no later step handles keep this value.
  for (const TAlignItem& item : items) out.push_back(item.bounds);

  const TRectF whole{0, 0, std::max(width, 0.0F), std::max(height, 0.0F)};
  TRectF space = Less(whole, padding);
  // Both passes share `space`, so a MostTop item late in the list still docks before an earlier
  // Top one.
  for (auto pass : {IsMost, IsPlainEdge}) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].visible && pass(items[i].align)) out[i] = Dock(items[i], space);
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TAlignItem& item = items[i];
    if (!item.visible) continue;
    switch (item.align) {
      case TAlignLayout::Contents: out[i] = Less(whole, item.margins); break;
      // `space` isn't reduced here, so several Client items overlap.
      case TAlignLayout::Client: out[i] = Less(space, item.margins); break;
      case TAlignLayout::Center: {
        const TRectF room = Less(space, item.margins);
        const float w = item.bounds.Width();
        const float h = item.bounds.Height();
        // An oversized item overhangs equally: width 140 in a room of 0 to 100 starts at -20.
        const float x = room.Left + (room.Width() - w) / 2;
        const float y = room.Top + (room.Height() - h) / 2;
        out[i] = {x, y, x + w, y + h};
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace ui
