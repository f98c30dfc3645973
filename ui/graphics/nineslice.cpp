#include "ui/graphics/nineslice.h"

#include <algorithm>
#include <cmath>

#include "ui/core/saturate.h"

namespace ui {

namespace {

int Round(float v) { return RoundToInt(v); }

// The four boundaries of one axis: start, end of the first cap, start of the
// second cap, end.
struct Axis {
  int a, b, c, d;
};

Axis SourceAxis(int start, int end, float cap1, float cap2) {
  const int size = std::max(end - start, 0);
  const int c1 = std::clamp(Round(cap1), 0, size);
  const int c2 = std::clamp(Round(cap2), 0, size - c1);
  return {start, start + c1, end - c2, end};
}

Axis DeviceAxis(int start, int end, float cap1, float cap2) {
  const int size = std::max(end - start, 0);
  // Caps of any size (a tiny link scale makes them huge) stay device
  // coordinates; a cap that is not a number is none.
  const float d1 = SaturateDevice(std::max(cap1, 0.0F));
  const float d2 = SaturateDevice(std::max(cap2, 0.0F));
  int c1 = Round(d1);
  int c2 = Round(d2);
  if (std::int64_t{c1} + c2 > size) {
    // Too small for both caps: both shrink by the same factor.
    c1 = d1 + d2 > 0 ? Round(static_cast<float>(size) * d1 / (d1 + d2)) : 0;
    c1 = std::clamp(c1, 0, size);
    c2 = size - c1;
  }
  return {start, start + c1, end - c2, end};
}

}  // namespace

std::vector<TSlicePair> NineSlice(const TRect& src, const TEdgesF& caps, const TRect& dst, float capScale) {
  std::vector<TSlicePair> out;
  if (src.IsEmpty() || dst.IsEmpty()) return out;
  const Axis sx = SourceAxis(src.Left, src.Right, caps.Left, caps.Right);
  const Axis sy = SourceAxis(src.Top, src.Bottom, caps.Top, caps.Bottom);
  // Device caps come from the whole-pixel source caps.
  const Axis dx = DeviceAxis(dst.Left, dst.Right, static_cast<float>(sx.b - sx.a) * capScale,
                             static_cast<float>(sx.d - sx.c) * capScale);
  const Axis dy = DeviceAxis(dst.Top, dst.Bottom, static_cast<float>(sy.b - sy.a) * capScale,
                             static_cast<float>(sy.d - sy.c) * capScale);
  const int sxs[4] = {sx.a, sx.b, sx.c, sx.d};
  const int sys[4] = {sy.a, sy.b, sy.c, sy.d};
  const int dxs[4] = {dx.a, dx.b, dx.c, dx.d};
  const int dys[4] = {dy.a, dy.b, dy.c, dy.d};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const TRect s{sxs[col], sys[row], sxs[col + 1], sys[row + 1]};
      const TRect d{dxs[col], dys[row], dxs[col + 1], dys[row + 1]};
      if (!s.IsEmpty() && !d.IsEmpty()) out.push_back({s, d});
    }
  }
  return out;
}

TRect CenterImage(TSize srcSize, float capScale, const TRect& dst) {
  const int w = std::max(Round(SaturateDevice(static_cast<float>(srcSize.Width) * capScale)), 0);
  const int h = std::max(Round(SaturateDevice(static_cast<float>(srcSize.Height) * capScale)), 0);
  // Floor division keeps the placement stable when the image is larger.
  auto half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  const int x = dst.Left + half(dst.Width() - w);
  const int y = dst.Top + half(dst.Height() - h);
  return {x, y, x + w, y + h};
}

}  // namespace ui
