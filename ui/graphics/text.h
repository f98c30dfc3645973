// Fonts and the text engine seam. Glyphs come from the operating system's font
// engine (the backend implements ITextEngine); the canvas only blends the
// coverage masks it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/graphics/bitmap.h"

namespace ui {

enum class TFontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

struct TFont {
  std::string Family = "Segoe UI";
  float Size = 12;     // in device-independent units
  unsigned Style = 0;  // TFontStyle bits
  // The ordinals of TFontStyleExt: Thin 0 ... Regular 4 ... UltraBlack 10;
  // Regular 0, Italic 1, Oblique 2; UltraCondensed 0 ... Regular 4 ... UltraExpanded 8.
  std::uint32_t Weight = 4;
  std::uint32_t Slant = 0;
  std::uint32_t Stretch = 4;
  friend bool operator==(const TFont&, const TFont&) = default;
};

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

enum class TTextAlign { Leading, Center, Trailing };

struct TTextMetrics {
  float width = 0;   // device pixels
  float height = 0;  // line height, device pixels
};

// One glyph of a laid-out line: its coverage mask (shared with the engine's
// cache) and where the mask's top-left corner goes, in device pixels from the
// line's top-left.
struct TPlacedGlyph {
  std::shared_ptr<const TAlphaMask> mask;
  int x = 0;
  int y = 0;
};

// A line of text laid out by the font engine, in device pixels. The
// underline and strike-out bars come from the font's own metrics: `offset`
// is the top of the bar from the line's top.
struct TTextDecoration {
  int offset = 0;
  int thickness = 0;
};

struct TTextLine {
  int width = 0;   // advance of the whole line
  int height = 0;  // ascent + descent
  int ascent = 0;
  std::vector<TPlacedGlyph> glyphs;
  TTextDecoration underline;
  TTextDecoration strikeOut;
};

class ITextEngine {
 public:
  virtual ~ITextEngine() = default;
  // Size of one line of text at a scale (device pixels per unit).
  virtual TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) = 0;
  // One line of text as glyph masks, at the font's size times `scale`.
  virtual TTextLine Layout(const std::string& utf8, const TFont& font, float scale) = 0;
};

// A deterministic engine without system fonts, for tests and native runs:
// every character is a box of half an em's advance (at least one pixel),
// the line is 1.25 em high with an ascent of one em, the underline sits
// 1/8 em below the baseline and the strike-out 3/10 em above it, each
// 1/16 em thick (at least one pixel). Spaces draw nothing.
class TBoxTextEngine : public ITextEngine {
 public:
  TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) override;
  TTextLine Layout(const std::string& utf8, const TFont& font, float scale) override;
};

// The engine the canvas uses; the backend installs one at start-up.
void SetTextEngine(ITextEngine* engine);
ITextEngine* GetTextEngine();

}  // namespace ui
