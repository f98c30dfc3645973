// What the accessibility model's roles and states are on the Linux
// accessibility bus (AT-SPI2): plain tables, no bus and no X types, so that
// the native unit tests check them without a session.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/controls/accessibility.h"
#include "ui/graphics/types.h"

namespace ui::atspi {

// AT-SPI2's role numbers (AtspiRole) for what the model has, and the
// application that holds the forms.
enum class TAtspiRole : std::uint32_t {
  ComboBox = 11,
  Frame = 23,
  List = 31,
  ListItem = 32,
  PushButton = 43,
  Window = 69,
  Application = 75,
};

// AT-SPI2's state numbers (AtspiStateType) that the model can say.
enum class TAtspiState : std::uint32_t {
  Active = 1,
  Collapsed = 5,
  Enabled = 8,
  Expandable = 9,
  Expanded = 10,
  Focusable = 11,
  Focused = 12,
  Pressed = 20,
  Selectable = 22,
  Selected = 23,
  Sensitive = 24,
  Showing = 25,
  Visible = 30,
  HasPopup = 42,
};

// The role of an element: the form (role Client at the top) is a frame.
TAtspiRole AtspiRoleOf(TAccRole role, bool isForm);
// The role's name as AT-SPI2 spells it ("combo box", "push button").
std::string_view AtspiRoleName(TAtspiRole role);

// The state set as the bus carries it: two 32-bit words, bit n for state n.
using TAtspiStateSet = std::array<std::uint32_t, 2>;
// The states of an element with the model's states; `active` for a form
// whose window has the keyboard focus.
TAtspiStateSet AtspiStatesOf(TAccStates states, bool active);
constexpr bool Has(const TAtspiStateSet& set, TAtspiState s) {
  const auto n = static_cast<std::uint32_t>(s);
  return (set[n / 32] & (1U << (n % 32))) != 0;
}

// An element's object path below the bridge's prefix is "<serial>_<id>":
// the serial of the form's showing and the element's id, both written as
// std::to_string writes a non-negative int. Only that spelling names an
// element: a sign, a leading zero, a number past the int range or anything
// after the id names nothing (else "01_00" or "1_4294967296" would answer
// as real elements).
struct TElementPath {
  int serial = 0;
  int id = 0;
  bool operator==(const TElementPath&) const = default;
};
std::optional<TElementPath> ParseElementPath(std::string_view rest);

// The device rectangle of a rectangle in units at `scale`, its edges rounded
// as painting rounds them.
TRect DeviceRect(const TRectF& units, float scale);

}  // namespace ui::atspi
