// The stored font style record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ui {

// The stored font style record: the simple-style bits (TFontStyle), then
// weight, slant and stretch as little-endian 32-bit ordinals; 13 bytes.
struct TFontStyleExt {
  static constexpr std::size_t kStoredSize = 13;
  static constexpr std::uint32_t kWeightRegular = 4;  // Thin 0 ... UltraBlack 10
  static constexpr std::uint32_t kWeightBold = 7;
  static constexpr std::uint32_t kWeightMax = 10;
  static constexpr std::uint32_t kSlantMax = 2;        // Regular 0, Italic 1, Oblique 2
  static constexpr std::uint32_t kStretchRegular = 4;  // UltraCondensed 0 ... UltraExpanded 8
  static constexpr std::uint32_t kStretchMax = 8;

  std::uint8_t simple = 0;
  std::uint32_t weight = kWeightRegular;
  std::uint32_t slant = 0;
  std::uint32_t stretch = kStretchRegular;

  // Throws EArgumentError for a wrong length, unknown simple-style
  // bits or an ordinal out of its range.
  static TFontStyleExt Decode(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> Encode() const;
  // The TFontStyle bits a font engine draws: the simple styles, bold from
  // the weight, italic from the slant.
  unsigned DrawnStyle() const;
  friend bool operator==(const TFontStyleExt&, const TFontStyleExt&) = default;
};

}  // namespace ui
