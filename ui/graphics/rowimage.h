// The stored form of an image that is only drawn from and mostly empty, such
// as a version of the skin: its distinct rows, each cut to the run between its
// first and last pixel that is not zero, and for every row which of them it
// is. Reading it gives the bitmap's pixels with its empty rows shared
// (TBitmap::AdoptSharedRows), without ever holding the image at full size: a
// skin version of 1.5 MB of pixels is a body of about 70 KB to inflate.
//
// The form, all numbers 32-bit little-endian:
//   "UIR0"                signature
//   width, height         1 .. kMaxPngDimension each
//   body bytes            the size of the body once inflated
//   a zlib stream of the body, to the end of the data (so that its last four
//   bytes are the body's check):
//     distinct rows K     0 .. height
//     height row numbers  0 for an empty row, else 1 .. K
//     K runs              left, count: 1 <= count, left + count <= width
//     the runs' pixels    32-bit 0xAARRGGBB, straight alpha, run after run
// The body must be exactly as long as its numbers say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace ui {

inline constexpr std::uint8_t kRowImageSignature[4] = {'U', 'I', 'R', '0'};
inline constexpr std::size_t kRowImageHeaderBytes = 16;

// Whether `data` begins as a row image does (its signature).
bool IsRowImage(const std::uint8_t* data, std::size_t size);

// The width and height from the header; false and the reason in `error`
// (when given) for a header that cannot be one.
bool ReadRowImageSize(const std::uint8_t* data, std::size_t size, int& width, int& height, std::string* error);

// The pixels into `out`, empty rows shared. On any fault of the data `out`
// is left empty, the reason goes to `error` (when given) and the result is
// false.
bool DecodeRowImage(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error);

// What the tools that write row images need (rowimage_encode.cpp): the uncompressed body of
// `bitmap`'s rows (equal rows stored once), and the whole stored form from a
// body's zlib stream.
std::vector<std::uint8_t> RowImageBody(const TBitmap& bitmap);
std::vector<std::uint8_t> RowImageFile(int width, int height, std::size_t bodyBytes,
                                       std::span<const std::uint8_t> zlibBody);

}  // namespace ui
