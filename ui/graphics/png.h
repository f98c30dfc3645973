// PNG images to and from TBitmap. Pixels stay straight (not premultiplied)
// ARGB, which is what TBitmap holds and what the canvas blends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace ui {

// Largest width or height accepted, so that a damaged header cannot ask for
// an absurd allocation.
inline constexpr int kMaxPngDimension = 16384;

// Decodes a PNG image of any colour type into `out`. On failure `out` is left
// empty, the reason goes to `error` (when given) and the result is false.
bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error);
// The same, with the empty rows of the image shared (TBitmap::ShareEmptyRows),
// for images that are only drawn from: no full-size bitmap on the way.
bool DecodePngSharingEmptyRows(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error);

// Reads the size of a PNG image from its header, without decoding it (false
// and the reason in `error` when the header cannot be read).
bool ReadPngSize(const std::uint8_t* data, std::size_t size, int& width, int& height, std::string* error);

// Encodes `bitmap` as an 8-bit RGBA PNG; empty on failure.
std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap);

}  // namespace ui
