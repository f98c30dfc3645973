// Input as the platform sees it: no operating-system types above the backend.
#pragma once

#include <cstdint>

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
};

}  // namespace ui
