// The stb decoder (PNG only, from memory), compiled here once. The encoder
// is in png_encode.cpp, so that a program that only reads images links none of it.
#include "ui/graphics/stb_image_codec.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace ui {

// Passes PNG and zlib data in memory to stb and hands back its results as owned blocks, sizes or
// failure texts. Dimensions are judged from the header alone, before any pixels are decoded.
// Blocks that stb allocates go straight into owners that release them with std::free.
const char* StbPngSize(const std::uint8_t* data, int size, int maxDimension, int& width, int& height) {
  int channels = 0;
  if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) return stbi_failure_reason();
  if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension) return "image too large";
  return "";
}

StbImage StbDecodePng(const std::uint8_t* data, int size, int maxDimension) {
  StbImage out;
  int w = 0;
  int h = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, size, &w, &h, &channels) == 0) {
    out.failure = stbi_failure_reason();
    return out;
  }
  if (w <= 0 || h <= 0 || w > maxDimension || h > maxDimension) {
    out.failure = "image too large";
    return out;
  }
  // The 4 makes stb expand every colour type to RGBA; `channels` still receives the file's own
  // count.
  out.pixels.reset(stbi_load_from_memory(data, size, &w, &h, &channels, 4));
  if (out.pixels == nullptr) {
    out.failure = stbi_failure_reason();
    return out;
  }
  out.width = w;
  out.height = h;
  return out;
}

// `expected` is only the first buffer size, which stb enlarges as needed, so the caller must
// compare `size` with the length it wants.
StbBytes StbInflate(const std::uint8_t* data, int size, int expected) {
  StbBytes out;
  int length = 0;
  char* inflated = stbi_zlib_decode_malloc_guesssize(reinterpret_cast<const char*>(data), size, expected, &length);
  if (inflated == nullptr) return out;
  out.data.reset(reinterpret_cast<std::uint8_t*>(inflated));
  out.size = length;
  return out;
}

// Here the buffer is the caller's and cannot grow, so a stream longer than `capacity` fails.
int StbInflateInto(const std::uint8_t* data, int size, std::uint8_t* out, int capacity) {
  return stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), capacity, reinterpret_cast<const char*>(data), size);
}

}  // namespace ui
