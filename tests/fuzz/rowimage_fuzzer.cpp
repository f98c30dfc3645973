// Row images from any bytes: refused with an empty bitmap, or read as an
// image of the header's size whose every pixel can be read (the sanitizers
// check each read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/graphics/rowimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ui::TBitmap out;
  const bool ok = ui::DecodeRowImage(data, size, out, nullptr);
  if (!ok) {
    if (!out.IsEmpty()) std::abort();
    return 0;
  }
  int width = 0;
  int height = 0;
  if (!ui::ReadRowImageSize(data, size, width, height, nullptr) || out.Width() != width || out.Height() != height) {
    std::abort();
  }
  volatile std::uint32_t all = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) all = all | out.Pixel(x, y);
  }
  return 0;
}
