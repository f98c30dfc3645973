// PNG encoding, apart from decoding so that a program that only reads
// images (Tryout.exe) links none of it: the stb encoder is compiled here once.
#include <cstdint>
#include <vector>

#include "ui/graphics/png.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace ui {

std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap) {
  if (bitmap.IsEmpty()) return {};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 4);
  std::uint8_t* p = rgba.data();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(row[x] >> 16);
      p[1] = static_cast<std::uint8_t>(row[x] >> 8);
      p[2] = static_cast<std::uint8_t>(row[x]);
      p[3] = static_cast<std::uint8_t>(row[x] >> 24);
    }
  }
  std::vector<std::uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    auto* sink = static_cast<std::vector<std::uint8_t>*>(context);
    sink->insert(sink->end(), bytes, bytes + size);
  };
  if (stbi_write_png_to_func(append, &out, bitmap.Width(), bitmap.Height(), 4, rgba.data(), bitmap.Width() * 4) == 0) {
    out.clear();
  }
  return out;
}

}  // namespace ui
