/*
 * Translates between colour identifiers and ARGB values by searching one small table in either
 * direction.
 */
#include "ui/core/colors.h"

#include <array>
#include <utility>

#include "ui/core/textcase.h"

namespace ui {

namespace {

// ColorIdent returns the first row with a matching value, so a second name for the same colour
// belongs after the preferred one.
constexpr std::array<std::pair<std::string_view, TAlphaColor>, 18> kNamed = {{
    {"claNull", claNull},
    {"claBlack", claBlack},
    {"claWhite", claWhite},
    {"claRed", claRed},
    {"claLime", claLime},
    {"claBlue", claBlue},
    {"claGreen", 0xFF008000},
    {"claNavy", 0xFF000080},
    {"claMaroon", 0xFF800000},
    {"claGray", 0xFF808080},
    {"claSilver", 0xFFC0C0C0},
    {"claYellow", 0xFFFFFF00},
    {"claFuchsia", 0xFFFF00FF},
    {"claAqua", 0xFF00FFFF},
    {"claTeal", 0xFF008080},
    {"claPurple", 0xFF800080},
    {"claOlive", 0xFF808000},
    {"claDarkgray", 0xFFA9A9A9},
}};

}  // namespace

std::optional<TAlphaColor> ColorFromIdent(std::string_view ident) {
  for (const auto& [name, color] : kNamed) {
    if (SameTextIgnoringCase(name, ident)) return color;
  }
  return std::nullopt;
}

std::string_view ColorIdent(TAlphaColor color) {
  for (const auto& [name, c] : kNamed) {
    // Alpha counts: 0xFFFF0000 gives "claRed", but the half-transparent 0x80FF0000 has no name.
    if (c == color) return name;
  }
  return {};
}

}  // namespace ui
