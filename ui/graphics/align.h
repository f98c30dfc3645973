// Alignment of children inside a parent: the stored Align values and the pure
// layout that turns them into child rectangles.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "ui/core/object.h"
#include "ui/graphics/types.h"

namespace ui {

enum class TAlignLayout {
  None,
  Top,
  Left,
  Right,
  Bottom,
  MostTop,
  MostBottom,
  MostLeft,
  MostRight,
  Client,
  Contents,
  Center,
  VertCenter,
  HorzCenter,
  Horizontal,
  Vertical,
  Scale,
  Fit,
  FitLeft,
  FitRight,
};

template <>
struct EnumTraits<TAlignLayout> {
  static constexpr std::string_view kTypeName = "TAlignLayout";
  static constexpr std::array<std::string_view, 20> kNames = {
      "None",       "Top",       "Left",   "Right",    "Bottom",  "MostTop",    "MostBottom",
      "MostLeft",   "MostRight", "Client", "Contents", "Center",  "VertCenter", "HorzCenter",
      "Horizontal", "Vertical",  "Scale",  "Fit",      "FitLeft", "FitRight"};
};

// One child as the layout sees it: its alignment, its stored bounds (in the
// parent's coordinates), its margins and whether it is shown.
struct TAlignItem {
  TAlignLayout align = TAlignLayout::None;
  TRectF bounds;
  TEdgesF margins;
  bool visible = true;
};

// Child rectangles, in the parent's coordinates and in the items' order, for
// a parent of width x height with `padding`:
// - hidden items take no space; their result is their stored bounds;
// - Contents: the whole parent less the item's margins (padding ignored);
// - MostTop, MostBottom, MostLeft, MostRight dock first, in stored order, then
//   Top, Bottom, Left, Right, each against what the earlier ones left inside
//   the padding, less its margins; a docked item keeps its stored height
//   (Top/Bottom) or width (Left/Right) and spans the rest;
// - Client: what the docked items left, less its margins;
// - Center: its stored size, centred in what the docked items left (less its
//   margins);
// - None and the values not listed here: the stored bounds.
// Nothing is ever given a negative size: what is left shrinks to zero.
std::vector<TRectF> AlignChildren(float width, float height, const TEdgesF& padding,
                                  const std::vector<TAlignItem>& items);

}  // namespace ui
