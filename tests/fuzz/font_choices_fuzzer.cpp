// The reader of the file of earlier font choices: any bytes are read or
// refused, never a fault, and what it reads writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/freetype/font_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = ui::freetype::ReadFontChoices(text);
  if (!read) return 0;
  const std::string written = ui::freetype::WriteFontChoices(*read);
  const auto again = ui::freetype::ReadFontChoices(written);
  if (!again || !(*again == *read)) std::abort();
  (void)ui::freetype::FindFontChoice(*read, "Tahoma", 80, 0, 100);
  return 0;
}
