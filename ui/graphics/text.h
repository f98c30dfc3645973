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
  // The ordinals of the font style record (ui/graphics/fontstyle.h): Thin 0 ... Regular 4 ... UltraBlack 10;
  // Regular 0, Italic 1, Oblique 2; UltraCondensed 0 ... Regular 4 ... UltraExpanded 8.
  std::uint32_t Weight = 4;
  std::uint32_t Slant = 0;
  std::uint32_t Stretch = 4;
  friend bool operator==(const TFont&, const TFont&) = default;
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
  // Called once the first frame is out: an engine may keep what it laid out
  // for later starts.
  virtual void KeepForLaterStarts() {}
};

// The engine the canvas uses; the backend installs one at start-up.
void SetTextEngine(ITextEngine* engine);
ITextEngine* GetTextEngine();

}  // namespace ui
