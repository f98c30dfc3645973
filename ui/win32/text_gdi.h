// Text from the system's font engine: GDI renders each line into a
// memory bitmap, whose grey levels become the coverage mask.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>

#include "ui/graphics/text.h"

namespace ui::win32 {

std::wstring Widen(const std::string& utf8);

class GdiTextEngine : public ITextEngine {
 public:
  GdiTextEngine();
  ~GdiTextEngine() override;
  GdiTextEngine(const GdiTextEngine&) = delete;
  GdiTextEngine& operator=(const GdiTextEngine&) = delete;

  TTextMetrics Measure(const std::string& utf8, const TFont& font, float scale) override;
  TAlphaMask Render(const std::string& utf8, const TFont& font, float scale) override;

 private:
  HFONT FontFor(const TFont& font, float scale);

  HDC dc_;
  std::map<std::tuple<std::string, int, unsigned>, HFONT> fonts_;
};

}  // namespace ui::win32
