// The thin seam to the stb image decoder, whose implementation
// are compiled in stb_image_codec.cpp only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ui {

struct StbImage {
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }  // NOLINT(cppcoreguidelines-no-malloc)
  };
  std::unique_ptr<std::uint8_t, Free> pixels;  // RGBA, rows top-down
  int width = 0;
  int height = 0;
  const char* failure = "";
};

// Decodes PNG data to 8-bit RGBA; images wider or higher than maxDimension are
// refused before any pixel memory is allocated.
StbImage StbDecodePng(const std::uint8_t* data, int size, int maxDimension);

// Inflates a zlib stream (with its header), as a PNG's image data is
// stored; null on damaged data. `expected` is the size to start with.
struct StbBytes {
  std::unique_ptr<std::uint8_t, StbImage::Free> data;
  int size = 0;
};
StbBytes StbInflate(const std::uint8_t* data, int size, int expected);
// The same into `capacity` bytes at `out`, never more: the inflated length,
// or -1 for damaged data or data that inflates to more.
int StbInflateInto(const std::uint8_t* data, int size, std::uint8_t* out, int capacity);

// Reads the width and height of PNG data without decoding it; the failure,
// or an empty string.
const char* StbPngSize(const std::uint8_t* data, int size, int maxDimension, int& width, int& height);

}  // namespace ui
