// PNG files written small, for the images built into the program (the skin
// bitmap, the main icon's largest image): they count towards its size. The pixels are exactly those of the bitmap
// (straight 8-bit RGBA, colour kept under full transparency); only the
// encoding is chosen for size: every row takes the same filter, the one of the
// five that deflates smallest at zlib's highest level.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace skingen {

// Empty for an empty bitmap or when compression fails.
std::vector<std::uint8_t> EncodeCompactPng(const ui::TBitmap& bitmap);
// The same for straight RGBA bytes, four per pixel, row after row.
std::vector<std::uint8_t> EncodeCompactPng(std::span<const std::uint8_t> rgba, int width, int height);

// The same with a given filter on every row (0 none, 1 sub, 2 up, 3 average,
// 4 Paeth); empty for any other.
std::vector<std::uint8_t> EncodePngWithFilter(const ui::TBitmap& bitmap, std::uint8_t filter);

// The bitmap as a row image (ui/graphics/rowimage.h), its body deflated at
// zlib's highest level: the form the program stores its skin in. Empty for
// an empty bitmap or when compression fails.
std::vector<std::uint8_t> EncodeRowImage(const ui::TBitmap& bitmap);

}  // namespace skingen
