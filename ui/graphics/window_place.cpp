#include "ui/graphics/window_place.h"

#include <algorithm>

namespace ui {

namespace {

// The start of a span of `size` pixels at `start`, moved into [low, high):
// unchanged where it fits, else as far in as it goes, never before `low`.
int FitSpan(int start, int size, int low, int high) {
  if (size >= high - low) return low;
  return std::clamp(start, low, high - size);
}

}  // namespace

TRect FitInWorkArea(const TRect& window, const TRect& workArea) {
  if (workArea.IsEmpty()) return window;
  const int left = FitSpan(window.Left, window.Width(), workArea.Left, workArea.Right);
  const int top = FitSpan(window.Top, window.Height(), workArea.Top, workArea.Bottom);
  return window.Offset(left - window.Left, top - window.Top);
}

}  // namespace ui
