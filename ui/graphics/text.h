// Fonts and the text engine seam. Glyphs come from the operating system's font
// engine (the backend implements ITextEngine); the canvas only blends the
// coverage masks it returns.
#pragma once

#include <string>

#include "ui/graphics/bitmap.h"

namespace ui {

enum class TFontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

struct TFont {
  std::string Family = "Segoe UI";
  float Size = 12;     // in device-independent units
  unsigned Style = 0;  // TFontStyle bits
  friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TTextAlign { Leading, Center, Trailing };

struct TTextMetrics {
  float width = 0;   // device pixels
  float height = 0;  // line height, device pixels
};

class ITextEngine {
 public:
  virtual ~ITextEngine() = default;
  // Size of one line of text at a scale (device pixels per unit).
  virtual TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) = 0;
  // One line of text as a coverage mask, its origin at the line's top-left.
  virtual TAlphaMask Render(const std::string& utf8, const TFont& font, float scale) = 0;
};

// The engine the canvas uses; the backend installs one at start-up.
void SetTextEngine(ITextEngine* engine);
ITextEngine* GetTextEngine();

}  // namespace ui
