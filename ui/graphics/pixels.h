// Row loops of the software canvas: straight loops over contiguous pixels
// with the bounds hoisted and no branches per pixel, so that the compiler
// turns them into vector code. Each gives exactly the pixels of BlendOver.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ui::pixels {

// x / 255, rounded down, for 0 <= x <= 65534, without a division.
constexpr std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// `color` (straight alpha) with an extra coverage 0..255 over `dst`.
constexpr std::uint32_t Over(std::uint32_t dst, std::uint32_t color, std::uint32_t coverage) {
  const std::uint32_t a = Div255((color >> 24) * coverage + 127);
  const std::uint32_t na = 255 - a;
  const std::uint32_t outA = a + Div255((dst >> 24) * na + 127);
  const std::uint32_t r = Div255(((color >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * na + 127);
  const std::uint32_t g = Div255(((color >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * na + 127);
  const std::uint32_t b = Div255((color & 0xFF) * a + (dst & 0xFF) * na + 127);
  return (outA << 24) | (r << 16) | (g << 8) | b;
}

// Sets `n` pixels to `color`.
inline void FillRow(std::uint32_t* row, int n, std::uint32_t color) { std::fill_n(row, n, color); }

// Blends one colour over `n` pixels.
inline void BlendRow(std::uint32_t* __restrict row, int n, std::uint32_t color) {
  const std::uint32_t a = color >> 24;
  // An opaque colour covers, a transparent one leaves all as it is.
  if (a == 255) {
    FillRow(row, n, color);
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

// Blends `n` source pixels over `n` pixels.
inline void BlendRow(std::uint32_t* __restrict row, const std::uint32_t* __restrict src, int n) {
  for (int i = 0; i < n; ++i) row[i] = Over(row[i], src[i], 255);
}

// Blends one colour over `n` pixels through `n` coverage values. A text
// mask is mostly empty around its glyphs and full inside their strokes:
// blocks of 16 that are all empty are skipped, and blocks that are all full
// take an opaque colour as a plain fill; the others blend in a loop of fixed
// length that the compiler vectorises.
inline void BlendRow(std::uint32_t* __restrict row, const std::uint8_t* __restrict coverage, int n,
                     std::uint32_t color) {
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
      FillRow(row + i, kBlock, color);
      continue;
    }
    for (int k = 0; k < kBlock; ++k) row[i + k] = Over(row[i + k], color, c[k]);
  }
  for (; i < n; ++i) row[i] = Over(row[i], color, coverage[i]);
}

}  // namespace ui::pixels
