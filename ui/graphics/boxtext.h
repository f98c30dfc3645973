// A text engine of boxes, the same on every system.
#pragma once

#include <string>

#include "ui/graphics/text.h"

namespace ui {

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

}  // namespace ui
