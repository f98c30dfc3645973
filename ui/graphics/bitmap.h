// A 32-bit ARGB pixel buffer, rows top-down. In memory each pixel is B, G, R,
// A, which is what a top-down 32-bit device-independent bitmap expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/graphics/types.h"

namespace ui {

// The smallest block a big temporary buffer (a decoded image's data, a band
// painted once) asks the heap for: the C runtime's heap gives a block this
// large memory of its own and returns it when it is freed, where a Windows
// heap keeps a freed block below about 512 KB committed for the program's
// life. Only the pages written become resident.
inline constexpr std::size_t kOwnHeapBlockBytes = std::size_t{1} << 20U;

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TAlphaColor fill = claNull) { SetSize(width, height, fill); }

  void SetSize(int width, int height, TAlphaColor fill = claNull);
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  TAlphaColor Pixel(int x, int y) const { return Row(y)[x]; }
  void SetPixel(int x, int y, TAlphaColor c) { Row(y)[x] = c; }
  std::uint32_t* Row(int y) {
    if (!rowStart_.empty()) Unshare();
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + (rowStart_.empty() ? static_cast<std::size_t>(y) * width_ : rowStart_[y]);
  }
  // The pixels as one block, rows top-down; not while empty rows are shared.
  const std::uint32_t* Data() const { return pixels_.data(); }

  // Rows whose pixels are all zero (transparent, no colour) then share one
  // row of memory: a bitmap that is only read from and mostly empty, such as
  // a decoded skin, costs memory only for its drawn rows. Reading gives the
  // same pixels as before; writing gives every row its own memory again.
  void ShareEmptyRows();
  // The pixels of an R, G, B, A byte image (as a PNG decoder gives them),
  // with its empty rows shared as ShareEmptyRows shares them: no full-size
  // copy is made on the way.
  void AssignRgbaSharingEmptyRows(int width, int height, const std::uint8_t* rgba);
  // Takes rows made elsewhere in the shared form: `pixels` begins with one
  // all-zero row, `rowStart` says where each row begins in it (the empty
  // ones at 0; rows of equal pixels may begin at the same place). Kept plain
  // where sharing gains nothing.
  void AdoptSharedRows(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::size_t> rowStart);
  bool SharesEmptyRows() const { return !rowStart_.empty(); }
  // Room for this many pixels, so that sizes up to it take no new block.
  void Reserve(std::size_t pixels) { pixels_.reserve(pixels); }
  // Pixels held in memory (width x height unless empty rows are shared).
  std::size_t StoredPixels() const { return pixels_.size(); }

 private:
  void Unshare();

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::size_t> rowStart_;  // per row, where it starts in pixels_; empty: rows in order
};

// An 8-bit coverage mask, as text rendering produces it.
struct TAlphaMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // 0..255, rows top-down
};

// Blends `color` over `dst` with an extra coverage 0..255.
TAlphaColor BlendOver(TAlphaColor dst, TAlphaColor color, unsigned coverage = 255);

}  // namespace ui
