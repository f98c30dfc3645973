// Names compared without regard to letter case (style names, colour
// identifiers, condition values): ASCII letters only, the same on every
// system and in every locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace ui
