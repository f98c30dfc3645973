// Colours as stored values: 32-bit ARGB (alpha in the top byte), written as a
// number or as one of the platform's colour identifiers ("claBlack").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

using TAlphaColor = std::uint32_t;

inline constexpr TAlphaColor claNull = 0x00000000;
inline constexpr TAlphaColor claBlack = 0xFF000000;
inline constexpr TAlphaColor claWhite = 0xFFFFFFFF;
inline constexpr TAlphaColor claRed = 0xFFFF0000;
inline constexpr TAlphaColor claLime = 0xFF00FF00;
inline constexpr TAlphaColor claBlue = 0xFF0000FF;

// The colour an identifier names ("claBlue"), compared without regard to
// letter case; nullopt for an unknown one.
std::optional<TAlphaColor> ColorFromIdent(std::string_view ident);
// The identifier of a named colour, or empty.
std::string_view ColorIdent(TAlphaColor color);

}  // namespace ui
