#include "ui/graphics/png.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "ui/core/byteorder.h"
#include "ui/graphics/pixels.h"
#include "ui/graphics/stb_image_codec.h"

namespace ui {

namespace {

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The common case of a skin, decoded row by row straight into shared rows:
// 8-bit RGBA, not interlaced, with no chunk the decoder must understand
// beyond IHDR, IDAT and IEND. Only the inflated data is held whole (in a
// block of at least kOwnHeapBlockBytes); each row is unfiltered in place,
// and only drawn rows are kept. Anything else
// (another format, a damaged stream) is left to the general decoder, so the
// outcome for any input is the general decoder's, only sooner.
bool DecodeRgbaRowsShared(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || !std::equal(kSignature, kSignature + 8, data)) return false;
  std::size_t pos = 8;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> compressed;
  bool first = true;
  bool ended = false;
  while (!ended) {
    if (size - pos < 12) return false;
    const std::uint32_t length = LoadBig32(data + pos);
    const std::uint8_t* type = data + pos + 4;
    if (length > size - pos - 12) return false;
    const std::uint8_t* body = data + pos + 8;
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    if (first != (name == "IHDR")) return false;
    first = false;
    if (name == "IHDR") {
      if (length != 13) return false;
      width = LoadBig32(body);
      height = LoadBig32(body + 4);
      // 8 bits, RGBA, deflate, adaptive filters, not interlaced.
      if (body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      if (width == 0 || height == 0 || width > kMaxPngDimension || height > kMaxPngDimension) return false;
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), body, body + length);
    } else if (name == "IEND") {
      ended = true;
    } else if ((type[0] & 0x20U) == 0 || name == "tRNS") {
      return false;  // a critical chunk of another kind, or one the general decoder judges
    }
    pos += 12 + length;
  }
  if (compressed.empty() || compressed.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const std::size_t stride = std::size_t{width} * 4;
  const std::size_t expected = (stride + 1) * height;
  if (expected > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const StbBytes raw = StbInflate(compressed.data(), static_cast<int>(compressed.size()),
                                  static_cast<int>(std::max(expected, kOwnHeapBlockBytes)));
  if (raw.data == nullptr || static_cast<std::size_t>(raw.size) != expected) return false;

  // Unfiltered in place: each row's filter reads the row above as it now is.
  // The rows to keep are counted first, so that their pixels take one block
  // of exactly their size: a drawn row equal to the one above it (a frame's
  // straight sides, say) shares that one's pixels, as empty rows share one.
  std::uint8_t* rows = raw.data.get();
  std::vector<bool> drawn(height, false);
  std::vector<bool> asAbove(height, false);
  std::size_t keptRows = 0;
  const std::uint8_t* above = nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t filter = rows[y * (stride + 1)];
    std::uint8_t* row = rows + y * (stride + 1) + 1;
    auto up = [&](std::size_t i) -> int { return above != nullptr ? above[i] : 0; };
    switch (filter) {
      case 0: break;
      case 1:
        for (std::size_t i = 4; i < stride; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - 4]);
        break;
      case 2:
        if (above != nullptr) {
          for (std::size_t i = 0; i < stride; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        }
        break;
      case 3:
        for (std::size_t i = 0; i < stride; ++i) {
          const int left = i >= 4 ? row[i - 4] : 0;
          row[i] = static_cast<std::uint8_t>(row[i] + ((left + up(i)) >> 1));
        }
        break;
      case 4:
        for (std::size_t i = 0; i < stride; ++i) {
          const int left = i >= 4 ? row[i - 4] : 0;
          const int corner = i >= 4 ? up(i - 4) : 0;
          row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, up(i), corner));
        }
        break;
      default: return false;
    }
    if (!pixels::IsZeroBytes(row, stride)) {
      drawn[y] = true;
      asAbove[y] = y > 0 && drawn[y - 1] && std::memcmp(row, above, stride) == 0;
      if (!asAbove[y]) ++keptRows;
    }
    above = row;
  }
  std::vector<std::uint32_t> pixels((keptRows + 1) * width, 0);  // the shared empty row first
  std::vector<std::size_t> starts(height, 0);
  std::size_t next = width;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!drawn[y]) continue;
    if (asAbove[y]) {
      starts[y] = starts[y - 1];
      continue;
    }
    starts[y] = next;
    pixels::RgbaToArgb(pixels.data() + next, rows + y * (stride + 1) + 1, width);
    next += width;
  }
  out.AdoptSharedRows(static_cast<int>(width), static_cast<int>(height), std::move(pixels), std::move(starts));
  return true;
}

bool Decode(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error, bool share) {
  out.SetSize(0, 0);
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (data == nullptr || size == 0) return fail("no PNG data");
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("PNG data too large");
  if (share && DecodeRgbaRowsShared(data, size, out)) return true;
  StbImage image = StbDecodePng(data, static_cast<int>(size), kMaxPngDimension);
  if (image.pixels == nullptr) return fail(std::string("not a readable PNG image: ") + image.failure);
  if (share) {
    out.AssignRgbaSharingEmptyRows(image.width, image.height, image.pixels.get());
    return true;
  }
  out.SetSize(image.width, image.height);
  pixels::RgbaToArgb(out.Row(0), image.pixels.get(),
                     static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error) {
  return Decode(data, size, out, error, false);
}

bool DecodePngSharingEmptyRows(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error) {
  return Decode(data, size, out, error, true);
}

bool ReadPngSize(const std::uint8_t* data, std::size_t size, int& width, int& height, std::string* error) {
  width = 0;
  height = 0;
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (data == nullptr || size == 0) return fail("no PNG data");
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("PNG data too large");
  const std::string failure = StbPngSize(data, static_cast<int>(size), kMaxPngDimension, width, height);
  if (!failure.empty()) {
    // StbPngSize may already have stored a size that it then refused as too large.
    width = 0;
    height = 0;
    return fail("not a readable PNG image: " + failure);
  }
  return true;
}

}  // namespace ui
