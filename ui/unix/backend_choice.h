// Which Unix backend shows the program: chosen at start from the environment,
// as other toolkits choose. Plain rules, tested without a display.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::unixos {

struct TBackendEnvironment {
  const char* tryoutBackend = nullptr;   // $TRYOUT_BACKEND: "x11" or "wayland" first
  const char* waylandDisplay = nullptr;  // $WAYLAND_DISPLAY
  bool waylandSocket = false;            // a "wayland-0" socket in $XDG_RUNTIME_DIR
  const char* display = nullptr;         // $DISPLAY
};

struct TBackendOrder {
  std::vector<std::string> names;  // to try in this order; empty with a problem
  std::string problem;             // why none is tried (a TRYOUT_BACKEND this program lacks)
};

// The backends to try, of those `built` (in their order of preference when
// nothing speaks for one): TRYOUT_BACKEND's first when set (a name this
// program lacks is a problem), else Wayland first where a Wayland session is
// seen (WAYLAND_DISPLAY, or a wayland-0 socket), else X11 first where
// DISPLAY is set; the others follow, so that one that cannot connect gives
// way to the next.
TBackendOrder ChooseBackends(const TBackendEnvironment& env, const std::vector<std::string>& built);

// The one line (without a line end) when no backend could connect: each
// tried, with its reason, in the order tried.
std::string NoBackendMessage(const std::vector<std::pair<std::string, std::string>>& failures);

}  // namespace ui::unixos
