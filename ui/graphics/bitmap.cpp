#include "ui/graphics/bitmap.h"

#include "ui/graphics/pixels.h"

namespace ui {

void TBitmap::SetSize(int width, int height, TAlphaColor fill) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  pixels_.assign(static_cast<std::size_t>(width_) * height_, fill);
}

TAlphaColor BlendOver(TAlphaColor dst, TAlphaColor color, unsigned coverage) {
  return pixels::Over(dst, color, coverage);
}

}  // namespace ui
