/*
 * Puts the built backends in the order to try them, judging by environment values, and words the
 * message for when all have failed. An explicit tryoutBackend outranks the display hints, and
 * Wayland hints outrank the X11 one.
 */
#include "ui/unix/backend_choice.h"

#include <algorithm>

namespace ui::unixos {

namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

void Prefer(std::vector<std::string>& names, std::string_view first) {
  const auto it = std::find(names.begin(), names.end(), first);
  // Moves one name to the front and keeps the others in order: a, b, c preferring c becomes c, a,
  // b. An absent name changes nothing.
  if (it != names.end()) std::rotate(names.begin(), it, it + 1);
}

}  // namespace

TBackendOrder ChooseBackends(const TBackendEnvironment& env, const std::vector<std::string>& built) {
  TBackendOrder order;
  order.names = built;
  if (IsSet(env.tryoutBackend)) {
    const std::string asked(env.tryoutBackend);
    if (std::find(built.begin(), built.end(), asked) == built.end()) {
      std::string have;
      for (const std::string& name : built) have += (have.empty() ? "" : ", ") + name;
      // An unknown request leaves no names, so there is no fallback to another backend.
      order.names.clear();
      order.problem = "TRYOUT_BACKEND=" + asked + " names no backend of this program (it has: " + have + ")";
      return order;
    }
    Prefer(order.names, asked);
    return order;
  }
  if (IsSet(env.waylandDisplay) || env.waylandSocket) {
    Prefer(order.names, "wayland");
  } else if (IsSet(env.display)) {
    Prefer(order.names, "x11");
  }
  return order;
}

std::string NoBackendMessage(const std::vector<std::pair<std::string, std::string>>& failures) {
  std::string line = "Tryout: no display to show the window on";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    line += (i == 0 ? ": " : "; ") + failures[i].first + ": " + failures[i].second;
  }
  return line;
}

}  // namespace ui::unixos
