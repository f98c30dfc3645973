// Input as the platform sees it: no operating-system types above the backend.
#pragma once

#include <cstdint>

#include "ui/controls/forcedcolors.h"

namespace ui {

enum class TMouseButton { Left, Right, Middle };

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

// Keys the controls act on; the backend maps its own key codes to these.
enum class TKey : std::uint16_t {
  Unknown,
  Tab,
  Return,
  Escape,
  Space,
  Left,
  Up,
  Right,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  F4,
};

// The surface a root (a form or a popup) is shown on. The backend implements
// it for each native window it creates.
class INativeWindow {
 public:
  virtual ~INativeWindow() = default;
  virtual float Scale() const = 0;                                                // device pixels per unit
  virtual void Invalidate(float left, float top, float right, float bottom) = 0;  // units
  virtual void SetCapture(bool capture) = 0;
  // The palette every control shown on it draws with while the system asks
  // for forced colours (a high-contrast theme), else nullptr. A backend
  // whose system has no such setting keeps the default.
  virtual const TForcedColors* ForcedColors() const { return nullptr; }
};

}  // namespace ui
