// Forced colours: while the system asks for a high-contrast theme, every
// control draws from a small palette of named system colours instead of its
// style's images and stored colours. The backend answers whether colours are
// forced (INativeWindow::ForcedColors); each control answers which palette
// roles its fill, frame, text and focus indicator take in which state
// (TControl::ForcedLook). The styles themselves do not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ui/core/colors.h"

namespace ui {

// The roles of the palette.
enum class TSystemColor : std::uint8_t {
  Window,         // window and field background
  WindowText,     // text on Window, frames
  ButtonFace,     // button background
  ButtonText,     // text on ButtonFace
  Highlight,      // selected or pressed background
  HighlightText,  // text on Highlight
  GrayText,       // text of a control that is not enabled
};
inline constexpr std::size_t kSystemColorCount = 7;

// The palette: one opaque colour per role.
struct TForcedColors {
  std::array<TAlphaColor, kSystemColorCount> colors{};

  TAlphaColor operator[](TSystemColor role) const { return colors.at(static_cast<std::size_t>(role)); }
  void Set(TSystemColor role, TAlphaColor c) { colors.at(static_cast<std::size_t>(role)) = c; }
  bool operator==(const TForcedColors&) const = default;
};

// What of a control's state decides its forced look.
struct TForcedState {
  bool enabled = true;
  bool hot = false;       // the pointer is over it
  bool pressed = false;   // held down with the pointer over it
  bool focused = false;   // it has the keyboard focus
  bool selected = false;  // a selected (or, in a drop-down, highlighted) row
  bool operator==(const TForcedState&) const = default;
};

// Which roles a control draws with: its fill and frame (none: nothing is
// drawn there), its text, and the focus indicator (none: not shown).
struct TForcedLook {
  std::optional<TSystemColor> fill;
  std::optional<TSystemColor> frame;
  TSystemColor text = TSystemColor::WindowText;
  std::optional<TSystemColor> focus;
  bool operator==(const TForcedLook&) const = default;

  // One number per look, different for different looks (for TControl::StateLook).
  std::uint64_t Key() const;
};

// The inset of the focus indicator from the control's edge, in units: inside
// a one-unit frame with a one-unit gap.
inline constexpr float kFocusIndicatorInset = 2;

}  // namespace ui
