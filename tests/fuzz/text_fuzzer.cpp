// Feeds arbitrary bytes to the Unix text engine: the first bytes choose the
// family, style, weight, slant, stretch, size and scale, the rest is the
// text (any bytes, valid UTF-8 or not). Every input must lay out without a
// fault, with whole masks, bars inside the line box, and the width that
// Measure gives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/freetype/text_freetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ui::freetype::FreeTypeTextEngine engine;
  static const std::array<const char*, 6> kFamilies = {"DejaVu Sans", "Consolas",     "Segoe UI",
                                                       "Inconsolata", "DejaVu Serif", ""};
  if (size < 4) return 0;
  ui::TFont font;
  font.Family = kFamilies[data[0] % kFamilies.size()];
  font.Style = data[1] & 0x0FU;
  font.Weight = (data[1] >> 4U) % 11U;
  font.Slant = data[2] % 3U;
  font.Stretch = (data[2] >> 2U) % 9U;
  font.Size = static_cast<float>(data[3] % 80U);  // 0..79 units
  const float scale = (data[3] & 0x80U) != 0 ? 1.5F : 1.0F;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const ui::TTextLine line = engine.Layout(text, font, scale);
  for (const ui::TPlacedGlyph& g : line.glyphs) {
    if (!g.mask || g.mask->coverage.size() != static_cast<std::size_t>(g.mask->width) * g.mask->height)
      __builtin_trap();
  }
  for (const ui::TTextDecoration& d : {line.underline, line.strikeOut}) {
    if (d.thickness < 1 || d.offset < 0 || d.offset + d.thickness > line.height) __builtin_trap();
  }
  if (engine.Measure(text, font, scale).width != static_cast<float>(line.width)) __builtin_trap();
  return 0;
}
