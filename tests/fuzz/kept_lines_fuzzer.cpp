// The reader of the file of kept lines: any bytes are read or refused, never
// a fault, and what it reads writes a text that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/freetype/kept_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = ui::freetype::ReadKeptLines(text);
  if (!read) return 0;
  const std::string written = ui::freetype::WriteKeptLines(*read);
  const auto again = ui::freetype::ReadKeptLines(written);
  if (!again || ui::freetype::WriteKeptLines(*again) != written) std::abort();
  for (const auto& line : read->lines) {
    for (const auto& glyph : line.line.glyphs) {
      if (glyph.mask->coverage.size() != static_cast<std::size_t>(glyph.mask->width) * glyph.mask->height) std::abort();
    }
  }
  return 0;
}
