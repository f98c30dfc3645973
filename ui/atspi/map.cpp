/*
 * Translates the accessibility model's roles, states, element paths and rectangles into the forms
 * the AT-SPI2 bus uses. Nothing is kept between calls, so the functions can be called in any
 * order. A state mask is tested flag by flag and becomes a two-word set, while a path suffix is
 * either parsed completely or rejected.
 */
#include "ui/atspi/map.h"

#include <limits>

#include "ui/core/saturate.h"

namespace ui::atspi {

TAtspiRole AtspiRoleOf(TAccRole role, bool isForm) {
  switch (role) {
    case TAccRole::Client: return isForm ? TAtspiRole::Frame : TAtspiRole::Window;
    case TAccRole::ComboBox: return TAtspiRole::ComboBox;
    case TAccRole::PushButton: return TAtspiRole::PushButton;
    case TAccRole::List: return TAtspiRole::List;
    case TAccRole::ListItem: return TAtspiRole::ListItem;
  }
  // Reached only by a value that is no enumerator; with no default label, compilers can warn when
  // a new role lacks a case.
  return TAtspiRole::Window;
}

std::string_view AtspiRoleName(TAtspiRole role) {
  switch (role) {
    case TAtspiRole::ComboBox: return "combo box";
    case TAtspiRole::Frame: return "frame";
    case TAtspiRole::List: return "list";
    case TAtspiRole::ListItem: return "list item";
    case TAtspiRole::PushButton: return "push button";
    case TAtspiRole::Window: return "window";
    case TAtspiRole::Application: return "application";
  }
  return "unknown";
}

TAtspiStateSet AtspiStatesOf(TAccStates states, bool active) {
  TAtspiStateSet set{};
  const auto add = [&](TAtspiState s) {
    const auto n = static_cast<std::uint32_t>(s);
    // HasPopup is 42, so it sets bit 10 of word 1; two words have room for states 0 to 63.
    set[n / 32] |= 1U << (n % 32);
  };
  // A row scrolled out of view is Visible but not Showing; an invisible element gets neither,
  // whatever asOffscreen says.
  if ((states & asInvisible) == 0) {
    add(TAtspiState::Visible);
    if ((states & asOffscreen) == 0) add(TAtspiState::Showing);
  }
  if ((states & asUnavailable) == 0) {
    add(TAtspiState::Enabled);
    add(TAtspiState::Sensitive);
  }
  if (active) add(TAtspiState::Active);
  if ((states & asFocusable) != 0) add(TAtspiState::Focusable);
  if ((states & asFocused) != 0) add(TAtspiState::Focused);
  if ((states & asSelectable) != 0) add(TAtspiState::Selectable);
  if ((states & asSelected) != 0) add(TAtspiState::Selected);
  // Expandable comes from either flag, so an element with neither is not reported as expandable.
  if ((states & asExpanded) != 0) {
    add(TAtspiState::Expandable);
    add(TAtspiState::Expanded);
  }
  if ((states & asCollapsed) != 0) {
    add(TAtspiState::Expandable);
    add(TAtspiState::Collapsed);
  }
  if ((states & asPressed) != 0) add(TAtspiState::Pressed);
  if ((states & asHasPopup) != 0) add(TAtspiState::HasPopup);
  return set;
}

namespace {

// A non-negative int written without sign or leading zero.
std::optional<int> CanonicalInt(std::string_view text) {
  // Ten digits are enough for 2147483647 and keep the sum far below the 64-bit limit; a lone "0"
  // passes.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<TElementPath> ParseElementPath(std::string_view rest) {
  const std::size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::optional<int> serial = CanonicalInt(rest.substr(0, underscore));
  // A second underscore stays in this part and fails the digit test: "1_2_3" leaves "2_3".
  const std::optional<int> id = CanonicalInt(rest.substr(underscore + 1));
  if (!serial || !id) return std::nullopt;
  return TElementPath{*serial, *id};
}

TRect DeviceRect(const TRectF& units, float scale) {
  // Each edge is scaled and rounded by itself, so rectangles sharing an edge in units still share
  // it in pixels.
  return {RoundToInt(SaturateDevice(units.Left * scale)), RoundToInt(SaturateDevice(units.Top * scale)),
          RoundToInt(SaturateDevice(units.Right * scale)), RoundToInt(SaturateDevice(units.Bottom * scale))};
}

}  // namespace ui::atspi
