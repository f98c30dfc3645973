// Row kernels of the software canvas: straight loops over contiguous pixels
// with the bounds hoisted and no branches per pixel, so that the compiler
// turns them into vector code. Each gives exactly the pixels of BlendOver.
// They are compiled once, for speed (pixels.cpp); the canvas calls them per
// row, so that its own code stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
void FillRow(std::uint32_t* row, std::size_t n, std::uint32_t color);

// Makes `pixels` `n` pixels of `color`.
void Assign(std::vector<std::uint32_t>& pixels, std::size_t n, std::uint32_t color);

// Whether all `n` pixels are 0 (transparent, no colour).
bool IsZeroRow(const std::uint32_t* row, std::size_t n);
// Whether all `n` bytes are 0.
bool IsZeroBytes(const std::uint8_t* bytes, std::size_t n);

// The first of the `n` pixels of `row` that is not `colour` (n when all are),
// and one past the last that is not (0 when all are).
int FirstOtherThan(const std::uint32_t* row, int n, std::uint32_t colour);
int EndOfOtherThan(const std::uint32_t* row, int n, std::uint32_t colour);

// Blends one colour over `n` pixels.
void BlendRow(std::uint32_t* row, int n, std::uint32_t color);

// Blends `n` source pixels over `n` pixels.
void BlendRow(std::uint32_t* row, const std::uint32_t* src, int n);

// Blends one colour over `n` pixels through `n` coverage values.
void BlendRow(std::uint32_t* row, const std::uint8_t* coverage, int n, std::uint32_t color);

// `n` pixels stored as R, G, B, A bytes (as a PNG decoder gives them) into
// A R G B words.
void RgbaToArgb(std::uint32_t* dst, const std::uint8_t* rgba, std::size_t n);

}  // namespace ui::pixels
