#include "ui/graphics/pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ui::pixels {

void FillRow(std::uint32_t* row, std::size_t n, std::uint32_t color) { std::fill_n(row, n, color); }

void Assign(std::vector<std::uint32_t>& pixels, std::size_t n, std::uint32_t color) { pixels.assign(n, color); }

bool IsZeroRow(const std::uint32_t* row, std::size_t n) {
  // No early exit: the whole row is or-ed in vector registers.
  std::uint32_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= row[i];
  return any == 0;
}

bool IsZeroBytes(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= bytes[i];
  return any == 0;
}

namespace {
// Pixels compared a block at a time: a fixed trip count the vectoriser
// takes, and a way out at the first block that differs.
constexpr int kCompareBlock = 16;
bool BlockIsOf(const std::uint32_t* p, std::uint32_t colour) {
  std::uint32_t differs = 0;
  for (int i = 0; i < kCompareBlock; ++i) differs |= p[i] ^ colour;
  return differs == 0;
}
}  // namespace

int FirstOtherThan(const std::uint32_t* row, int n, std::uint32_t colour) {
  int x = 0;
  while (x + kCompareBlock <= n && BlockIsOf(row + x, colour)) x += kCompareBlock;
  while (x < n && row[x] == colour) ++x;
  return x;
}

int EndOfOtherThan(const std::uint32_t* row, int n, std::uint32_t colour) {
  int end = n;
  while (end - kCompareBlock >= 0 && BlockIsOf(row + end - kCompareBlock, colour)) end -= kCompareBlock;
  while (end > 0 && row[end - 1] == colour) --end;
  return end;
}

void BlendRow(std::uint32_t* __restrict row, int n, std::uint32_t color) {
  const std::uint32_t a = color >> 24;
  // An opaque colour covers, a transparent one leaves all as it is.
  if (a == 255) {
    std::fill_n(row, n, color);
    return;
  }
  if (a == 0) return;
  const std::uint32_t na = 255 - a;
  const std::uint32_t r = ((color >> 16) & 0xFF) * a + 127;
  const std::uint32_t g = ((color >> 8) & 0xFF) * a + 127;
  const std::uint32_t b = (color & 0xFF) * a + 127;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t d = row[i];
    row[i] = ((a + Div255((d >> 24) * na + 127)) << 24) | (Div255(((d >> 16) & 0xFF) * na + r) << 16) |
             (Div255(((d >> 8) & 0xFF) * na + g) << 8) | Div255((d & 0xFF) * na + b);
  }
}

void BlendRow(std::uint32_t* __restrict row, const std::uint32_t* __restrict src, int n) {
  for (int i = 0; i < n; ++i) row[i] = Over(row[i], src[i], 255);
}

// A text mask is mostly empty around its glyphs and full inside their
// strokes: blocks of 16 that are all empty are skipped, and blocks that are
// all full take an opaque colour as a plain fill; the others blend in a loop
// of fixed length that the compiler vectorises.
void BlendRow(std::uint32_t* __restrict row, const std::uint8_t* __restrict coverage, int n, std::uint32_t color) {
  constexpr int kBlock = 16;
  const bool opaque = (color >> 24) == 255;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    const std::uint8_t* c = coverage + i;
    std::uint8_t any = 0;
    std::uint8_t all = 0xFF;
    for (int k = 0; k < kBlock; ++k) {
      any |= c[k];
      all &= c[k];
    }
    if (any == 0) continue;
    if (all == 0xFF && opaque) {
      std::fill_n(row + i, kBlock, color);
      continue;
    }
    for (int k = 0; k < kBlock; ++k) row[i + k] = Over(row[i + k], color, c[k]);
  }
  for (; i < n; ++i) row[i] = Over(row[i], color, coverage[i]);
}

void RgbaToArgb(std::uint32_t* __restrict dst, const std::uint8_t* __restrict rgba, std::size_t n) {
  // R, G, B, A bytes read as one little-endian word are A B G R: red and
  // blue change places.
  static_assert(std::endian::native == std::endian::little);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, rgba + i * 4, sizeof v);
    dst[i] = (v & 0xFF00FF00U) | ((v >> 16) & 0xFFU) | ((v & 0xFFU) << 16);
  }
}

}  // namespace ui::pixels
