/*
 * Converts a font style record between its 13 stored bytes and its fields, and reduces the fields
 * to the style bits to draw. Decode returns a record only after its length, bits and ordinals
 * pass, so bytes it accepts come back unchanged from Encode.
 */
#include "ui/graphics/fontstyle.h"

#include <string>

#include "ui/core/byteorder.h"
#include "ui/core/errors.h"
#include "ui/graphics/text.h"

namespace ui {

TFontStyleExt TFontStyleExt::Decode(std::span<const std::uint8_t> bytes) {
  // The reads at offsets 1, 5 and 9 reach byte 12 unchecked, so the length is settled first.
  if (bytes.size() != kStoredSize) {
    throw EArgumentError("a font style record has " + std::to_string(kStoredSize) + " bytes, not " +
                         std::to_string(bytes.size()));
  }
  auto ordinal = [&](std::size_t at, std::uint32_t max, const char* what) {
    const std::uint32_t v = LoadLittle32(bytes.data() + at);
    if (v > max) {
      throw EArgumentError(std::string(what) + " ordinal " + std::to_string(v) + " is out of range 0.." +
                           std::to_string(max));
    }
    return v;
  };
  TFontStyleExt r;
  r.simple = bytes[0];
  if ((r.simple & ~0x0Fu) != 0) throw EArgumentError("unknown simple font style bits " + std::to_string(r.simple));
  r.weight = ordinal(1, kWeightMax, "weight");
  r.slant = ordinal(5, kSlantMax, "slant");
  r.stretch = ordinal(9, kStretchMax, "stretch");
  return r;
}

std::vector<std::uint8_t> TFontStyleExt::Encode() const {
  std::vector<std::uint8_t> out{simple};
  for (std::uint32_t v : {weight, slant, stretch}) {
    AppendLittle32(out, v);
  }
  return out;
}

unsigned TFontStyleExt::DrawnStyle() const {
  unsigned bits = simple;
  // Bits are only added: simple bold with weight 4 stays bold. Slants 1 and 2 both give italic.
  if (weight >= kWeightBold) bits |= static_cast<unsigned>(TFontStyle::Bold);
  if (slant != 0) bits |= static_cast<unsigned>(TFontStyle::Italic);
  return bits;
}

}  // namespace ui
