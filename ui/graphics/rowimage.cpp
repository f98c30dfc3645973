#include "ui/graphics/rowimage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "ui/core/byteorder.h"
#include "ui/graphics/png.h"
#include "ui/graphics/stb_image_codec.h"

namespace ui {

namespace {

// Deflate gives at most 1032 bytes for one of its own (a run of 258 in a
// code of two bits), so a body said to be larger than that is damaged: no
// buffer is taken for it.
constexpr std::size_t kMostInflatedPerByte = 1032;

// The zlib stream's check of what it holds (RFC 1950).
std::uint32_t Adler32(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kBlock = 5552;  // the most bytes before the sums can overflow
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  while (n > 0) {
    const std::size_t block = std::min(n, kBlock);
    for (std::size_t i = 0; i < block; ++i) {
      a += p[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
    p += block;
    n -= block;
  }
  return (b << 16U) | a;
}

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = std::string("not a readable row image: ") + why;
  return false;
}

}  // namespace

bool IsRowImage(const std::uint8_t* data, std::size_t size) {
  return data != nullptr && size >= sizeof kRowImageSignature &&
         std::equal(std::begin(kRowImageSignature), std::end(kRowImageSignature), data);
}

bool ReadRowImageSize(const std::uint8_t* data, std::size_t size, int& width, int& height, std::string* error) {
  width = 0;
  height = 0;
  if (!IsRowImage(data, size)) return Fail(error, "no signature");
  if (size < kRowImageHeaderBytes) return Fail(error, "header cut short");
  const std::uint32_t w = LoadLittle32(data + 4);
  const std::uint32_t h = LoadLittle32(data + 8);
  if (w == 0 || h == 0) return Fail(error, "no pixels");
  if (w > static_cast<std::uint32_t>(kMaxPngDimension) || h > static_cast<std::uint32_t>(kMaxPngDimension)) {
    return Fail(error, "image too large");
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool DecodeRowImage(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error) {
  out = TBitmap();
  int width = 0;
  int height = 0;
  if (!ReadRowImageSize(data, size, width, height, error)) return false;
  const std::size_t bodyBytes = LoadLittle32(data + 12);
  const std::size_t compressed = size - kRowImageHeaderBytes;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The largest body an image of this size can have: every row distinct and full.
  const std::size_t largest = 4 + (4 * h) + (8 * h) + (4 * w * h);
  if (bodyBytes < 4 + (4 * h) || bodyBytes > largest || bodyBytes / kMostInflatedPerByte > compressed ||
      compressed > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Fail(error, "body size out of range");
  }
  const std::size_t capacity = std::max(bodyBytes, kOwnHeapBlockBytes);
  // A block of the heap's own (kOwnHeapBlockBytes), not held afterwards by
  // the heap; only the pages written become resident.
  const std::unique_ptr<std::uint8_t, StbImage::Free> body(
      static_cast<std::uint8_t*>(std::malloc(capacity)));  // NOLINT(cppcoreguidelines-no-malloc)
  if (body == nullptr) return Fail(error, "out of memory");
  const int inflated = StbInflateInto(data + kRowImageHeaderBytes, static_cast<int>(compressed), body.get(),
                                      static_cast<int>(bodyBytes));
  if (inflated < 0 || static_cast<std::size_t>(inflated) != bodyBytes) return Fail(error, "damaged body");
  // The stream runs to the end of the data: its last four bytes are the check.
  if (compressed < 6 || Adler32(body.get(), bodyBytes) != LoadBig32(data + size - 4)) {
    return Fail(error, "body fails its check");
  }

  const std::uint8_t* p = body.get();
  const std::size_t kept = LoadLittle32(p);
  if (kept > h) return Fail(error, "more distinct rows than rows");
  const std::uint8_t* rowNumbers = p + 4;
  const std::size_t runsAt = 4 + (4 * h);
  if (bodyBytes < runsAt + (8 * kept)) return Fail(error, "body cut short");
  const std::uint8_t* runs = p + runsAt;
  std::size_t pixelCount = 0;
  for (std::size_t k = 0; k < kept; ++k) {
    const std::size_t left = LoadLittle32(runs + (8 * k));
    const std::size_t count = LoadLittle32(runs + (8 * k) + 4);
    if (count == 0 || left > w || count > w - left) return Fail(error, "a run outside its row");
    pixelCount += count;
  }
  const std::size_t pixelsAt = runsAt + (8 * kept);
  if (bodyBytes != pixelsAt + (4 * pixelCount)) return Fail(error, "body size differs from its rows");

  std::vector<std::uint32_t> pixels((kept + 1) * w, 0);  // the shared empty row first
  const std::uint8_t* from = p + pixelsAt;
  for (std::size_t k = 0; k < kept; ++k) {
    const std::size_t left = LoadLittle32(runs + (8 * k));
    const std::size_t count = LoadLittle32(runs + (8 * k) + 4);
    std::uint32_t* row = pixels.data() + ((k + 1) * w) + left;
    for (std::size_t i = 0; i < count; ++i, from += 4) row[i] = LoadLittle32(from);
  }
  std::vector<std::size_t> starts(h, 0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t number = LoadLittle32(rowNumbers + (4 * y));
    if (number > kept) return Fail(error, "a row number with no row");
    starts[y] = number * w;
  }
  out.AdoptSharedRows(width, height, std::move(pixels), std::move(starts));
  return true;
}

}  // namespace ui
