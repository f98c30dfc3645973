/*
 * Stores a bitmap's pixels in one of two forms: plain rows in order, or packed rows behind a
 * single all-zero row that the empty rows share. A filled rowStart_ marks the packed form, so
 * pixels_ and rowStart_ must change together. Packing counts the drawn rows first and copies them
 * in a second pass; Unshare leads back to plain rows before a write.
 */
#include "ui/graphics/bitmap.h"

#include <algorithm>
#include <utility>

#include "ui/graphics/pixels.h"

namespace ui {

void TBitmap::SetSize(int width, int height, TAlphaColor fill) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  // Widening before the multiplication keeps a large width times height from overflowing int.
  pixels::Assign(pixels_, static_cast<std::size_t>(width_) * height_, fill);
  rowStart_.clear();
}

void TBitmap::ShareEmptyRows() {
  if (!rowStart_.empty() || IsEmpty()) return;
  const auto w = static_cast<std::size_t>(width_);
  auto empty = [&](int y) { return pixels::IsZeroRow(pixels_.data() + static_cast<std::size_t>(y) * w, w); };
  std::size_t drawn = 0;
  for (int y = 0; y < height_; ++y) drawn += empty(y) ? 0 : 1;
  // Packing stores one row more than those drawn: of 10 rows, 8 drawn ones pack into 9, but 9
  // would need all 10.
  if (drawn + 1 >= static_cast<std::size_t>(height_)) return;  // nothing to gain
  // The shared empty row first, then the drawn rows in order.
  std::vector<std::uint32_t> packed(w * (drawn + 1), 0);
  std::vector<std::size_t> starts(static_cast<std::size_t>(height_), 0);
  // Offset 0 is the shared row, so drawn rows begin at w. With w 4 and rows 1 and 3 of 5 drawn,
  // the starts are 0, 4, 0, 8, 0, and 12 pixels are held instead of 20.
  std::size_t next = w;
  for (int y = 0; y < height_; ++y) {
    if (empty(y)) continue;
    const std::uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * w;
    std::copy(row, row + w, packed.begin() + static_cast<std::ptrdiff_t>(next));
    starts[static_cast<std::size_t>(y)] = next;
    next += w;
  }
  // Replaced only now, since the loop above still reads the old pixels.
  pixels_ = std::move(packed);
  rowStart_ = std::move(starts);
}

void TBitmap::AssignRgbaSharingEmptyRows(int width, int height, const std::uint8_t* rgba) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  rowStart_.clear();
  const auto w = static_cast<std::size_t>(width_);
  const auto h = static_cast<std::size_t>(height_);
  auto row = [&](std::size_t y) { return rgba + y * w * 4; };
  std::size_t drawn = 0;
  // Four zero bytes are a zero pixel in either channel order, so rows can be tested before
  // conversion.
  for (std::size_t y = 0; y < h; ++y) drawn += pixels::IsZeroBytes(row(y), w * 4) ? 0 : 1;
  if (drawn + 1 >= h) {  // nothing to gain: rows in order
    pixels_.resize(w * h);
    if (w * h > 0) pixels::RgbaToArgb(pixels_.data(), rgba, w * h);
    return;
  }
  // The shared empty row first, then the drawn rows in order.
  std::vector<std::uint32_t> packed(w * (drawn + 1), 0);
  std::vector<std::size_t> starts(h, 0);
  std::size_t next = w;
  for (std::size_t y = 0; y < h; ++y) {
    if (pixels::IsZeroBytes(row(y), w * 4)) continue;
    pixels::RgbaToArgb(packed.data() + next, row(y), w);
    starts[y] = next;
    next += w;
  }
  pixels_ = std::move(packed);
  rowStart_ = std::move(starts);
}

void TBitmap::AdoptSharedRows(int width, int height, std::vector<std::uint32_t> pixels,
                              std::vector<std::size_t> rowStart) {
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  rowStart_ = std::move(rowStart);
  const auto w = static_cast<std::size_t>(width_);
  // One stored row is the shared empty one and isn't counted; a zero width must not reach the
  // division.
  const std::size_t drawn = w > 0 ? pixels_.size() / w - 1 : 0;
  if (drawn + 1 >= static_cast<std::size_t>(height_)) Unshare();  // as ShareEmptyRows would leave it
}

// Needs a start for every row. Rows that shared memory get separate copies, so a write to one
// can't show in another; pointers to the old pixels become invalid.
void TBitmap::Unshare() {
  const auto w = static_cast<std::size_t>(width_);
  std::vector<std::uint32_t> whole(w * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = pixels_.data() + rowStart_[static_cast<std::size_t>(y)];
    std::copy(row, row + w, whole.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w));
  }
  pixels_ = std::move(whole);
  rowStart_.clear();
}

TAlphaColor BlendOver(TAlphaColor dst, TAlphaColor color, unsigned coverage) {
  return pixels::Over(dst, color, coverage);
}

}  // namespace ui
