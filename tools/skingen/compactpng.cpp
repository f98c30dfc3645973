/*
 * Turns 32-bit bitmaps into PNG files or row images held in memory. For a PNG, RgbaBytes puts the
 * channels in file order, Filtered replaces each byte by its difference from a prediction, Deflate
 * compresses the lines and Png wraps the stream in chunks. EncodeCompactPng repeats the middle two
 * steps for each filter and keeps the shortest stream, while EncodePngWithFilter runs them once.
 * EncodeRowImage shares only Deflate and takes its layout from the ui functions. Failure travels
 * upwards as an empty vector.
 */
#include "tools/skingen/compactpng.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "ui/graphics/rowimage.h"

namespace skingen {

namespace {

// Also the distance back to the same channel of the pixel on the left, which the filters predict
// from.
constexpr int kBytesPerPixel = 4;

// Paeth predictor of the PNG standard.
std::uint8_t Paeth(int a, int b, int c) {
  // Needs int, as p can run from -255 to 510. For a = 100, b = 120, c = 110, p is 110 and c wins
  // with distance 0. Ties must go to a, then b, or decoders would rebuild other bytes.
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The scanlines with `filter` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) on
// every row, each preceded by its filter byte.
std::vector<std::uint8_t> Filtered(const std::vector<std::uint8_t>& rgba, std::size_t stride, std::uint8_t filter) {
  // `stride` must not be zero; the callers refuse empty images first.
  const std::size_t rows = rgba.size() / stride;
  std::vector<std::uint8_t> out;
  out.reserve(rows * (stride + 1));
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = rgba.data() + y * stride;
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    out.push_back(filter);
    for (std::size_t x = 0; x < stride; ++x) {
      // Neighbours outside the image count as 0, as decoders assume. They are read from the
      // unfiltered pixels, which a decoder has already restored by then.
      const int a = x >= kBytesPerPixel ? row[x - kBytesPerPixel] : 0;
      const int b = above != nullptr ? above[x] : 0;
      const int c = above != nullptr && x >= kBytesPerPixel ? above[x - kBytesPerPixel] : 0;
      int predicted = 0;
      switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
      }
      // Wraps modulo 256: 5 predicted as 10 is stored as 251, and 251 + 10 gives 5 again.
      out.push_back(static_cast<std::uint8_t>(row[x] - predicted));
    }
  }
  return out;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
  // `size` is the buffer's capacity going in and the stream's length coming out. Even empty input
  // gives a few bytes of zlib stream, so an empty result can only mean failure.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers type and data but not the length. An offset is kept because the inserts
  // may move the buffer.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> RgbaBytes(const ui::TBitmap& bitmap) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * kBytesPerPixel);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Takes 0xAARRGGBB apart as R, G, B, A: 0xFF0078D7 becomes 00 78 D7 FF.
      for (const int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<std::uint8_t>(row[x] >> shift));
    }
  }
  return rgba;
}

std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint8_t>& deflated) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  // 8 bits per sample, RGBA, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", deflated);
  PutChunk(png, "IEND", {});
  return png;
}

// Exclusive upper limit for filter numbers.
constexpr std::uint8_t kFilters = 5;

}  // namespace

std::vector<std::uint8_t> EncodePngWithFilter(const ui::TBitmap& bitmap, std::uint8_t filter) {
  if (bitmap.IsEmpty() || filter >= kFilters) return {};
  const std::size_t stride = static_cast<std::size_t>(bitmap.Width()) * kBytesPerPixel;
  const std::vector<std::uint8_t> deflated = Deflate(Filtered(RgbaBytes(bitmap), stride, filter));
  if (deflated.empty()) return {};
  return Png(bitmap.Width(), bitmap.Height(), deflated);
}

std::vector<std::uint8_t> EncodeCompactPng(const ui::TBitmap& bitmap) {
  if (bitmap.IsEmpty()) return {};
  const std::vector<std::uint8_t> rgba = RgbaBytes(bitmap);
  return EncodeCompactPng(rgba, bitmap.Width(), bitmap.Height());
}

std::vector<std::uint8_t> EncodeCompactPng(std::span<const std::uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t stride = static_cast<std::size_t>(width) * kBytesPerPixel;
  // An exact match rules out partial rows: 2 x 3 pixels need 8 * 3 = 24 bytes.
  if (rgba.size() != stride * static_cast<std::size_t>(height)) return {};
  const std::vector<std::uint8_t> bytes(rgba.begin(), rgba.end());
  std::vector<std::uint8_t> best;
  for (std::uint8_t filter = 0; filter < kFilters; ++filter) {
    std::vector<std::uint8_t> deflated = Deflate(Filtered(bytes, stride, filter));
    if (deflated.empty()) return {};
    // Only a strictly shorter stream replaces the best, so on a tie the lower filter number stays.
    if (best.empty() || deflated.size() < best.size()) best = std::move(deflated);
  }
  return Png(width, height, best);
}

std::vector<std::uint8_t> EncodeRowImage(const ui::TBitmap& bitmap) {
  if (bitmap.IsEmpty()) return {};
  const std::vector<std::uint8_t> body = ui::RowImageBody(bitmap);
  const std::vector<std::uint8_t> deflated = Deflate(body);
  if (deflated.empty()) return {};
  // The uncompressed body length goes along because the zlib stream does not record it.
  return ui::RowImageFile(bitmap.Width(), bitmap.Height(), body.size(), deflated);
}

}  // namespace skingen
