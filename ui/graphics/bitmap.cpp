#include "ui/graphics/bitmap.h"

namespace ui {

void TBitmap::SetSize(int width, int height, TAlphaColor fill) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  pixels_.assign(static_cast<std::size_t>(width_) * height_, fill);
}

TAlphaColor BlendOver(TAlphaColor dst, TAlphaColor color, unsigned coverage) {
  const unsigned a = ((color >> 24) * coverage + 127) / 255;
  if (a == 0) return dst;
  if (a == 255) return color;
  auto mix = [a](unsigned d, unsigned s) { return (s * a + d * (255 - a) + 127) / 255; };
  const unsigned da = dst >> 24;
  const unsigned outA = a + (da * (255 - a) + 127) / 255;
  return (outA << 24) | (mix((dst >> 16) & 0xFF, (color >> 16) & 0xFF) << 16) |
         (mix((dst >> 8) & 0xFF, (color >> 8) & 0xFF) << 8) | mix(dst & 0xFF, color & 0xFF);
}

}  // namespace ui
