#include "ui/graphics/png.h"

#include <limits>

#include "ui/graphics/pixels.h"
#include "ui/graphics/stb_image_codec.h"

namespace ui {

namespace {

bool Decode(const std::uint8_t* data, std::size_t size, TBitmap& out, std::string* error, bool share) {
  out.SetSize(0, 0);
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (data == nullptr || size == 0) return fail("no PNG data");
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("PNG data too large");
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
    width = 0;
    height = 0;
    return fail("not a readable PNG image: " + failure);
  }
  return true;
}

}  // namespace ui
