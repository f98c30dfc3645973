#include "ui/graphics/png.h"

#include <bit>
#include <cstring>
#include <limits>

#include "ui/graphics/stb_image_codec.h"

namespace ui {

bool DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error) {
  out.SetSize(0, 0);
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (data == nullptr || size == 0) return fail("no PNG data");
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("PNG data too large");
  StbImage image = StbDecodePng(data, static_cast<int>(size), kMaxPngDimension);
  if (image.pixels == nullptr) return fail(std::string("not a readable PNG image: ") + image.failure);
  out.SetSize(image.width, image.height);
  // R, G, B, A bytes read as one little-endian word are A B G R; the bitmap
  // wants A R G B: red and blue change places.
  static_assert(std::endian::native == std::endian::little);
  const std::uint8_t* p = image.pixels.get();
  const auto n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  std::uint32_t* dst = out.Row(0);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v;
    std::memcpy(&v, p + i * 4, sizeof v);
    dst[i] = (v & 0xFF00FF00U) | ((v >> 16) & 0xFFU) | ((v & 0xFFU) << 16);
  }
  return true;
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
    width = 0;
    height = 0;
    return fail("not a readable PNG image: " + failure);
  }
  return true;
}

}  // namespace ui
