// Conditions on a control's state, stored as text such as
// "IsMouseOver=True;IsPressed=False", and the choice of a button image's link
// set from them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

struct TTrigger {
  // Property name and the value it must have, in stored order.
  std::vector<std::pair<std::string, bool>> terms;

  // Terms are "Name=True" or "Name=False" (values without regard to case),
  // separated by ';'; spaces around names and values and empty terms are
  // ignored. Anything else, or no term at all, is not a trigger.
  static std::optional<TTrigger> Parse(std::string_view text);
};

// The current value of a state property; nullopt when the property is unknown.
using TStateQuery = std::function<std::optional<bool>(std::string_view property)>;

// True when every term holds; a term on an unknown property never holds.
bool TriggerHolds(const TTrigger& trigger, const TStateQuery& state);

enum class TButtonLinkKind { Normal, Hot, Focused, Pressed };

// The link set a button image shows. `conditions` are in the order Normal,
// Hot, Focused, Pressed. Pressed and Hot are tried before Focused and Normal;
// when no condition holds (pressed with the pointer away, say) the result is
// Focused if "IsFocused" holds, else Normal.
TButtonLinkKind ChooseButtonLink(const std::array<TTrigger, 4>& conditions, const TStateQuery& state);

// The four conditions that button images use when none are stored, as
// stored text, in the order Normal, Hot, Focused, Pressed: the one definition.
inline constexpr std::array<std::string_view, 4> kDefaultButtonConditions = {
    "IsMouseOver=False;IsPressed=False;IsFocused=False",
    "IsMouseOver=True;IsPressed=False",
    "IsMouseOver=False;IsFocused=True;IsPressed=False",
    "IsMouseOver=True;IsPressed=True",
};

// kDefaultButtonConditions parsed (once).
const std::array<TTrigger, 4>& DefaultButtonConditions();

}  // namespace ui
