// How a window's dirty rectangle is painted through a buffer of bounded size:
// horizontal bands, top to bottom, each as wide as the rectangle and together
// covering it exactly once.
#pragma once

#include <algorithm>
#include <vector>

#include "ui/graphics/types.h"

namespace ui::win32 {

// Bands of at most `maxPixels` pixels each (at least one row, however wide
// the rectangle is). Empty for an empty rectangle.
inline std::vector<TRect> PaintBands(const TRect& dirty, int maxPixels) {
  std::vector<TRect> bands;
  if (dirty.IsEmpty()) return bands;
  const int rows = std::max(1, maxPixels / dirty.Width());
  for (int top = dirty.Top; top < dirty.Bottom; top += rows) {
    bands.push_back({dirty.Left, top, dirty.Right, std::min(dirty.Bottom, top + rows)});
  }
  return bands;
}

}  // namespace ui::win32
