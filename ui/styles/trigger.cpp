/*
 * Parses condition text into terms and tests them against a control's state to pick a button's
 * link set. TriggerHolds asks the state callback about one term after another, and
 * ChooseButtonLink applies it to four triggers in a fixed priority. The trigger array is indexed
 * by TButtonLinkKind, so the enum order and the order of the default texts must stay in step.
 */
#include "ui/styles/trigger.h"

#include <cctype>

#include "ui/core/textcase.h"

namespace ui {

namespace {

// The casts matter: isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<TTrigger> TTrigger::Parse(std::string_view text) {
  TTrigger out;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view term = Trim(text.substr(0, end));
    // Without the npos case, end + 1 would wrap to 0 and the last term would be parsed forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (term.empty()) continue;
    // Only the first '=' splits, so "A=B=True" has the value "B=True" and is refused.
    const std::size_t eq = term.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(term.substr(0, eq));
    const std::string_view value = Trim(term.substr(eq + 1));
    if (name.empty()) return std::nullopt;
    bool v = false;
    if (SameTextIgnoringCase(value, "True")) {
      v = true;
    } else if (!SameTextIgnoringCase(value, "False")) {
      return std::nullopt;
    }
    out.terms.emplace_back(std::string(name), v);
  }
  if (out.terms.empty()) return std::nullopt;
  return out;
}

// A trigger without terms holds; Parse never returns one, but a default-constructed TTrigger is
// one.
bool TriggerHolds(const TTrigger& trigger, const TStateQuery& state) {
  for (const auto& [name, value] : trigger.terms) {
    const std::optional<bool> current = state(name);
    if (!current || *current != value) return false;
  }
  return true;
}

TButtonLinkKind ChooseButtonLink(const std::array<TTrigger, 4>& conditions, const TStateQuery& state) {
  constexpr auto kNormal = static_cast<std::size_t>(TButtonLinkKind::Normal);
  constexpr auto kHot = static_cast<std::size_t>(TButtonLinkKind::Hot);
  constexpr auto kFocused = static_cast<std::size_t>(TButtonLinkKind::Focused);
  constexpr auto kPressed = static_cast<std::size_t>(TButtonLinkKind::Pressed);
  if (TriggerHolds(conditions[kPressed], state)) return TButtonLinkKind::Pressed;
  if (TriggerHolds(conditions[kHot], state)) return TButtonLinkKind::Hot;
  if (TriggerHolds(conditions[kFocused], state)) return TButtonLinkKind::Focused;
  if (TriggerHolds(conditions[kNormal], state)) return TButtonLinkKind::Normal;
  // With the default conditions, IsPressed=True and IsMouseOver=False satisfies none of the four,
  // so focus decides; an unknown IsFocused counts as false.
  return state("IsFocused").value_or(false) ? TButtonLinkKind::Focused : TButtonLinkKind::Normal;
}

const std::array<TTrigger, 4>& DefaultButtonConditions() {
  static const std::array<TTrigger, 4> conditions = [] {
    std::array<TTrigger, 4> parsed;
    // The dereference requires every default text to parse, so edits to them must keep the
    // Name=True or Name=False form.
    for (std::size_t i = 0; i < parsed.size(); ++i) parsed[i] = *TTrigger::Parse(kDefaultButtonConditions[i]);
    return parsed;
  }();
  return conditions;
}

}  // namespace ui
