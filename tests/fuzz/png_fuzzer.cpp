// PNG data decoded two ways: the general decoder, and the row-by-row path
// into shared rows that the skin takes. For any bytes both must give the
// same pixels or both refuse them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/graphics/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ui::TBitmap general;
  ui::TBitmap shared;
  const bool generalOk = ui::DecodePng(data, size, general, nullptr);
  const bool sharedOk = ui::DecodePngSharingEmptyRows(data, size, shared, nullptr);
  if (generalOk != sharedOk || general.Width() != shared.Width() || general.Height() != shared.Height()) std::abort();
  for (int y = 0; y < general.Height(); ++y) {
    for (int x = 0; x < general.Width(); ++x) {
      if (general.Pixel(x, y) != shared.Pixel(x, y)) std::abort();
    }
  }
  return 0;
}
