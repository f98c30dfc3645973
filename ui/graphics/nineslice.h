// Cutting an image with cap insets into the pieces that are stretched over a
// destination in device pixels, and placing an image at its own size.
#pragma once

#include <vector>

#include "ui/graphics/types.h"

namespace ui {

struct TSlicePair {
  TRect src;  // source-bitmap pixels
  TRect dst;  // device pixels
  friend bool operator==(const TSlicePair&, const TSlicePair&) = default;
};

// Cuts `src` with cap insets `caps` (source pixels, rounded to whole pixels and
// limited to the source's size) for stretching over `dst`. capScale is the
// window scale divided by the scale of the link entry the source comes from.
// - Corners keep cap * capScale device pixels (rounded to whole pixels), edges
//   stretch along their length only, the middle stretches both ways.
// - Neighbouring pieces share their device-pixel edges: together they cover
//   `dst` exactly, with no gap and no overlap.
// - A destination narrower (or lower) than its two caps together shrinks both
//   caps by the same factor so that they fill it exactly; the split between
//   them is rounded to the nearest pixel and the middle vanishes.
// - Pieces with an empty source or an empty destination are left out; a source
//   without a middle column (or row) leaves that part of `dst` undrawn.
// The pieces come in rows from top to bottom, left to right within a row.
std::vector<TSlicePair> NineSlice(const TRect& src, const TEdgesF& caps, const TRect& dst, float capScale);

// The image at its own size (srcSize * capScale, rounded), centred in `dst` and
// snapped to whole device pixels (an odd remainder puts the extra pixel on the
// right and bottom). The result may be larger than `dst`.
TRect CenterImage(TSize srcSize, float capScale, const TRect& dst);

}  // namespace ui
